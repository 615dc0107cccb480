#include "MadJsonBuilder.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "MadJsonLinks.h"
#include "MadJsonNumbers.h"
#include "MadJsonStrings.h"

namespace orbel::json {

static_assert(kJsonPadding >= simdjson::SIMDJSON_PADDING);
static_assert(orbel::kLongestJsonText == simdjson::SIMDJSON_MAXSIZE_BYTES);

namespace od = simdjson::ondemand;

struct JsonParser::State {
  od::parser parser;
};

JsonParser::JsonParser() : state(std::make_unique<State>()) {}
JsonParser::~JsonParser() = default;

namespace {

// The keys of each record, in the order the dump writes them.
constexpr std::array<std::string_view, 9> kDocumentKeys = {"name",        "version",    "framesPerSecond",
                                                           "markerCount", "curveCount", "jointMapCount",
                                                           "indexCount",  "markers",    "curves"};
// The counts that may be left out: they are then computed from the lists.
constexpr std::uint32_t kDocumentOptional = 0b1111000;
// The progress is told at every this many list elements, of any lists.
constexpr std::int64_t kElementsPerProgress = 4096;
constexpr std::array<std::string_view, 6> kMarkerKeys = {"name",          "startTime",   "endTime",
                                                         "loopStartTime", "loopEndTime", "jointMaps"};
constexpr std::array<std::string_view, 2> kJointMapKeys = {"name", "channelIndices"};
constexpr std::array<std::string_view, 4> kCurveKeys = {"name", "keyframes", "preInfinity", "postInfinity"};
constexpr std::array<std::string_view, 6> kKeyframeKeys = {"time",       "value",       "inTangentX",
                                                           "inTangentY", "outTangentX", "outTangentY"};

// A key with its closing quote as the 16 bytes that start with it, and the
// bytes of those that count: compared with the raw text of a key in two
// loads, whatever follows it (the text has padding after its end).
struct KeyPattern {
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  std::uint64_t firstMask = 0;
  std::uint64_t secondMask = 0;
};

constexpr KeyPattern PatternOf(std::string_view key) {
  // The bytes in the order of the text, as two words of this machine.
  std::array<unsigned char, 8> first{};
  std::array<unsigned char, 8> second{};
  std::array<unsigned char, 8> firstMask{};
  std::array<unsigned char, 8> secondMask{};
  for (std::size_t i = 0; i <= key.size() && i < 16; ++i) {
    const auto byte = i < key.size() ? static_cast<unsigned char>(key[i]) : static_cast<unsigned char>('"');
    (i < 8 ? first : second)[i % 8] = byte;
    (i < 8 ? firstMask : secondMask)[i % 8] = 0xFF;
  }
  return {std::bit_cast<std::uint64_t>(first), std::bit_cast<std::uint64_t>(second),
          std::bit_cast<std::uint64_t>(firstMask), std::bit_cast<std::uint64_t>(secondMask)};
}

std::uint64_t Word(const char* at) {
  std::uint64_t word = 0;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// The raw key (after its opening quote) is the key of `pattern`, with no
// escape in it.
inline bool IsKey(const char* raw, const KeyPattern& pattern) {
  return ((Word(raw) ^ pattern.first) & pattern.firstMask) == 0 &&
         ((Word(raw + 8) ^ pattern.second) & pattern.secondMask) == 0;
}

template <std::size_t N>
constexpr std::array<KeyPattern, N> PatternsOf(const std::array<std::string_view, N>& keys) {
  for (const std::string_view key : keys) {
    if (key.size() > 15) throw "a key and its quote must fit in a pattern of 16 bytes";
  }
  std::array<KeyPattern, N> patterns{};
  for (std::size_t i = 0; i < N; ++i) patterns[i] = PatternOf(keys[i]);
  return patterns;
}
constexpr auto kDocumentPatterns = PatternsOf(kDocumentKeys);
constexpr auto kMarkerPatterns = PatternsOf(kMarkerKeys);
constexpr auto kJointMapPatterns = PatternsOf(kJointMapKeys);
constexpr auto kCurvePatterns = PatternsOf(kCurveKeys);
constexpr auto kKeyframePatterns = PatternsOf(kKeyframeKeys);
// The keys of a record, their patterns, and those that may be left out.
template <typename Record>
struct KeysOf;
template <>
struct KeysOf<MadDocument> {
  static constexpr const auto& kNames = kDocumentKeys;
  static constexpr const auto& kPatterns = kDocumentPatterns;
  static constexpr std::uint32_t kOptional = kDocumentOptional;
};
template <>
struct KeysOf<MadMarker> {
  static constexpr const auto& kNames = kMarkerKeys;
  static constexpr const auto& kPatterns = kMarkerPatterns;
  static constexpr std::uint32_t kOptional = 0;
};
template <>
struct KeysOf<MadJointMap> {
  static constexpr const auto& kNames = kJointMapKeys;
  static constexpr const auto& kPatterns = kJointMapPatterns;
  static constexpr std::uint32_t kOptional = 0;
};
template <>
struct KeysOf<MadCurve> {
  static constexpr const auto& kNames = kCurveKeys;
  static constexpr const auto& kPatterns = kCurvePatterns;
  static constexpr std::uint32_t kOptional = 0;
};
template <>
struct KeysOf<MadKeyframe> {
  static constexpr const auto& kNames = kKeyframeKeys;
  static constexpr const auto& kPatterns = kKeyframePatterns;
  static constexpr std::uint32_t kOptional = 0;
};

// The FORM size of a MAD file as ComputeChunkSizes counts it: the "MAD " tag,
// six chunk headers and the VERS and INFO payloads, then the names (each
// record's with its 0 byte) and the records of MARK and CURV.
constexpr std::int64_t kFixedFormBytes = 4 + 6 * 8 + 4 + 20;
constexpr std::int64_t RecordBytes(const MadMarker&) { return 24; }
constexpr std::int64_t RecordBytes(const MadJointMap&) { return 8; }
constexpr std::int64_t RecordBytes(const std::int32_t&) { return 4; }
constexpr std::int64_t RecordBytes(const MadCurve&) { return 16; }
constexpr std::int64_t RecordBytes(const MadKeyframe&) { return 32; }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsNumberStart(char c) { return c == '-' || (c >= '0' && c <= '9'); }

// The bytes of `token` from `from` on are white space only.
bool RestIsSpace(std::string_view token, std::size_t from) {
  for (std::size_t i = from; i < token.size(); ++i) {
    if (!IsSpace(token[i])) return false;
  }
  return true;
}

bool StartsWith(std::string_view token, std::string_view word) {
  return token.size() >= word.size() && std::memcmp(token.data(), word.data(), word.size()) == 0;
}

template <typename Float>
const char* FloatRange() {
  return sizeof(Float) == 4 ? "a 32-bit float" : "a 64-bit double";
}

// kCut: the text is cut where it stops being JSON and completed (CutText);
// without it no token needs to be checked for being one of the completion.
template <bool kCut>
class Builder {
 public:
  Builder(MadDocument& doc, std::int64_t largestFormSize, std::string_view text, const CutText* cut,
          const MadReadProgress* progress)
      : progress_(progress != nullptr && *progress ? progress : nullptr),
        doc_(doc),
        largestFormSize_(std::min(largestFormSize, std::int64_t{0x7FFFFFFF})),
        base_(text.data()),
        end_(text.data() + text.size()) {
    if (cut != nullptr) {
      cutAt_ = cut->at;
      stringAtCut_ = cut->stringAtCut;
      cutOriginal_ = cut->original;
      cutOriginalEnd_ = cut->originalEnd;
    }
  }

  BuildOutcome Run(od::document& json) {
    json_ = &json;
    const char* first = base_;
    while (first < end_ && IsSpace(*first)) ++first;
    std::string_view token(first, static_cast<std::size_t>(end_ - first));
    if (token.empty() || !Usable(first)) {
      NotJson();
    } else if (*first != '{') {
      Mismatch("an object", token);
    } else {
      od::object root;
      if (json.get_object().get(root) != simdjson::SUCCESS) {
        NotJson();
      } else if (ReadMembers(root, doc_)) {
        // Anything after the document is not JSON.
        const char* next = nullptr;
        if (json.current_location().get(next) == simdjson::SUCCESS) NotJson();
      }
    }
    return std::move(outcome_);
  }

 private:
  // ------------------------------------------------------------ outcomes

  bool NotJson() {
    outcome_.kind = BuildOutcome::Kind::kNotJson;
    return false;
  }
  bool Fail(std::size_t offset, const std::string& what) { return FailAt(Path(), offset, what); }
  bool FailAt(const std::string& path, std::size_t offset, const std::string& what) {
    outcome_.kind = BuildOutcome::Kind::kRefused;
    outcome_.message = path + ": " + what;
    outcome_.offset = offset;
    return false;
  }
  bool Fail(std::string_view token, const std::string& what) { return Fail(OffsetOf(token.data()), what); }
  bool Mismatch(const char* expected, std::string_view token) {
    const char* found = nullptr;
    switch (token.front()) {
      case '{':
        found = "an object";
        break;
      case '[':
        found = "an array";
        break;
      case '"':
        found = "a string";
        break;
      case 't':
        if (StartsWith(token, "true")) found = "true";
        break;
      case 'f':
        if (StartsWith(token, "false")) found = "false";
        break;
      case 'n':
        if (StartsWith(token, "null")) found = "null";
        break;
      default:
        if (IsNumberStart(token.front()) && ScanJsonNumber(token).grammar == NumberGrammar::kSound) found = "a number";
        break;
    }
    if (found == nullptr) return NotJson();
    return Fail(token, std::string("expected ") + expected + ", found " + found);
  }
  bool TooLarge(std::size_t offset) {
    return Fail(offset, "the document is too large for a MAD file, whose FORM size can be at most " +
                            IntegerText(largestFormSize_) + " bytes");
  }

  // ------------------------------------------------------------ the place

  std::size_t OffsetOf(const char* at) const { return static_cast<std::size_t>(at - base_); }

  // Whether the token at `at` is one to read: not one of the completion of a
  // cut text, unless it stands for the string the fault is in.
  bool Usable(const char* at) const {
    if constexpr (!kCut) {
      return true;
    } else {
      const std::size_t offset = OffsetOf(at);
      return offset < cutAt_ || (offset == cutAt_ && stringAtCut_);
    }
  }
  // The token of `value`; false when reading ends here.
  bool Token(od::value& value, std::string_view& token) {
    token = value.raw_json_token();
    return (!token.empty() && Usable(token.data())) || NotJson();
  }
  // The text of a string from just after its opening quote at `quote`, and
  // where it must end at the latest.
  std::pair<const char*, const char*> StringAt(const char* quote, const char* end) const {
    if (OffsetOf(quote) == cutAt_) return {cutOriginal_ + 1, cutOriginalEnd_};
    return {quote + 1, end};
  }

  // The offset of the closing bracket of the object just read.
  std::size_t EndOffset() {
    const char* next = nullptr;
    const char* at = json_->current_location().get(next) == simdjson::SUCCESS ? next : end_;
    while (at > base_ && IsSpace(at[-1])) --at;
    return OffsetOf(at) - 1;
  }

  // The JSON path of the value being read, or of the object or array itself
  // between its values.
  std::string Path() const {
    std::string path = "$";
    for (int d = 0; d < depth_; ++d) {
      if (steps_[d].key.empty()) {
        path += '[' + IntegerText(steps_[d].index) + ']';
      } else {
        path += '.';
        path += steps_[d].key;
      }
    }
    return path;
  }
  // The document is six levels deep: a deeper value is refused before its level.
  void Push(std::string_view key) { steps_[depth_++] = {key, 0}; }
  void PushIndex(std::int64_t index) { steps_[depth_++] = {{}, index}; }
  void Pop() { --depth_; }

  // ------------------------------------------------------------ sizes

  std::int64_t RoomLeft() const { return std::max<std::int64_t>(0, largestFormSize_ - formSize_); }
  // Adds to the FORM size the document's MAD file will have.
  bool Grow(std::int64_t bytes) {
    formSize_ += bytes;
    return formSize_ <= largestFormSize_;
  }

  // ------------------------------------------------------------ values

  template <typename Float>
  [[gnu::always_inline]] bool Number(od::value& value, Float& out) {
    // simdjson reads a JSON number to the nearest double; a float field
    // takes that double rounded to a float where that is the nearest float
    // of the text too (NearestFloatOf), else from_chars reads the text anew.
    // (A token of the completion of a cut text is never a number.)
    double nearest = 0;
    if (value.get_double().get(nearest) == simdjson::SUCCESS) {
      if constexpr (std::is_same_v<Float, double>) {
        out = nearest;
        return true;
      } else if (NearestFloatOf(nearest, out)) {
        return true;
      }
    }
    std::string_view token;
    if (!Token(value, token)) return false;
    if (IsNumberStart(token.front())) {
      if (QuickFloat(token, out)) return true;
      const NumberExtent extent = ScanJsonNumber(token);
      if (extent.grammar != NumberGrammar::kSound || !RestIsSpace(token, extent.length)) return NotJson();
      const std::string_view number = token.substr(0, extent.length);
      if (ToFloat(number, out) == NumberFault::kNone) return true;
      return Fail(token, ShownNumber(number) + " is out of range of " + FloatRange<Float>());
    }
    if (token.front() == '"') return Special(token, out);
    return Mismatch("a number", token);
  }

  // "Infinity", "-Infinity" or "NaN" for a float or double field.
  template <typename Float>
  bool Special(std::string_view token, Float& out) {
    const auto [at, end] = StringAt(token.data(), token.data() + token.size());
    scratch_.clear();
    Utf8Sink sink(scratch_);
    const StringScan scan = ScanJsonString(at, end, kLongestSpecialValue, sink);
    if (scan.fault == StringFault::kTooLong)
      return Fail(token, "expected a number, \"Infinity\", \"-Infinity\" or \"NaN\", found a longer string");
    if (scan.fault != StringFault::kNone || !RestIsSpace(token, OffsetOf(scan.stop) - OffsetOf(token.data())))
      return NotJson();
    if (const auto special = SpecialValue<Float>(scratch_)) {
      out = *special;
      return true;
    }
    return Fail(token,
                "expected a number, \"Infinity\", \"-Infinity\" or \"NaN\", found the string " + Quoted(scratch_));
  }

  bool Integer(od::value& value, std::int32_t& out) {
    if (QuickInt32(value, out)) return true;
    std::string_view token;
    if (!Token(value, token)) return false;
    if (IsNumberStart(token.front())) return IntegerNumber(token, out);
    return Mismatch("an integer", token);
  }
  // An integer simdjson reads, in 32 bits (a token of the completion of a cut
  // text is never a number).
  static bool QuickInt32(od::value& value, std::int32_t& out) {
    std::int64_t number = 0;
    if (value.get_int64().get(number) != simdjson::SUCCESS || number < std::numeric_limits<std::int32_t>::min() ||
        number > std::numeric_limits<std::int32_t>::max())
      return false;
    out = static_cast<std::int32_t>(number);
    return true;
  }
  bool IntegerNumber(std::string_view token, std::int32_t& out) {
    std::int64_t quick = 0;
    if (QuickInteger(token, quick) && quick >= std::numeric_limits<std::int32_t>::min() &&
        quick <= std::numeric_limits<std::int32_t>::max()) {
      out = static_cast<std::int32_t>(quick);
      return true;
    }
    const NumberExtent extent = ScanJsonNumber(token);
    if (extent.grammar != NumberGrammar::kSound || !RestIsSpace(token, extent.length)) return NotJson();
    const std::string_view number = token.substr(0, extent.length);
    switch (ToInt32(number, out)) {
      case NumberFault::kNone:
        return true;
      case NumberFault::kNotAnInteger:
        return Fail(token, "expected an integer, found " + ShownNumber(number));
      case NumberFault::kOutOfRange:
        break;
    }
    return Fail(token, ShownNumber(number) + " is out of range of a signed 32-bit integer");
  }

  // A name; a record's may not hold U+0000 (a 0 byte ends a name in the string table).
  bool Name(od::value& value, std::string& out, bool zeroAllowed) {
    std::string_view token;
    if (!Token(value, token)) return false;
    if (token.front() != '"') return Mismatch("a string", token);
    const auto [at, end] = StringAt(token.data(), token.data() + token.size());
    // A name longer than the MAD file can still hold is refused before it is
    // copied anywhere.
    const std::int64_t longest = std::max<std::int64_t>(0, RoomLeft() - (zeroAllowed ? 0 : 1));
    if (end - at > longest) {
      DiscardSink discard;
      const StringScan counted = ScanJsonString(at, end, longest, discard);
      if (counted.fault == StringFault::kTooLong) return TooLarge(OffsetOf(token.data()));
      if (counted.fault != StringFault::kNone) return NotJson();
    }
    out.clear();
    Latin1Sink sink(out, zeroAllowed);
    const StringScan scan = ScanJsonString(at, end, kAnyLength, sink);
    if (scan.fault != StringFault::kNone || !RestIsSpace(token, OffsetOf(scan.stop) - OffsetOf(token.data())))
      return NotJson();
    if (sink.refused) return Fail(token, RefusedCharacterText(*sink.refused));
    return Grow(static_cast<std::int64_t>(out.size()) + (zeroAllowed ? 0 : 1)) || TooLarge(OffsetOf(token.data()));
  }

  // A channel index: an integer, null (-1) or the name of a curve.
  bool Link(od::value& value, std::int32_t& out) {
    const std::int64_t ordinal = linkOrdinal_++;
    if (QuickInt32(value, out)) return true;
    std::string_view token;
    if (!Token(value, token)) return false;
    if (IsNumberStart(token.front())) return IntegerNumber(token, out);
    if (token.front() == 'n' && StartsWith(token, "null")) {
      out = -1;
      return RestIsSpace(token, 4) || NotJson();
    }
    if (token.front() == '"') return LinkName(token, ordinal, out);
    return Mismatch("an integer, a curve's name or null", token);
  }
  bool LinkName(std::string_view token, std::int64_t ordinal, std::int32_t& out) {
    // The fixed part of a curve record of the MAD file, which a curve that
    // bears the name still has to bring.
    constexpr std::int64_t kCurveRecord = 16;
    const auto [at, end] = StringAt(token.data(), token.data() + token.size());
    const std::int64_t longest = std::max(longestCurveName_, RoomLeft() - kCurveRecord - 1);
    if (end - at > longest) {
      DiscardSink discard;
      const StringScan counted = ScanJsonString(at, end, longest, discard);
      if (counted.fault == StringFault::kTooLong)
        return Fail(token, "no curve is named so: the name is longer than any curve's name can be");
      if (counted.fault != StringFault::kNone) return NotJson();
    }
    std::string& name = links_.Scratch();
    name.clear();
    Latin1Sink sink(name, false);
    const StringScan scan = ScanJsonString(at, end, kAnyLength, sink);
    if (scan.fault != StringFault::kNone || !RestIsSpace(token, OffsetOf(scan.stop) - OffsetOf(token.data())))
      return NotJson();
    if (sink.refused) return Fail(token, RefusedCharacterText(*sink.refused));
    const auto id = links_.Add(ordinal, name, largestFormSize_);
    if (!id) return Fail(token, "the curve names of the channel indices add up to more than a MAD file can hold");
    out = *id;
    return true;
  }

  // ------------------------------------------------------------ lists

  template <typename Element>
  bool List(od::value& value, MadList<Element>& list) {
    od::array array;
    if (const simdjson::error_code error = value.get_array().get(array); error != simdjson::SUCCESS) {
      std::string_view token;
      if (error != simdjson::INCORRECT_TYPE || !Token(value, token)) return NotJson();
      return Mismatch("an array", token);
    }
    // Keyframes and channel indices are read into a list kept from one list
    // to the next and copied into place once, at their number: a list grown
    // element by element would be allocated and copied anew at each
    // doubling, and there are many lists.
    constexpr bool kPlain = std::is_same_v<Element, MadKeyframe> || std::is_same_v<Element, std::int32_t>;
    std::vector<Element>* read = nullptr;
    if constexpr (kPlain) {
      read = &Scratch(Element{});
      read->clear();
    }
    PushIndex(0);
    std::int64_t& index = steps_[static_cast<std::size_t>(depth_ - 1)].index;
    for (auto item : array) {
      od::value element;
      if (std::move(item).get(element) != simdjson::SUCCESS) return NotJson();
      if constexpr (kCut) {
        std::string_view token;
        if (!Token(element, token)) return false;
      }
      Element& added = kPlain ? read->emplace_back() : list.Append({});
      if (!Grow(RecordBytes(added))) return TooLarge(OffsetOf(element.raw_json_token().data()));
      const bool tell = progress_ != nullptr && ++sinceTold_ == kElementsPerProgress;
      if (tell) sinceTold_ = 0;
      const char* at = tell ? element.raw_json_token().data() : nullptr;
      if (!ReadElement(element, added)) return false;
      ++index;
      if (tell) (*progress_)(OffsetOf(at), static_cast<std::uint64_t>(end_ - base_));
    }
    Pop();
    if constexpr (kPlain) {
      if (!read->empty()) {
        list.ResizeForOverwrite(static_cast<std::int32_t>(read->size()));
        std::copy(read->begin(), read->end(), list.Data());
      }
    }
    return true;
  }
  bool ReadElement(od::value& value, std::int32_t& index) { return Link(value, index); }
  template <typename Record>
  bool ReadElement(od::value& value, Record& record) {
    od::object object;
    if (const simdjson::error_code error = value.get_object().get(object); error != simdjson::SUCCESS) {
      std::string_view token;
      if (error != simdjson::INCORRECT_TYPE || !Token(value, token)) return NotJson();
      return Mismatch("an object", token);
    }
    return ReadMembers(object, record);
  }
  std::vector<MadKeyframe>& Scratch(const MadKeyframe&) { return keyframes_; }
  std::vector<std::int32_t>& Scratch(const std::int32_t&) { return indices_; }
  bool ReadElement(od::value&, std::string_view token, std::int32_t& index) { return Link(token, index); }
  template <typename Record>
  bool ReadElement(od::value& value, std::string_view token, Record& record) {
    if (token.front() != '{') return Mismatch("an object", token);
    od::object object;
    if (value.get_object().get(object) != simdjson::SUCCESS) return NotJson();
    return ReadMembers(object, record);
  }

  // ------------------------------------------------------------ records

  // The position in `keys` of the key whose text starts at `raw`, after its
  // quote; keys.size() when reading ends here.
  std::size_t FindKey(const char* raw, std::span<const std::string_view> keys, std::span<const KeyPattern> patterns) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (IsKey(raw, patterns[i])) return i;
    }
    // A key with escapes, or one of no record.
    if (!Usable(raw - 1)) {
      NotJson();
      return keys.size();
    }
    std::size_t longest = 0;
    for (const std::string_view key : keys) longest = std::max(longest, key.size());
    const auto [at, end] = StringAt(raw - 1, end_);
    scratch_.clear();
    Utf8Sink sink(scratch_);
    const StringScan scan = ScanJsonString(at, end, static_cast<std::int64_t>(longest), sink);
    if (scan.fault == StringFault::kTooLong) {
      Fail(OffsetOf(raw - 1), "unknown key of more than " + IntegerText(static_cast<std::int64_t>(longest)) +
                                  " characters (no key of this object is that long)");
      return keys.size();
    }
    if (scan.fault != StringFault::kNone) {
      NotJson();
      return keys.size();
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == scratch_) return i;
    }
    Fail(OffsetOf(raw - 1), "unknown key " + Quoted(scratch_));
    return keys.size();
  }

