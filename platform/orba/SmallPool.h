#pragma once
// Pools of small blocks: kept below orba and strand, both of which use them.
#include "base/SmallPool.h"
