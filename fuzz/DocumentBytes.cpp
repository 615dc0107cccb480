/*
 * Turns any bytes into a MAD document and writes a document back as bytes that decode to it.
 * DocumentFromBytes passes one FuzzBytes cursor through the Read helpers; readers such as ReadInt
 * take a choice byte and then as many bytes as that choice asks for, so the order of calls is the
 * format. EncodeDocument walks the same order with the Put helpers, in raw forms alone. A field
 * added or moved on one side has to change on the other too, and stored inputs then change their
 * meaning.
 */
#include "DocumentBytes.h"

#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

namespace orbel::fuzz {

namespace {

// The highest byte marks the raw form, which leaves choices from 0 up free to index the tables. A
// table, or two joined as in ReadTime, must not grow past 255 entries, or its end cannot be
// reached.
constexpr std::uint8_t kRaw = 255;
constexpr std::uint8_t kEmptyName = 254;
constexpr std::uint8_t kFlatTangents = 254;
constexpr std::uint8_t kRawTotals = 1;
constexpr std::uint8_t kLongCount = 255;

// What a time may step forward by from the keyframe before: a jump (0),
// ordinary steps, tiny and huge ones, and steps back.
const std::vector<double>& TimeSteps() {
  // The choice byte is the position here, so entry 0, a step of 1, is what an input that has run
  // out gets.
  static const std::vector<double> steps = {1.0,    0.0,       0.5,
                                            0.25,   1.0 / 3.0, 2.0,
                                            10.0,   1e-9,      std::numeric_limits<double>::denorm_min(),
                                            1e-300, 1e300,     std::numeric_limits<double>::max(),
                                            -0.5,   -1.0,      1e15};
  return steps;
}

// Entry 0 is -1, so integers read past the end of the input come out as -1, not 0.
const std::vector<std::int32_t>& OddIntegers() {
  static const std::vector<std::int32_t> integers = {-1,
                                                     0,
                                                     1,
                                                     2,
                                                     3,
                                                     4,
                                                     5,
                                                     -2,
                                                     std::numeric_limits<std::int32_t>::min(),
                                                     std::numeric_limits<std::int32_t>::max(),
                                                     std::numeric_limits<std::int32_t>::min() + 1,
                                                     std::numeric_limits<std::int32_t>::max() - 1,
                                                     100,
                                                     1000};
  return integers;
}

double RawDouble(FuzzBytes& in) { return std::bit_cast<double>(in.U64()); }
float RawFloat(FuzzBytes& in) { return std::bit_cast<float>(in.U32()); }
std::int32_t RawInt(FuzzBytes& in) { return static_cast<std::int32_t>(in.U32()); }

// A record's name ends at a 0 byte in the string table, so it holds none;
// the document's name keeps them.
std::string ReadName(FuzzBytes& in, bool zerosKept) {
  // Past the end of the input this reads choice 0, then part 0, and gives the name L.
  const std::uint8_t choice = in.Byte();
  if (choice == kEmptyName) return {};
  std::string name;
  if (choice == kRaw) {
    const std::uint8_t length = in.Byte();
    for (int i = 0; i < length; ++i) name += static_cast<char>(in.Byte());
    // The whole length was read before this cut, so a 0 byte shortens the name without shifting
    // what is read next.
    if (!zerosKept) name = name.substr(0, name.find('\0'));
    return name;
  }
  const std::vector<std::string>& parts = NameParts();
  const int count = 1 + choice % 3;
  for (int i = 0; i < count; ++i) {
    if (i > 0) name += '_';
    name += parts[in.Below(static_cast<std::uint32_t>(parts.size()))];
  }
  return name;
}

// Choices below 14 pick from the table; the rest count up from 0, so 14 gives 0, 20 gives 6 and
// 254 gives 240.
std::int32_t ReadInt(FuzzBytes& in) {
  const std::uint8_t choice = in.Byte();
  if (choice == kRaw) return RawInt(in);
  const std::vector<std::int32_t>& table = OddIntegers();
  if (choice < table.size()) return table[choice];
  return choice - static_cast<std::int32_t>(table.size());
}

// With 15 steps and 24 odd doubles, choices 0 to 14 add a step to the previous time, 15 to 38
// replace it (17 gives entry 2, a NaN) and 39 to 254 add 1. After a NaN, steps keep giving NaN
// until a raw or odd choice sets a new time.
double ReadTime(FuzzBytes& in, double previous) {
  const std::uint8_t choice = in.Byte();
  if (choice == kRaw) return RawDouble(in);
  const std::vector<double>& steps = TimeSteps();
  if (choice < steps.size()) return previous + steps[choice];
  const std::vector<double>& odd = OddDoubles();
  if (choice < steps.size() + odd.size()) return odd[choice - steps.size()];
  return previous + 1.0;
}

double ReadValue(FuzzBytes& in) {
  const std::uint8_t choice = in.Byte();
  if (choice == kRaw) return RawDouble(in);
  const std::vector<double>& odd = OddDoubles();
  if (choice < odd.size()) return odd[choice];
  // The subtraction is unsigned but cannot wrap, since smaller choices have returned above. With
  // 24 odd values, choice 24 gives -4.0, 56 gives 0.0 and 254 gives 24.75.
  return static_cast<double>(choice - odd.size()) * 0.125 - 4.0;
}

float ReadMarkerTime(FuzzBytes& in) {
  const std::uint8_t choice = in.Byte();
  if (choice == kRaw) return RawFloat(in);
  const std::vector<float>& odd = OddFloats();
  if (choice < odd.size()) return odd[choice];
  // Past the 20 odd floats the times run in halves: 20 gives 0.0, 23 gives 1.5 and 254 gives
  // 117.0.
  return static_cast<float>(choice - odd.size()) * 0.5f;
}

void ReadTangents(FuzzBytes& in, MadKeyframe& key) {
  const std::uint8_t choice = in.Byte();
  // A single raw mark covers all four floats, and EncodeDocument writes it once per keyframe to
  // match.
  if (choice == kRaw) {
    key.InTangentX = RawFloat(in);
    key.InTangentY = RawFloat(in);
    key.OutTangentX = RawFloat(in);
    key.OutTangentY = RawFloat(in);
  } else if (choice == kFlatTangents) {
    key.InTangentX = key.OutTangentX = 1.0f;
    key.InTangentY = key.OutTangentY = 0.0f;
  } else if (choice < 64) {
    // The angle runs from -pi/2 at choice 0 to just short of pi/2 at 63, so X is never negative.
    // Choice 32 gives (1, 0); 48 gives pi/4, with both components about 0.707.
    const double angle = (choice - 32) * std::numbers::pi / 64.0;
    key.InTangentX = key.OutTangentX = static_cast<float>(std::cos(angle));
    key.InTangentY = key.OutTangentY = static_cast<float>(std::sin(angle));
  } else {
    const std::vector<float>& odd = OddFloats();
    // Each call reads a byte, so reordering the four assignments below would change what an input
    // means.
    const auto pick = [&] { return odd[in.Below(static_cast<std::uint32_t>(odd.size()))]; };
    key.InTangentX = pick();
    key.InTangentY = pick();
    key.OutTangentX = pick();
    key.OutTangentY = pick();
  }
}

std::int32_t ReadIndex(FuzzBytes& in, std::int32_t curves) {
  const std::uint8_t choice = in.Byte();
  if (choice == kRaw) return RawInt(in);
  // The result runs from -1 to the last curve: with 3 curves, choice 7 gives 7 % 4 - 1 = 2 and
  // choice 8 gives -1. Without curves it is always -1. A negative curve count could make the
  // modulus 0.
  if (choice < 160) return static_cast<std::int32_t>(choice % (curves + 1)) - 1;
  const std::int32_t odd[] = {
      curves, curves + 1, -2, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), 1000};
  return odd[choice % 6];
}

// The name with its parts L and R, Left and Right swapped.
std::string TwinName(const std::string& name) {
  std::string twin;
  std::size_t start = 0;
  while (true) {
    // After the last underscore find gives npos, which min turns into the end of the name, and
    // that ends the loop. Whole parts are compared, so Left_Arm0_L becomes Right_Arm0_R while LR
    // stays.
    const std::size_t end = std::min(name.find('_', start), name.size());
    const std::string part = name.substr(start, end - start);
    twin += part == "L" ? "R" : part == "R" ? "L" : part == "Left" ? "Right" : part == "Right" ? "Left" : part;
    if (end == name.size()) return twin;
    twin += '_';
    start = end + 1;
  }
}

void ReadKeyframes(FuzzBytes& in, MadCurve& curve) {
  int count = in.Byte();
  if (count == kLongCount) {
    // The low byte gets its own statement because the operands of | have no fixed order of
    // evaluation, and it has to be read first.
    const int low = in.Byte();
    count = low | in.Byte() << 8;
  }
  // The modulus is 65, so 64 stays 64, 65 becomes 0 and 200 becomes 5. EncodeDocument relies on
  // counts up to 64 passing unchanged.
  count %= kMostMadeKeyframes + 1;
  double previous = 0.0;
  for (int k = 0; k < count; ++k) {
    MadKeyframe key;
    key.Time = ReadTime(in, previous);
    key.Value = ReadValue(in);
    ReadTangents(in, key);
    previous = key.Time;
    curve.Keyframes.Append(key);
  }
  curve.KeyframeCount = count;
}

// The raw forms, as the reader above takes them.
void PutByte(std::vector<std::uint8_t>& out, std::uint32_t byte) { out.push_back(static_cast<std::uint8_t>(byte)); }
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) PutByte(out, value >> shift);
}
void PutRawInt(std::vector<std::uint8_t>& out, std::int32_t value) {
  PutByte(out, kRaw);
  PutU32(out, static_cast<std::uint32_t>(value));
}
// Leaves the raw mark to the caller, because the four tangent floats share one while each marker
// time has its own.
void PutRawFloatBits(std::vector<std::uint8_t>& out, float value) { PutU32(out, std::bit_cast<std::uint32_t>(value)); }
void PutRawDouble(std::vector<std::uint8_t>& out, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  PutByte(out, kRaw);
  PutU32(out, static_cast<std::uint32_t>(bits));
  PutU32(out, static_cast<std::uint32_t>(bits >> 32));
}
bool PutName(std::vector<std::uint8_t>& out, const std::string& name, bool zerosKept) {
  // A length up to 255 fits the single length byte. A 0 byte in a record's name is refused because
  // ReadName would cut the name there.
  if (name.size() > 255 || (!zerosKept && name.find('\0') != std::string::npos)) return false;
  PutByte(out, kRaw);
  PutByte(out, static_cast<std::uint32_t>(name.size()));
  for (char c : name) PutByte(out, static_cast<unsigned char>(c));
  return true;
}

}  // namespace

