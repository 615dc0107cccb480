#pragma once

#include <functional>
#include <string>

#include "MadDocument.h"

namespace orbel {

// One difference between two documents, at a JSON path of the shape `dump`
// prints (`$.curves[3].keyframes[12].value`, indices from 0).
struct MadDifference {
  std::string path;
  // The two values as `dump` writes them; for a list of different lengths
  // (`lengths` set) the two numbers of entries.
  std::string a;
  std::string b;
  bool lengths = false;
  // Set when the two values print alike but differ in their bits: two NaNs
  // with other payloads or signs.
  std::string note;
};

using MadDifferenceSink = std::function<void(const MadDifference&)>;

// Compares every field that `dump` prints, in the order it prints them, and
// hands each difference to `sink` as it is found. Lists are compared by
// position: a difference of length comes first, then the differences of the
// part both lists have. Numbers are equal when their bits are (so two NaNs
// with the same bits are equal, 0 and -0 are not); names are compared as
// bytes. The counts of the records (keyframes of a curve and so on) are not
// fields of their own: their lists show them. Returns the number of
// differences.
std::size_t DiffDocuments(const MadDocument& a, const MadDocument& b, const MadDifferenceSink& sink);

}  // namespace orbel
