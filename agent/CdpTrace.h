#pragma once
// Kept for the wire-format code until it includes the leaf itself.
#include "trace/CdpTrace.h"