// Entry 0 is a NaN, which is therefore what ReadValue gives once the input has run out.
const std::vector<double>& OddDoubles() {
  static const std::vector<double> values = {
      std::numeric_limits<double>::quiet_NaN(),
      -std::numeric_limits<double>::quiet_NaN(),
      std::bit_cast<double>(std::uint64_t{0x7FF8000000000123}),  // a payload
      std::bit_cast<double>(std::uint64_t{0x7FF0000000000001}),  // signalling
      std::bit_cast<double>(std::uint64_t{0xFFF4000000000000}),  // signalling, negative
      std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(),
      -0.0,
      0.0,
      std::numeric_limits<double>::denorm_min(),
      -std::numeric_limits<double>::denorm_min(),
      std::numeric_limits<double>::min(),
      std::numeric_limits<double>::max(),
      std::numeric_limits<double>::lowest(),
      1e300,
      -1e300,
      1e-300,
      1.0,
      -1.0,
      0.5,
      std::numbers::pi,
      std::numbers::pi / 2.0,
      1e15,
      9007199254740993.0,
  };
  return values;
}

// ReadMarkerTime starts its plain range right behind this table, so one more entry would move
// choice 23 from 1.5 to 1.0.
const std::vector<float>& OddFloats() {
  static const std::vector<float> values = {
      std::numeric_limits<float>::quiet_NaN(),
      -std::numeric_limits<float>::quiet_NaN(),
      std::bit_cast<float>(std::uint32_t{0x7FC00123}),  // a payload
      std::bit_cast<float>(std::uint32_t{0x7F800001}),  // signalling
      std::numeric_limits<float>::infinity(),
      -std::numeric_limits<float>::infinity(),
      -0.0f,
      0.0f,
      std::numeric_limits<float>::denorm_min(),
      -std::numeric_limits<float>::denorm_min(),
      std::numeric_limits<float>::min(),
      std::numeric_limits<float>::max(),
      std::numeric_limits<float>::lowest(),
      1e30f,
      1e-30f,
      1.0f,
      -1.0f,
      0.5f,
      0.70710677f,
      1e-7f,
  };
  return values;
}

