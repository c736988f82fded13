#pragma once
// MAC addresses: kept below orba and strand, both of which use them.
#include "base/EthAddr.h"
