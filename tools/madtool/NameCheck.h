#pragma once

// Names given on the command line (curves, channels, sides, joints), checked
// against the file before a command changes anything. A name that matches
// nothing in the file is wrong usage: most often it is a slip of the keyboard
// (rotatey for RotateY), and a command that went on would do nothing with it
// and say so only in a count. The refusal names the file's names that are
// close to it.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "MadDocument.h"

namespace orbel::tool {

// What a name on the command line stands for, and so what in the file it has
// to match.
enum class NameKind {
  kCurve,    // a curve's whole name, or #N for the curve at position N (eval, simplify --curve)
  kChannel,  // the last part of a curve's name, after its last underscore (mirror --negate)
  kPart,     // a part of a curve's name between underscores (mirror --swap)
  kJoint,    // a marker, joint-map or curve name, or its start before an underscore (rename --exact, --map)
};

// The most close matches a refusal names.
inline constexpr std::size_t kMostCloseMatches = 3;

// The texts of `candidates` that `name` is close to, at most
// kMostCloseMatches of them: those equal to it but for the case of ASCII
// letters; when there are none, those within an edit distance of
// (length of `name` + 1) / 4, at most 3 (none for 1 or 2 bytes, 1 for 3 to
// 6, 2 for 7 to 10, 3 from 11), counting an inserted, removed or changed
// byte and two neighbours swapped as one edit each and comparing letters
// without their case, nearest first. Ties keep the order of `candidates`.
std::vector<std::string_view> CloseMatches(std::string_view name, std::span<const std::string_view> candidates);

// The names given to one command, checked against its document. The
// refusals are gathered, so that every name that matches nothing is told at
// once; `doc` must stay as it is while the check is in use.
class NameCheck {
 public:
  // `file` is the path messages name.
  NameCheck(const MadDocument& doc, std::string file);

  // Whether `name`, a name of the kind, matches something in the file. When
  // it does not, the refusal is kept, with `where` (the option or operand
  // that gave it: "--negate", "CURVE", "joints.txt:3") in front.
  bool Check(NameKind kind, std::string_view name, std::string_view where);

  bool Refused() const { return refused_ > 0; }

  // Writes the refusals to `err`, one line each (the first kMostShown, then
  // how many more), and returns the exit status of wrong usage; with none,
  // writes nothing and returns 0.
  int Report(std::ostream& err) const;

  static constexpr std::int64_t kMostShown = 10;

 private:
  // The texts of a kind the file has, each once, in the order of the file.
  struct Texts {
    bool built = false;
    std::vector<std::string_view> ordered;
    std::unordered_set<std::string_view> set;
  };
  const Texts& TextsOf(NameKind kind);

  const MadDocument& doc_;
  std::string file_;
  Texts texts_[4];
  std::vector<std::string> lines_;
  std::int64_t refused_ = 0;
};

}  // namespace orbel::tool