// ReadName joins these with underscores, so the empty part can give a leading, trailing or doubled
// underscore or, alone, an empty name. Hip_L brings an underscore of its own, and the part with
// \xE9 is not valid UTF-8.
const std::vector<std::string>& NameParts() {
  static const std::vector<std::string> parts = {
      "L",         "R",       "Left",       "Right",      "Arm0",       "Arm",    "Hip",   "Knee",
      "Spine",     "Finger0", "Finger01",   "Thumb",      "Root",       "Walk",   "Idle",  "RotateX",
      "RotateY",   "RotateZ", "TranslateX", "TranslateY", "TranslateZ", "ScaleX", "Twist", "rotate",
      "\xE9t\xE9", "A",       "B",          "",           "LR",         "Hip_L",  "a b",   "#x",
  };
  return parts;
}

// An empty input gives a document named L with version and frame rate -1, no curves and no
// markers, after 7 reads past the end.
MadDocument DocumentFromBytes(std::span<const std::uint8_t> bytes, std::size_t* used) {
  FuzzBytes in(bytes);
  MadDocument doc;
  ResetDocument(doc);
  doc.DocumentName = ReadName(in, true);
  doc.Version = ReadInt(in);
  doc.FramesPerSecond = ReadInt(in);

  const int curves = in.Below(kMostMadeCurves + 1);
  // A twin fills a second place, so the list's size is checked beside the counter: 16 curves that
  // all ask for twins stop after 8 rounds.
  for (int c = 0; c < curves && doc.Curves.Size() < kMostMadeCurves; ++c) {
    MadCurve curve;
    curve.Name = ReadName(in, false);
    const std::uint8_t flags = in.Byte();
    ReadKeyframes(in, curve);
    curve.PreInfinity = ReadInt(in);
    curve.PostInfinity = ReadInt(in);
    // A twin needs two free places, so with 15 curves held the flag is ignored. Its byte is read
    // either way, which keeps the layout the same.
    const bool twin = (flags & 1) != 0 && doc.Curves.Size() + 1 < kMostMadeCurves;
    if (twin) {
      // Copied before the original is moved from. Times, tangents and infinities stay equal, and a
      // name without a side part stays too, so both curves then share it.
      MadCurve mirrored = curve;
      mirrored.Name = TwinName(curve.Name);
      for (MadKeyframe& key : mirrored.Keyframes) key.Value = -key.Value;
      doc.Curves.Append(std::move(curve));
      doc.Curves.Append(std::move(mirrored));
    } else {
      doc.Curves.Append(std::move(curve));
    }
  }
  // Has to be set before the markers are read: ReadIndex takes it as the number of curves, twins
  // included.
  doc.CurveCount = doc.Curves.Size();

  std::int64_t jointMaps = 0;
  std::int64_t indices = 0;
  const int markers = in.Below(kMostMadeMarkers + 1);
  for (int m = 0; m < markers; ++m) {
    MadMarker marker;
    marker.Name = ReadName(in, false);
    marker.StartTime = ReadMarkerTime(in);
    marker.EndTime = ReadMarkerTime(in);
    marker.LoopStartTime = ReadMarkerTime(in);
    marker.LoopEndTime = ReadMarkerTime(in);
    const int maps = in.Below(kMostMadeJointMaps + 1);
    for (int j = 0; j < maps; ++j) {
      MadJointMap jointMap;
      jointMap.Name = ReadName(in, false);
      const int count = in.Below(kMostMadeIndices + 1);
      for (int i = 0; i < count; ++i) jointMap.ChannelIndices.Append(ReadIndex(in, doc.CurveCount));
      jointMap.IndexCount = count;
      indices += count;
      marker.JointMaps.Append(std::move(jointMap));
    }
    marker.JointCount = maps;
    jointMaps += maps;
    doc.Markers.Append(std::move(marker));
  }
  doc.MarkerCount = doc.Markers.Size();

  const std::uint8_t totals = in.Byte();
  // The bounds allow at most 12 * 12 = 144 joint maps and 1728 indices, so these casts lose
  // nothing.
  doc.JointMapCount = static_cast<std::int32_t>(jointMaps);
  doc.IndexCount = static_cast<std::int32_t>(indices);
  if (totals == kRawTotals) {
    doc.JointMapCount = RawInt(in);
    doc.IndexCount = RawInt(in);
  } else if (totals != 0) {
    // The high four bits move the joint maps and the low four the indices, each by -8 to 7: 0x97
    // gives +1 and -1, 0x88 leaves both. A total can fall below 0.
    doc.JointMapCount += (totals >> 4) - 8;
    doc.IndexCount += (totals & 15) - 8;
  }
  // Can be larger than bytes.size(), since reads past the end count too.
  if (used != nullptr) *used = in.Used();
  return doc;
}

