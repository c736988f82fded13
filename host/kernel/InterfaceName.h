#pragma once
// Kernel interface names as the state database and a reader of cdpd's lines take them. The
// kernel takes any byte in a name but NUL, '/', ':' and white space, so a name may hold a
// control byte or bytes that are not UTF-8.
#include <string>
#include <string_view>

namespace host {

/// A name with a control byte (below 0x20, or DEL) is left out: the state database refuses it,
/// and a switch that lists it would show the raw byte to its operators. Any other name is
/// announced as the kernel spells it, bytes that are not UTF-8 included.
bool announceableName(std::string_view name);

/// `name` for cdpd's own lines: control bytes and bytes that are not UTF-8 as \xHH, a
/// backslash doubled; the rest as it is.
std::string escapedName(std::string_view name);

}  // namespace host
