// Any bytes as a buffer of rtnetlink messages: the parser reads only within them, gives the same
// batch twice, and finds no more messages than headers fit.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "host/kernel/NetlinkParser.h"
#include "tests/fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  // Exactly `size` bytes, aligned as a netlink header is, so that ASan sees any over-read.
  std::unique_ptr<std::uint8_t[]> const buffer(new std::uint8_t[size > 0 ? size : 1]);
  if (size > 0) std::memcpy(buffer.get(), data, size);
  host::NetlinkBatch const a = host::parseNetlink(buffer.get(), size);
  host::NetlinkBatch const b = host::parseNetlink(buffer.get(), size);
  FUZZ_CHECK(a.messages.size() == b.messages.size() && a.malformed == b.malformed && a.done == b.done &&
             a.interrupted == b.interrupted && a.error == b.error);
  FUZZ_CHECK(a.messages.size() <= size / 16);  // a message is at least its 16-byte header
  FUZZ_CHECK(a.malformed >= 0);
  for (auto const& m : a.messages) {
    if (auto const* link = std::get_if<host::LinkMessage>(&m)) FUZZ_CHECK(link->name.size() < size);
  }
  return 0;
}
