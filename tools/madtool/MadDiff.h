#pragma once

#include <functional>
#include <string>

#include "MadDocument.h"
#include "MadReader.h"

namespace orbel {

enum class MadDifferenceKind {
  kValue,    // a field of two entries that are the same entry
  kLength,   // a list of another number of entries
  kAdded,    // an entry only B holds
  kRemoved,  // an entry only A holds
};

// One difference between two documents.
struct MadDifference {
  MadDifferenceKind kind = MadDifferenceKind::kValue;
  // Where it is in A, a JSON path of the shape `dump` prints
  // (`$.curves[3].keyframes[12].value`, indices from 0); for an added entry,
  // where it is in B.
  std::string path;
  // Where it is in B when that is another path: a field of an entry that has
  // other entries added or removed before it. Empty otherwise.
  std::string pathB;
  // The two values as `dump` writes them; for a list of another length the
  // two numbers of entries. An added entry has only `b`, a removed one only
  // `a`: the whole entry as `dump` writes it, on one line with a space after
  // each colon and comma.
  std::string a;
  std::string b;
  // Set when the two values print alike but differ in their bits: two NaNs
  // with other payloads or signs.
  std::string note;
};

using MadDifferenceSink = std::function<void(const MadDifference&)>;

// Compares every field that `dump` prints, in the order it prints them, and
// hands each difference to `sink` as it is found. Numbers are equal when
// their bits are (so two NaNs with the same bits are equal, 0 and -0 are
// not); names are compared as bytes. The counts of the records (keyframes of
// a curve and so on) are not fields of their own: their lists show them.
// Returns the number of differences.
//
// A list of another length is first one difference of kind kLength. Then
// entries are matched: the equal entries at the start and at the end of the
// two lists, and, in the markers, joint maps and curves between them, the
// entries of a name that the part of each list between them holds once.
// Matched entries that are not equal are compared field by field; the
// entries between two matched ones are compared by position, and those one
// list holds beyond the other's are added or removed, in full. So a joint
// map inserted in the middle of its list is one added entry, and a renamed
// one is a changed name.
std::size_t DiffDocuments(const MadDocument& a, const MadDocument& b, const MadDifferenceSink& sink);

// The most entries between the equal ends of two lists that are matched by
// name, on either side; where there are more, they are compared by position,
// so that the names looked up never take more than a few MiB.
inline constexpr std::int32_t kMostEntriesMatchedByName = 1 << 17;

// The same for the documents of two files held in memory (HoldMadOpenFile),
// read in place: only the records that differ are decoded, so that nothing of
// size is held beside the bytes of the files.
std::size_t DiffHeldFiles(const MadHeldFile& a, const MadHeldFile& b, const MadDifferenceSink& sink);

}  // namespace orbel
