#include "MadDiff.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <vector>

#include "MadJson.h"
#include "ToolSupport.h"

namespace orbel {

namespace {

// The bits that decide whether two values of a field are the same.
template <typename T>
auto Bits(T value) {
  if constexpr (std::is_same_v<T, float>) {
    return std::bit_cast<std::uint32_t>(value);
  } else if constexpr (std::is_same_v<T, double>) {
    return std::bit_cast<std::uint64_t>(value);
  } else {
    return value;
  }
}

template <typename Unsigned>
std::string HexText(Unsigned bits) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "0x";
  for (int shift = static_cast<int>(sizeof(Unsigned) * 8) - 4; shift >= 0; shift -= 4)
    text += kDigits[(bits >> shift) & 15u];
  return text;
}

// Keyframes are plain 32-byte records without padding: equal bytes are equal bits.
bool SameKeyframes(const MadKeyframe* a, const MadKeyframe* b, std::size_t count) {
  return count == 0 || std::memcmp(a, b, count * sizeof(MadKeyframe)) == 0;
}

bool SameCurve(const MadCurve& a, const MadCurve& b) {
  return a.Name == b.Name && a.PreInfinity == b.PreInfinity && a.PostInfinity == b.PostInfinity &&
         a.Keyframes.Size() == b.Keyframes.Size() &&
         SameKeyframes(a.Keyframes.Data(), b.Keyframes.Data(), static_cast<std::size_t>(a.Keyframes.Size()));
}

// Walks both documents side by side, keeping the JSON path of where it is.
class Differ {
 public:
  explicit Differ(const MadDifferenceSink& sink) : sink_(sink) {}

  std::size_t Count() const { return count_; }

  template <typename T>
  void Field(std::string_view key, T a, T b) {
    if (Bits(a) == Bits(b)) return;
    MadDifference difference;
    difference.path = Path(key);
    difference.a = JsonNumberText(a);
    difference.b = JsonNumberText(b);
    if constexpr (std::is_floating_point_v<T>) {
      if (std::isnan(a) && std::isnan(b)) difference.note = "NaN bits " + HexText(Bits(a)) + " -> " + HexText(Bits(b));
    }
    Report(difference);
  }

  void Name(std::string_view key, const std::string& a, const std::string& b) {
    if (a == b) return;
    MadDifference difference;
    difference.path = Path(key);
    difference.a = JsonStringText(a);
    difference.b = JsonStringText(b);
    Report(difference);
  }

  // The list under `key`: its length, then `compare(a, b)` for each position
  // both lists hold whose elements are not `same`, with the path of that element.
  template <typename T, typename Same, typename Compare>
  void List(std::string_view key, const MadList<T>& a, const MadList<T>& b, Same same, Compare compare) {
    const std::size_t outer = path_.size();
    path_ += '.';
    path_ += key;
    if (a.Size() != b.Size()) {
      MadDifference difference;
      difference.path = path_;
      difference.a = tool::DecimalText(a.Size());
      difference.b = tool::DecimalText(b.Size());
      difference.lengths = true;
      Report(difference);
    }
    const std::int32_t common = std::min(a.Size(), b.Size());
    for (std::int32_t i = 0; i < common; ++i) {
      const T& x = a.Data()[i];
      const T& y = b.Data()[i];
      if (same(x, y)) continue;
      const std::size_t element = path_.size();
      path_ += '[';
      path_ += tool::DecimalText(i);
      path_ += ']';
      compare(x, y);
      path_.resize(element);
    }
    path_.resize(outer);
  }

  // The list of plain numbers under `key`.
  template <typename T>
  void Numbers(std::string_view key, const MadList<T>& a, const MadList<T>& b) {
    List(
        key, a, b, [](T x, T y) { return Bits(x) == Bits(y); },
        [&](T x, T y) {
          // The element itself is the field: report at the path of the element.
          if (Bits(x) == Bits(y)) return;
          MadDifference difference;
          difference.path = path_;
          difference.a = JsonNumberText(x);
          difference.b = JsonNumberText(y);
          Report(difference);
        });
  }

 private:
  std::string Path(std::string_view key) const {
    std::string path;
    path.reserve(path_.size() + 1 + key.size());
    path += path_;
    path += '.';
    path += key;
    return path;
  }

  void Report(const MadDifference& difference) {
    ++count_;
    sink_(difference);
  }

  const MadDifferenceSink& sink_;
  std::string path_ = "$";
  std::size_t count_ = 0;
};

}  // namespace

