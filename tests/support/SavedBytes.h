#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "MadDocument.h"
#include "MadWriter.h"

namespace orbel::test {

// The bytes a save of the document writes: its string table rebuilt and its
// sizes computed, on a copy, so the document itself stays as it is.
inline std::vector<std::uint8_t> SavedBytes(MadDocument doc) {
  RebuildStringTable(doc);
  EXPECT_TRUE(ComputeChunkSizes(doc));
  return WriteMadBytes(doc);
}

}  // namespace orbel::test
