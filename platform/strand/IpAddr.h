#pragma once
// IPv4 addresses: kept below orba and strand, both of which use them.
#include "base/IpAddr.h"
