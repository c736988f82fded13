#pragma once
// One request on the control socket: read from what a client sends, and answered.
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace host {

/// The request is the client's first line: the bytes before the first newline, a carriage
/// return before it dropped; what follows is not read. The one request is "status"; anything
/// else, and a line longer than `limit` bytes, is answered {"error": TEXT}.
class ControlRequest {
 public:
  static constexpr std::size_t limit = 1024;
  /// How much of an unknown request its error shows; the rest of its bytes are not echoed.
  static constexpr std::size_t shownMax = 40;
  enum class State { reading, complete, tooLong };

  /// Takes the next bytes received, in whatever pieces they come; once the request is
  /// complete or too long, takes no more. A line over the limit is refused as soon as that is
  /// known, however much more is sent.
  State doTake(std::string_view bytes);
  /// The client sends no more: a request cut short of its newline counts unless it is empty.
  State doEnd();
  State state() const noexcept { return state_; }
  /// The request, once complete.
  std::string const& text() const noexcept { return text_; }
  /// A complete "status" request, answered with the report.
  bool asksStatus() const noexcept { return state_ == State::complete && text_ == "status"; }

  /// Answers of requests besides "status", by request.
  using Others = std::map<std::string, std::function<std::string()>, std::less<>>;
  /// One JSON object on one line, without the newline: `status()` for "status", one of
  /// `others` for its request, else the error. Only for a complete or too long request.
  std::string answer(std::function<std::string()> const& status, Others const& others = {}) const;

 private:
  std::string text_;
  State state_ = State::reading;
};

}  // namespace host
