#pragma once

// Channel indices given by name in the JSON that `madtool build` reads: each
// such index holds the number of its name while the document is read, and
// becomes the position of the curve of that name once the curves are known
// (they may come after the markers).

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "MadDocument.h"

namespace orbel::json {

class LinkNames {
 public:
  // The channel index numbered `ordinal` (from 0, over all channel indices of
  // the document in order) names the curve `name`: returns the number it is
  // to hold until Resolve, or nothing when the names given so far add up to
  // more than a MAD file of `largestFormSize` bytes can hold. `name` may be
  // taken over.
  std::optional<std::int32_t> Add(std::int64_t ordinal, std::string& name, std::int64_t largestFormSize);

  // The text a name is decoded into before Add, kept from one name to the next.
  std::string& Scratch() { return scratch_; }

  // Sets each channel index that was given by name to the position of its
  // curve. Returns the fault, `JSONPATH: what is wrong`, of the first index
  // whose name no curve has, or more than one.
  std::optional<std::string> Resolve(MadDocument& doc) const;

 private:
  std::unordered_map<std::string, std::int32_t> ids_;
  std::int64_t bytes_ = 0;              // of the names, each with its 0 byte
  std::vector<std::int64_t> ordinals_;  // of the indices given by name, in order
  std::string scratch_;
};

}  // namespace orbel::json
