#pragma once
// What a log line may carry: names from the kernel, files and users can hold anything.
#include <string>
#include <string_view>

namespace host {

/// `text` with every control character (C0, DEL, C1 in UTF-8) as '?', newlines too unless they
/// are kept, so that a line shown on a terminal or in a log viewer cannot move its cursor,
/// retitle it or change its colours.
std::string terminalSafe(std::string_view text, bool keepNewlines = false);

/// JSON text with DEL and the C1 controls, which JSON lets stand raw, escaped: the same
/// document, safe on a terminal (a dump already escapes the C0 controls).
std::string terminalSafeJson(std::string_view json);

}  // namespace host
