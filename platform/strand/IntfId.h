#pragma once
// Interface identifiers: kept below orba and strand, both of which use them.
#include "base/IntfId.h"
