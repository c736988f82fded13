// Any bytes a client sends to the control socket, in pieces of any size, and whether it then
// stops sending: the request read does not depend on the pieces, matches the line rule, and
// every answer is one JSON object on one line, short, and the documented error for anything
// but "status". The same bytes as an answer `cdpd status` gets: whatever it prints is safe
// for a terminal, and an error is one short line.
// Input: FLAGS BYTES... (FLAGS: the low 6 bits seed the piece sizes; bit 6: the status
// command's JSON form; bit 7: the client ends).
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/control/ControlRequest.h"
#include "host/json/Json.h"
#include "host/control/StatusCommand.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

using host::ControlRequest;

constexpr char kStatus[] = R"({"time": 0})";
constexpr std::size_t kErrorMax = 160;  // an error answer, however long the request

/// `bytes` fed in pieces whose sizes follow `seed` (0: in one piece).
ControlRequest readIn(std::string_view bytes, unsigned seed, bool ends) {
  ControlRequest r;
  unsigned x = seed;
  while (!bytes.empty()) {
    std::size_t n = bytes.size();
    if (seed != 0) {
      x = x * 1103515245U + 12345U;
      n = std::min<std::size_t>(n, 1 + (x >> 16) % 700);
    }
    r.doTake(bytes.substr(0, n));
    bytes.remove_prefix(n);
  }
  if (ends) r.doEnd();
  return r;
}

bool printable(char c) { return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x7e; }

void checkAnswer(ControlRequest const& r) {
  std::string const answer = r.answer([] { return std::string(kStatus); });
  if (r.state() == ControlRequest::State::complete && r.text() == "status") {
    FUZZ_CHECK(answer == kStatus);
    return;
  }
  FUZZ_CHECK(answer.size() <= kErrorMax);
  for (char const c : answer) FUZZ_CHECK(printable(c));  // one line, nothing for a terminal to act on
  host::Json const reply = host::Json::parse(answer);    // throws, so aborts, unless well-formed
  FUZZ_CHECK(reply.is_object() && reply.size() == 1 && reply.contains("error") && reply["error"].is_string());
  std::string const error = reply["error"].get<std::string>();
  if (r.state() == ControlRequest::State::tooLong) {
    FUZZ_CHECK(error == "request longer than " + std::to_string(ControlRequest::limit) + " bytes");
    return;
  }
  std::string_view const head = "unknown request \"", tail = "\"; the one request is \"status\"";
  FUZZ_CHECK(error.starts_with(head) && error.ends_with(tail) && error.size() >= head.size() + tail.size());
  std::string_view const printout = std::string_view(error).substr(head.size(), error.size() - head.size() - tail.size());
  std::string const& text = r.text();
  FUZZ_CHECK(printout.size() == std::min(text.size(), ControlRequest::shownMax));
  for (std::size_t i = 0; i < printout.size(); ++i) FUZZ_CHECK(printout[i] == (printable(text[i]) ? text[i] : '?'));
}

/// No control character (C0, DEL, C1 in UTF-8) but newlines, and none at all in one line.
bool terminalSafe(std::string_view text, bool oneLine) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto const u = static_cast<unsigned char>(text[i]);
    if ((u < 0x20 && (oneLine || u != '\n')) || u == 0x7f) return false;
    if (u == 0xc2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xe0) == 0x80) return false;
  }
  return true;
}

void checkShown(std::string_view bytes, bool json) {
  using host::StatusCommand;
  for (bool const oneLine : {false, true}) {
    try {
      StatusCommand::Printout const printout = StatusCommand::printoutOf(std::string(bytes), json, oneLine);
      FUZZ_CHECK(terminalSafe(printout.text, !printout.report || (json && oneLine)));
      if (printout.report && json) FUZZ_CHECK(host::Json::parse(printout.text) == host::Json::parse(bytes));
      if (!printout.report) FUZZ_CHECK(printout.text.size() <= StatusCommand::errorMax);
    } catch (std::runtime_error const& e) {
      FUZZ_CHECK(terminalSafe(e.what(), true) && std::string_view(e.what()).size() <= StatusCommand::errorMax);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  if (size == 0) return 0;
  unsigned const seed = data[0] & 0x3fU;
  bool const json = (data[0] & 0x40U) != 0;
  bool const ends = (data[0] & 0x80U) != 0;
  std::string_view const bytes(reinterpret_cast<char const*>(data + 1), size - 1);

  ControlRequest const r = readIn(bytes, seed, ends);
  ControlRequest const whole = readIn(bytes, 0, ends);
  FUZZ_CHECK(r.state() == whole.state() && r.text() == whole.text());

  // The line rule: the bytes before the first newline, a carriage return before it dropped.
  std::size_t const nl = bytes.find('\n');
  std::string_view line = bytes.substr(0, nl);
  using State = ControlRequest::State;
  State const expected = line.size() > ControlRequest::limit            ? State::tooLong
                         : nl != std::string_view::npos || (ends && !line.empty()) ? State::complete
                                                                                    : State::reading;
  FUZZ_CHECK(r.state() == expected);
  if (expected == State::complete) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    FUZZ_CHECK(r.text() == line);
  }
  if (r.state() != State::reading) checkAnswer(r);
  checkShown(bytes, json);
  return 0;
}