  template <typename Record>
  bool ReadMembers(od::object& object, Record& record) {
    using Keys = KeysOf<Record>;
    constexpr std::size_t kCount = Keys::kNames.size();
    std::uint32_t given = 0;
    std::size_t next = 0;
    for (auto member : object) {
      od::field field;
      if (std::move(member).get(field) != simdjson::SUCCESS) return NotJson();
      const char* raw = field.key().raw();
      // Keys come in the dump's order most of the time.
      std::size_t i = next;
      if (next >= kCount || !IsKey(raw, Keys::kPatterns[next])) {
        i = FindKey(raw, Keys::kNames, Keys::kPatterns);
        if (i == kCount) return false;
      }
      const std::uint32_t bit = 1u << i;
      if ((given & bit) != 0) return Fail(OffsetOf(raw - 1), "duplicate key " + Quoted(Keys::kNames[i]));
      given |= bit;
      next = i + 1;
      Push(Keys::kNames[i]);
      if (!ReadMember(record, i, field.value())) return false;
      Pop();
    }
    const std::uint32_t missing = ((1u << kCount) - 1) & ~Keys::kOptional & ~given;
    if (missing != 0) {
      const auto i = static_cast<std::size_t>(std::countr_zero(missing));
      return Fail(EndOffset(), "missing key \"" + std::string(Keys::kNames[i]) + "\"");
    }
    return Finish(record, given);
  }

