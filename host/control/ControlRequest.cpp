/*
 * Collects one request line from pieces of any size, then looks the line up to answer it. The
 * state leaves reading once and does not return, so later bytes are ignored.
 */
#include "host/control/ControlRequest.h"

#include "host/json/Json.h"

namespace host {

ControlRequest::State ControlRequest::doTake(std::string_view bytes) {
  if (state_ != State::reading) return state_;
  std::size_t const end = bytes.find('\n');
  std::string_view const part = bytes.substr(0, end);
  // Checked before appending, so text_ stays within limit. The newline is not counted but a
  // carriage return is: 1024 bytes followed by "\r\n" are too long.
  if (text_.size() + part.size() > limit) {
    text_.clear();
    text_.shrink_to_fit();
    return state_ = State::tooLong;
  }
  text_.append(part);
  if (end == std::string_view::npos) return state_;
  if (!text_.empty() && text_.back() == '\r') text_.pop_back();
  return state_ = State::complete;
}

ControlRequest::State ControlRequest::doEnd() {
  // Feeding the missing newline reuses doTake's ending, with its carriage return removal.
  if (state_ == State::reading && !text_.empty()) return doTake("\n");
  return state_;
}

std::string ControlRequest::answer(std::function<std::string()> const& status, Others const& others) const {
  // Tested before any lookup, as doTake emptied text_ on that path.
  if (state_ == State::tooLong) return R"({"error": "request longer than )" + std::to_string(limit) + R"( bytes"})";
  if (text_ == "status") return status();
  if (auto const other = others.find(text_); other != others.end()) return other->second();
  // Printable ASCII only: what is shown can neither break the line nor be invalid UTF-8.
  std::string shown = text_.substr(0, shownMax);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) c = '?';
  }
  std::string known = "the one request is \"status\"";
  if (!others.empty()) known = "the requests are \"status\"";
  for (auto const& [request, unused] : others) known += ", \"" + request + "\"";
  return Json{{"error", "unknown request \"" + shown + "\"; " + known}}.dump();
}

}  // namespace host
