// Netlink messages taken by the kernel host end to end, as cdpd takes them: a dump at start,
// then reads of change messages, overruns, re-reads (SIGHUP) with a dump of their own and
// re-reads that fail, each published into the state database. Nothing may escape (a name the
// database refuses would stop cdpd), no line cdpd writes holds a raw control byte, and what
// the changes left published equals what a start on the same messages publishes.
// Input: records of OP, LENGTH (2 bytes, little-endian), LENGTH bytes; the first is the dump at
// start, its OP's low bit choosing the patterns ("*" or the default).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/json/JsonPatch.h"
#include "host/kernel/KernelHost.h"
#include "host/kernel/NetlinkParser.h"
#include "orba/ActivityManagerConfig.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/JsonChecks.h"
#include "tests/host/kernel/FakeNetlink.h"

using namespace host;

namespace {

struct Record {
  std::uint8_t op;
  std::string bytes;
};

std::vector<Record> recordsOf(std::uint8_t const* data, std::size_t size) {
  std::vector<Record> out;
  while (size >= 3) {
    std::size_t const n = std::min<std::size_t>(data[1] | (data[2] << 8), size - 3);
    out.push_back({data[0], std::string(reinterpret_cast<char const*>(data + 3), n)});
    data += 3 + n;
    size -= 3 + n;
  }
  return out;
}

/// The messages of `bytes`, read from a buffer aligned as the kernel's.
std::vector<NetlinkMessage> messagesOf(std::string const& bytes) {
  std::unique_ptr<char[]> const buffer(new char[bytes.size() + 1]);
  std::memcpy(buffer.get(), bytes.data(), bytes.size());
  return parseNetlink(buffer.get(), bytes.size()).messages;
}

/// One cdpd's kernel side on its own state database.
struct Run {
  explicit Run(Orba::EventLoop& l) : loop(l) {}

  Orba::EventLoop& loop;
  StateDatabase db;
  std::ostringstream out;
  FakeNetlink* fake = nullptr;
  std::optional<KernelHost> host;

  /// False when nothing is chosen, which cdpd refuses at start.
  bool start(std::vector<NetlinkMessage> const& dump, KernelOptions const& options) {
    auto source = std::make_unique<FakeNetlink>();
    fake = source.get();
    fake->hardware = {"eth0", "eth1", "eth2"};
    fake->dumpMessagesIs(dump);
    try {
      host.emplace(loop, db, options, out, std::move(source));
    } catch (std::runtime_error const& e) {
      FUZZ_CHECK(std::string(e.what()).starts_with("no interface chosen"));
      return false;
    }
    host->doFollow();
    return true;
  }
  void doTurn() { loop.run(loop.clock()->now()); }
};

void checkLines(std::string const& text) {
  for (char c : text) FUZZ_CHECK(c == '\n' || static_cast<unsigned char>(c) >= 0x20);
}

Json published(StateDatabase const& db) {
  Json state = db.state();
  state.erase("bridging/config");  // the device MAC is taken at start
  return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  static Orba::Ptr<Orba::Clock> const clock = Orba::ActivityManagerConfig::singletonIs(Orba::Clock::Mode::virtualTime)->clock();
  static Orba::EventLoop loop;
  std::vector<Record> const records = recordsOf(data, size);
  if (records.empty()) return 0;
  KernelOptions const options{.interfaces = (records[0].op & 1) != 0 ? "*" : ""};
  // What the model holds: the messages since it was last made from a dump.
  std::vector<NetlinkMessage> history = messagesOf(records[0].bytes);
  Run run(loop);
  if (!run.start(history, options)) return 0;
  for (std::size_t i = 1; i < records.size(); ++i) {
    Record const& r = records[i];
    switch (r.op % 4) {
      case 0:
        run.fake->doQueue(r.bytes.data(), r.bytes.size());
        run.doTurn();
        for (NetlinkMessage& m : messagesOf(r.bytes)) history.push_back(std::move(m));
        break;
      case 1:  // lost messages: the queue goes and the kernel is read afresh
      case 2:  // SIGHUP
        run.fake->dumpMessagesIs(messagesOf(r.bytes));
        if (r.op % 4 == 1) {
          run.fake->doQueueOverrun();
          run.doTurn();
        } else {
          run.host->doResync();
        }
        history = messagesOf(r.bytes);
        break;
      default:  // a re-read that fails: the model stays and keeps taking changes (the retry's time never comes)
        run.fake->dumpFailureIs(EAGAIN, "netlink dump kept being interrupted", 1);
        run.host->doResync();
        FUZZ_CHECK(run.host->resyncPending());
        break;
    }
  }
  checkLines(run.out.str());
  Run fresh(loop);
  if (!fresh.start(history, options)) return 0;
  FUZZ_CHECK(sameJson(published(fresh.db), published(run.db)));
  return 0;
}
