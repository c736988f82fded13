#pragma once
// Text, name and numeric types of the object framework: kept below orba and strand, both of which use them.
#include "base/Types.h"