  bool ReadMember(MadDocument& d, std::size_t i, od::value& value) {
    switch (i) {
      case 0:
        return Name(value, d.DocumentName, true);
      case 1:
        return Integer(value, d.Version);
      case 2:
        return Integer(value, d.FramesPerSecond);
      case 3:
        return Integer(value, d.MarkerCount);
      case 4:
        return Integer(value, d.CurveCount);
      case 5:
        return Integer(value, d.JointMapCount);
      case 6:
        return Integer(value, d.IndexCount);
      case 7:
        return List(value, d.Markers);
      default:
        return List(value, d.Curves);
    }
  }
  bool ReadMember(MadMarker& m, std::size_t i, od::value& value) {
    switch (i) {
      case 0:
        return Name(value, m.Name, false);
      case 1:
        return Number(value, m.StartTime);
      case 2:
        return Number(value, m.EndTime);
      case 3:
        return Number(value, m.LoopStartTime);
      case 4:
        return Number(value, m.LoopEndTime);
      default:
        return List(value, m.JointMaps);
    }
  }
  bool ReadMember(MadJointMap& j, std::size_t i, od::value& value) {
    return i == 0 ? Name(value, j.Name, false) : List(value, j.ChannelIndices);
  }
  bool ReadMember(MadCurve& c, std::size_t i, od::value& value) {
    switch (i) {
      case 0:
        if (!Name(value, c.Name, false)) return false;
        longestCurveName_ = std::max(longestCurveName_, static_cast<std::int64_t>(c.Name.size()));
        return true;
      case 1:
        return List(value, c.Keyframes);
      case 2:
        return Integer(value, c.PreInfinity);
      default:
        return Integer(value, c.PostInfinity);
    }
  }
  bool ReadMember(MadKeyframe& k, std::size_t i, od::value& value) {
    // The keyframes are most of a document: two numbers to read, not six.
    static constexpr double MadKeyframe::*kDoubles[] = {&MadKeyframe::Time, &MadKeyframe::Value};
    static constexpr float MadKeyframe::*kFloats[] = {&MadKeyframe::InTangentX, &MadKeyframe::InTangentY,
                                                      &MadKeyframe::OutTangentX, &MadKeyframe::OutTangentY};
    return i < 2 ? Number(value, k.*kDoubles[i]) : Number(value, k.*kFloats[i - 2]);
  }

