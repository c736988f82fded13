#pragma once
// Text, name and numeric types of the object framework.
#include <cstdint>
#include <string>

namespace Orba {

using String8 = std::string;
using Name = std::string;
using AttributeId = int;

}  // namespace Orba

using U8 = std::uint8_t;
using U16 = std::uint16_t;
using U32 = std::uint32_t;
using U64 = std::uint64_t;
using S32 = std::int32_t;
using S64 = std::int64_t;
