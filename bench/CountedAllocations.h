#pragma once

#include <cstdint>

// The number of times this program has called operator new (new[] included)
// since it started.
std::uint64_t AllocationsSoFar();