  bool Finish(MadMarker& marker, std::uint32_t) {
    marker.JointCount = marker.JointMaps.Size();
    return true;
  }
  bool Finish(MadJointMap& jointMap, std::uint32_t) {
    jointMap.IndexCount = jointMap.ChannelIndices.Size();
    return true;
  }
  bool Finish(MadCurve& curve, std::uint32_t) {
    curve.KeyframeCount = curve.Keyframes.Size();
    return true;
  }
  bool Finish(MadKeyframe&, std::uint32_t) { return true; }
  bool Finish(MadDocument& doc, std::uint32_t given) {
    auto isGiven = [&](std::string_view key) {
      for (std::size_t i = 0; i < kDocumentKeys.size(); ++i) {
        if (kDocumentKeys[i] == key) return (given & (1u << i)) != 0;
      }
      return false;
    };
    auto check = [&](const char* countKey, std::int32_t& count, const char* listKey, std::int32_t size) {
      if (!isGiven(countKey)) count = size;
      if (count == size) return true;
      return FailAt(Path() + "." + countKey, EndOffset(),
                    IntegerText(count) + " does not match the " + IntegerText(size) +
                        (size == 1 ? " element of " : " elements of ") + Path() + "." + listKey);
    };
    if (!check("markerCount", doc.MarkerCount, "markers", doc.Markers.Size()) ||
        !check("curveCount", doc.CurveCount, "curves", doc.Curves.Size()))
      return false;
    // The totals the lists hold, for the ones left out. They fit in 32 bits:
    // every joint map and index takes bytes of a file whose size does.
    std::int64_t jointMaps = 0;
    std::int64_t indices = 0;
    for (const MadMarker& marker : doc.Markers) {
      jointMaps += marker.JointCount;
      for (const MadJointMap& jointMap : marker.JointMaps) indices += jointMap.IndexCount;
    }
    if (!isGiven("jointMapCount")) doc.JointMapCount = static_cast<std::int32_t>(jointMaps);
    if (!isGiven("indexCount")) doc.IndexCount = static_cast<std::int32_t>(indices);
    if (auto fault = links_.Resolve(doc)) {
      const std::size_t colon = fault->find(": ");
      return FailAt(fault->substr(0, colon), EndOffset(), fault->substr(colon + 2));
    }
    return true;
  }

