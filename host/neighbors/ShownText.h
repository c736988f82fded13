#pragma once
// Text received from anyone, made safe to print and to put into JSON.
#include <string>
#include <string_view>

namespace host {

/// Bytes that are not valid UTF-8, and the control characters (C0 but the newlines kept, DEL,
/// C1), become '?'.
std::string shownText(std::string_view raw, bool keepNewlines = false);

}  // namespace host