// Appends to out without clearing it; on false the part written so far stays there. The INFO
// totals are not compared with the lists but written as they stand.
bool EncodeDocument(const MadDocument& doc, std::vector<std::uint8_t>& out) {
  if (!PutName(out, doc.DocumentName, true)) return false;
  PutRawInt(out, doc.Version);
  PutRawInt(out, doc.FramesPerSecond);
  // Checked before the count is written, because the decoder would wrap a larger one: 17 would
  // read back as 0.
  if (doc.CurveCount != doc.Curves.Size() || doc.Curves.Size() > kMostMadeCurves) return false;
  PutByte(out, static_cast<std::uint32_t>(doc.Curves.Size()));
  for (const MadCurve& curve : doc.Curves) {
    if (!PutName(out, curve.Name, false)) return false;
    PutByte(out, 0);  // no twin
    const std::int32_t keys = curve.Keyframes.Size();
    if (curve.KeyframeCount != keys || keys > kMostMadeKeyframes) return false;
    PutByte(out, kLongCount);
    PutByte(out, static_cast<std::uint32_t>(keys));
    PutByte(out, static_cast<std::uint32_t>(keys) >> 8);
    for (const MadKeyframe& key : curve.Keyframes) {
      PutRawDouble(out, key.Time);
      PutRawDouble(out, key.Value);
      PutByte(out, kRaw);
      for (float f : {key.InTangentX, key.InTangentY, key.OutTangentX, key.OutTangentY}) PutRawFloatBits(out, f);
    }
    PutRawInt(out, curve.PreInfinity);
    PutRawInt(out, curve.PostInfinity);
  }
  if (doc.MarkerCount != doc.Markers.Size() || doc.Markers.Size() > kMostMadeMarkers) return false;
  PutByte(out, static_cast<std::uint32_t>(doc.Markers.Size()));
  for (const MadMarker& marker : doc.Markers) {
    if (!PutName(out, marker.Name, false)) return false;
    for (float time : {marker.StartTime, marker.EndTime, marker.LoopStartTime, marker.LoopEndTime}) {
      PutByte(out, kRaw);
      PutRawFloatBits(out, time);
    }
    if (marker.JointCount != marker.JointMaps.Size() || marker.JointMaps.Size() > kMostMadeJointMaps) return false;
    PutByte(out, static_cast<std::uint32_t>(marker.JointMaps.Size()));
    for (const MadJointMap& jointMap : marker.JointMaps) {
      if (!PutName(out, jointMap.Name, false)) return false;
      const std::int32_t count = jointMap.ChannelIndices.Size();
      if (jointMap.IndexCount != count || count > kMostMadeIndices) return false;
      PutByte(out, static_cast<std::uint32_t>(count));
      for (std::int32_t index : jointMap.ChannelIndices) PutRawInt(out, index);
    }
  }
  // One mark stands for both totals, so they go out through PutU32; PutRawInt would put a 255
  // before each and shift what the decoder reads.
  PutByte(out, kRawTotals);
  PutU32(out, static_cast<std::uint32_t>(doc.JointMapCount));
  PutU32(out, static_cast<std::uint32_t>(doc.IndexCount));
  return true;
}

}  // namespace orbel::fuzz