  struct Step {
    std::string_view key;  // empty for an element of a list
    std::int64_t index = 0;
  };

  const MadReadProgress* progress_;
  std::int64_t sinceTold_ = 0;  // list elements read since the progress was last told
  MadDocument& doc_;
  std::int64_t largestFormSize_;
  const char* base_;
  const char* end_;
  od::document* json_ = nullptr;
  std::size_t cutAt_ = std::string_view::npos;
  bool stringAtCut_ = false;
  const char* cutOriginal_ = nullptr;
  const char* cutOriginalEnd_ = nullptr;
  BuildOutcome outcome_;
  std::int64_t formSize_ = kFixedFormBytes;
  std::array<Step, 8> steps_{};
  int depth_ = 0;
  std::string scratch_;                 // a short string: a key with escapes, a special value
  std::vector<MadKeyframe> keyframes_;  // of the list being read (lists of them do not nest)
  std::vector<std::int32_t> indices_;
  std::int64_t longestCurveName_ = 0;
  std::int64_t linkOrdinal_ = 0;
  LinkNames links_;
};

}  // namespace

BuildOutcome BuildDocument(JsonParser& parser, std::string_view text, MadDocument& doc, std::int64_t largestFormSize,
                           const CutText* cut, const MadReadProgress* progress) {
  try {
    od::document json;
    const simdjson::error_code error =
        parser.state->parser.iterate(text.data(), text.size(), text.size() + kJsonPadding).get(json);
    if (error == simdjson::MEMALLOC) return {BuildOutcome::Kind::kNoMemory, {}, 0};
    if (error != simdjson::SUCCESS) return {BuildOutcome::Kind::kNotJson, {}, 0};
    if (cut != nullptr) return Builder<true>(doc, largestFormSize, text, cut, nullptr).Run(json);
    BuildOutcome outcome = Builder<false>(doc, largestFormSize, text, nullptr, progress).Run(json);
    if (outcome.kind == BuildOutcome::Kind::kBuilt && progress != nullptr && *progress)
      (*progress)(text.size(), text.size());
    return outcome;
  } catch (const std::bad_alloc&) {
    return {BuildOutcome::Kind::kNoMemory, {}, 0};
  } catch (const std::length_error&) {
    return {BuildOutcome::Kind::kNoMemory, {}, 0};
  }
}

}  // namespace orbel::json
