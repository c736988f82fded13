/*
 * Checks the form of error messages and aborts through FUZZ_CHECK at the first property that
 * fails, so returning means that all held. The placed check applies the general one first, then
 * reads line and column after the name, and last walks the input to see that the place exists.
 */
#include "tests/fuzz/JsonChecks.h"

#include <algorithm>
#include <string>

#include "tests/fuzz/FuzzCheck.h"

namespace fuzz {

void checkErrorMessage(std::string_view message) {
  FUZZ_CHECK(!message.empty());
  FUZZ_CHECK(message.size() <= 4096);
  for (char const c : message) FUZZ_CHECK(c != '\n' && c != '\r' && c != '\0');
}

void checkPlacedError(std::string_view message, std::string_view name, std::string_view text) {
  checkErrorMessage(message);
  FUZZ_CHECK(message.substr(0, name.size()) == name && message.size() > name.size() + 1);
  std::size_t line = 0, column = 0, at = name.size();
  auto const number = [&](std::size_t& n) {
    FUZZ_CHECK(at < message.size() && message[at] == ':');
    std::size_t const from = ++at;
    while (at < message.size() && message[at] >= '0' && message[at] <= '9') n = n * 10 + (message[at++] - '0');
    // Requires 1 to 11 digits, so an accepted number cannot have wrapped a 64-bit size.
    FUZZ_CHECK(at > from && at - from < 12);
  };
  number(line);
  number(column);
  FUZZ_CHECK(message.substr(at, 2) == ": ");
  // The line exists, and the column is at most one past its end.
  std::size_t start = 0;
  for (std::size_t l = 1; l < line; ++l) {
    std::size_t const nl = text.find('\n', start);
    FUZZ_CHECK(nl != std::string_view::npos);
    start = nl + 1;
  }
  std::size_t const end = std::min(text.find('\n', start), text.size());
  FUZZ_CHECK(line >= 1 && column >= 1 && column <= end - start + 2);  // +2: the newline itself
}

}  // namespace fuzz