std::size_t DiffDocuments(const MadDocument& a, const MadDocument& b, const MadDifferenceSink& sink) {
  Differ d(sink);
  d.Name("name", a.DocumentName, b.DocumentName);
  d.Field("version", a.Version, b.Version);
  d.Field("framesPerSecond", a.FramesPerSecond, b.FramesPerSecond);
  d.Field("markerCount", a.MarkerCount, b.MarkerCount);
  d.Field("curveCount", a.CurveCount, b.CurveCount);
  d.Field("jointMapCount", a.JointMapCount, b.JointMapCount);
  d.Field("indexCount", a.IndexCount, b.IndexCount);

  const auto never = [](const auto&, const auto&) { return false; };
  d.List("markers", a.Markers, b.Markers, never, [&](const MadMarker& x, const MadMarker& y) {
    d.Name("name", x.Name, y.Name);
    d.Field("startTime", x.StartTime, y.StartTime);
    d.Field("endTime", x.EndTime, y.EndTime);
    d.Field("loopStartTime", x.LoopStartTime, y.LoopStartTime);
    d.Field("loopEndTime", x.LoopEndTime, y.LoopEndTime);
    d.List("jointMaps", x.JointMaps, y.JointMaps, never, [&](const MadJointMap& p, const MadJointMap& q) {
      d.Name("name", p.Name, q.Name);
      d.Numbers("channelIndices", p.ChannelIndices, q.ChannelIndices);
    });
  });

  d.List("curves", a.Curves, b.Curves, SameCurve, [&](const MadCurve& x, const MadCurve& y) {
    d.Name("name", x.Name, y.Name);
    d.List(
        "keyframes", x.Keyframes, y.Keyframes,
        [](const MadKeyframe& p, const MadKeyframe& q) { return SameKeyframes(&p, &q, 1); },
        [&](const MadKeyframe& p, const MadKeyframe& q) {
          d.Field("time", p.Time, q.Time);
          d.Field("value", p.Value, q.Value);
          d.Field("inTangentX", p.InTangentX, q.InTangentX);
          d.Field("inTangentY", p.InTangentY, q.InTangentY);
          d.Field("outTangentX", p.OutTangentX, q.OutTangentX);
          d.Field("outTangentY", p.OutTangentY, q.OutTangentY);
        });
    d.Field("preInfinity", x.PreInfinity, y.PreInfinity);
    d.Field("postInfinity", x.PostInfinity, y.PostInfinity);
  });
  return d.Count();
}

namespace tool {

namespace {

// Exit statuses of diff and lint, as those of diff(1).
constexpr int kSame = 0;
constexpr int kDifferent = 1;
constexpr int kTrouble = 2;

void WriteDifferenceLine(std::ostream& out, const MadDifference& difference) {
  out << difference.path << ": " << difference.a << " -> " << difference.b;
  if (difference.lengths) out << " entries";
  if (!difference.note.empty()) out << " (" << difference.note << ')';
  out << '\n';
}

// Paths and notes hold only ASCII letters, digits and punctuation that JSON
// strings take as they are.
void WriteDifferenceObject(std::ostream& out, const MadDifference& difference) {
  out << "{\"path\": \"" << difference.path << "\", \"a\": " << difference.a << ", \"b\": " << difference.b
      << ", \"kind\": \"" << (difference.lengths ? "length" : "value") << '"';
  if (!difference.note.empty()) out << ", \"note\": \"" << difference.note << '"';
  out << '}';
}

}  // namespace

int RunDiffCommand(std::span<const std::string> operands, const CommandIo& io) {
  bool json = false;
  std::vector<std::string> files;
  bool optionsEnd = false;
  for (const std::string& operand : operands) {
    if (optionsEnd || operand.size() < 2 || operand[0] != '-') {
      files.push_back(operand);
    } else if (operand == "--") {
      optionsEnd = true;
    } else if (operand == "--json") {
      json = true;
    } else {
      return io.usage("diff does not know the option '" + operand + "'");
    }
  }
  if (files.size() != 2) return io.usage("diff takes two files, A and B");
  if (files[0] == "-" && files[1] == "-") return io.usage("diff: standard input can be only one of A and B");
  MadDocument a;
  MadDocument b;
  std::uint64_t notices = 0;
  if (!LoadDocument(files[0], a, io.err, notices) || !LoadDocument(files[1], b, io.err, notices)) return kTrouble;

  std::ostream& out = io.out;
  if (json) out << '[';
  bool first = true;
  const std::size_t count = DiffDocuments(a, b, [&](const MadDifference& difference) {
    if (json) {
      out << (first ? "\n  " : ",\n  ");
      first = false;
      WriteDifferenceObject(out, difference);
    } else {
      WriteDifferenceLine(out, difference);
    }
  });
  if (json) out << (count > 0 ? "\n]\n" : "]\n");
  if (OutputFailed(io)) return kTrouble;
  return count == 0 ? kSame : kDifferent;
}

}  // namespace tool

}  // namespace orbel
