#pragma once
// Whole-file reads for the small input files the host takes.
#include <string>

namespace host {

/// The bytes of `path`; throws InputError "PATH: cannot read: REASON".
std::string readTextFile(std::string const& path);

}  // namespace host
