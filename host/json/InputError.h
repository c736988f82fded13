#pragma once
// The one error type for bad input a person can fix: files, command line, trace selections.
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/json/TextPosition.h"

namespace host {

/// what() is the whole message on one line, ready to print. An error the system gave rather
/// than the input (a file that cannot be opened for want of descriptors) carries its errno.
class InputError : public std::runtime_error {
 public:
  explicit InputError(std::string const& message, int systemError = 0);
  /// "FILE:LINE:COLUMN: what"
  InputError(std::string_view file, TextPosition where, std::string_view what, int systemError = 0);

  /// The errno behind the message, or 0 when the input itself is at fault.
  int systemError() const noexcept { return systemError_; }

 private:
  int systemError_;
};

}  // namespace host

namespace host {

/// `text` as a JSON string literal: quoted, with control characters escaped, so that a message
/// stays on one line whatever a file's keys hold; a text over 40 bytes is cut to 37 and its
/// length added, so that it stays short too.
std::string jsonQuoted(std::string_view text);

}  // namespace host
