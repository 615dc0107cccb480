// Reading the JSON that WriteDocumentJson writes back into a document.
//
// nlohmann-json parses; its SAX interface hands each event to DocumentBuilder,
// which knows at every moment which field of which record the next value
// belongs to, checks the value against that field and stores it at once. No
// tree of the whole JSON is built, and a value of the wrong kind stops the
// parse where it stands, so nesting never goes deeper than the document's six
// levels.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "FileSystem.h"
#include "MadJson.h"
#include "ToolSupport.h"

namespace orbel {

namespace {

using Json = nlohmann::json;

// ---------------------------------------------------------------- numbers

// A JSON number's text taken apart: -?int(.frac)?([eE][+-]?exp)?.
class DecimalText {
 public:
  explicit DecimalText(std::string_view text) {
    if (!text.empty() && text.front() == '-') text.remove_prefix(1);
    const std::size_t e = text.find_first_of("eE");
    if (e != std::string_view::npos) {
      exponent_ = ReadExponent(text.substr(e + 1));
      text = text.substr(0, e);
    }
    const std::size_t point = text.find('.');
    integer_ = text.substr(0, point);
    if (point != std::string_view::npos) fraction_ = text.substr(point + 1);
  }

  bool IsZero() const {
    return integer_.find_first_not_of('0') == std::string_view::npos &&
           fraction_.find_first_not_of('0') == std::string_view::npos;
  }
  // The power of ten of the first nonzero digit (0 for 1 up to 9.99..., -1 for
  // 0.1 up to 0.99...). Not for zero.
  std::int64_t LeadingPower() const {
    if (const std::size_t i = integer_.find_first_not_of('0'); i != std::string_view::npos) return IntegerPower(i);
    return FractionPower(fraction_.find_first_not_of('0'));
  }
  // The power of ten of the last nonzero digit: the value is an integer when
  // it is at least 0. Not for zero.
  std::int64_t TrailingPower() const {
    if (const std::size_t j = fraction_.find_last_not_of('0'); j != std::string_view::npos) return FractionPower(j);
    return IntegerPower(integer_.find_last_not_of('0'));
  }

 private:
  // Exponents are kept within ±10^15: far beyond any double, and the digit
  // positions added to them cannot overflow.
  static constexpr std::int64_t kExponentBound = 1'000'000'000'000'000;

  static std::int64_t ReadExponent(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
      negative = text.front() == '-';
      text.remove_prefix(1);
    }
    std::int64_t value = 0;
    for (char c : text) {
      value = value * 10 + (c - '0');
      if (value >= kExponentBound) {
        value = kExponentBound;
        break;
      }
    }
    return negative ? -value : value;
  }
  std::int64_t IntegerPower(std::size_t i) const {
    return static_cast<std::int64_t>(integer_.size() - 1 - i) + exponent_;
  }
  std::int64_t FractionPower(std::size_t j) const { return exponent_ - 1 - static_cast<std::int64_t>(j); }

  std::string_view integer_;
  std::string_view fraction_;
  std::int64_t exponent_ = 0;
};

enum class NumberFault { kNone, kOutOfRange, kNotAnInteger };

// The float or double nearest to the decimal text, rounded once.
template <typename Float>
NumberFault ToFloat(std::string_view text, Float& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc() && end == text.data() + text.size()) return NumberFault::kNone;
  // from_chars refuses a result that rounds to zero as well as one that rounds
  // to an infinity. A number below 1 in size cannot be the second kind: its
  // nearest value is the zero of its sign.
  if (error == std::errc::result_out_of_range && DecimalText(text).LeadingPower() < 0) {
    value = text.front() == '-' ? -Float(0) : Float(0);
    return NumberFault::kNone;
  }
  return NumberFault::kOutOfRange;
}

NumberFault ToInt32(std::int64_t number, std::int32_t& value) {
  if (number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::int32_t>::max())
    return NumberFault::kOutOfRange;
  value = static_cast<std::int32_t>(number);
  return NumberFault::kNone;
}

// An integer field from its text, which may have a fraction or an exponent as
// long as the value is an integer (1.0, 1e2).
NumberFault ToInt32(std::string_view text, std::int32_t& value) {
  const DecimalText decimal(text);
  if (decimal.IsZero()) {
    value = 0;
    return NumberFault::kNone;
  }
  if (decimal.TrailingPower() < 0) return NumberFault::kNotAnInteger;
  if (decimal.LeadingPower() > 9) return NumberFault::kOutOfRange;
  // An integer below 10^10: the nearest double is the integer itself.
  double number = 0;
  std::from_chars(text.data(), text.data() + text.size(), number);
  return ToInt32(static_cast<std::int64_t>(number), value);
}

// The text of a JSON number as written. nlohmann-json hands over its token
// with the decimal point of the current C locale (LC_NUMERIC) in place of
// '.', for its own strtod; here it is turned back.
std::string NumberText(const std::string& token) {
  std::string text = token;
  for (char& c : text) {
    if ((c < '0' || c > '9') && c != '-' && c != '+' && c != 'e' && c != 'E') c = '.';
  }
  return text;
}

template <typename Integer>
std::string IntegerText(Integer value) {
  char text[24];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// ---------------------------------------------------------------- texts

// `text` (UTF-8) as a JSON string for a message, cut short when long.
std::string Quoted(std::string_view text) {
  constexpr std::size_t kLongest = 64;
  bool cut = false;
  if (text.size() > kLongest) {
    std::size_t end = kLongest;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;  // not inside a character
    text = text.substr(0, end);
    cut = true;
  }
  static const char* hex = "0123456789abcdef";
  std::string quoted = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      quoted += "\\u00";
      quoted += hex[byte >> 4];
      quoted += hex[byte & 15];
    } else {
      quoted += c;
    }
  }
  quoted += cut ? "\"..." : "\"";
  return quoted;
}

std::string CodePointName(char32_t c) {
  static const char* hex = "0123456789ABCDEF";
  std::string name = "U+";
  const int digits = c > 0xFFFF ? (c > 0xFFFFF ? 6 : 5) : 4;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) name += hex[(c >> shift) & 15];
  return name;
}

// A name for a message: as dump writes it, cut short when long.
std::string ShownName(std::string_view bytes) {
  constexpr std::size_t kLongest = 64;
  if (bytes.size() <= kLongest) return JsonStringText(bytes);
  return JsonStringText(bytes.substr(0, kLongest)) + "...";
}

// ---------------------------------------------------------------- the shape

// A name: the document's may hold 0 bytes, a record's may not (a 0 byte ends
// a name in the string table).
struct NameSlot {
  std::string* text = nullptr;
  bool zeroAllowed = false;
};

// A channel index: a number, null for -1, or the name of the curve it points
// at.
struct LinkSlot {
  std::int32_t* index = nullptr;
};

// Where a value goes, which also tells what it must be: a name, a number of a
// field's type, an object that is a record, or an array that is a list.
using Slot = std::variant<NameSlot, LinkSlot, std::int32_t*, float*, double*, MadDocument*, MadMarker*, MadJointMap*,
                          MadCurve*, MadKeyframe*, MadList<MadMarker>*, MadList<MadJointMap>*, MadList<std::int32_t>*,
                          MadList<MadCurve>*, MadList<MadKeyframe>*>;

template <typename Record>
struct Field {
  std::string_view key;
  Slot (*slot)(Record&);
  bool optional = false;  // computed from the lists when left out
};

// The keys of each record, in the order the dump writes them.
constexpr Field<MadDocument> kDocumentFields[] = {
    {"name",
     [](MadDocument& d) -> Slot {
       return NameSlot{&d.DocumentName, true};
     }},
    {"version", [](MadDocument& d) -> Slot { return &d.Version; }},
    {"framesPerSecond", [](MadDocument& d) -> Slot { return &d.FramesPerSecond; }},
    {"markerCount", [](MadDocument& d) -> Slot { return &d.MarkerCount; }, true},
    {"curveCount", [](MadDocument& d) -> Slot { return &d.CurveCount; }, true},
    {"jointMapCount", [](MadDocument& d) -> Slot { return &d.JointMapCount; }, true},
    {"indexCount", [](MadDocument& d) -> Slot { return &d.IndexCount; }, true},
    {"markers", [](MadDocument& d) -> Slot { return &d.Markers; }},
    {"curves", [](MadDocument& d) -> Slot { return &d.Curves; }},
};
constexpr Field<MadMarker> kMarkerFields[] = {
    {"name",
     [](MadMarker& m) -> Slot {
       return NameSlot{&m.Name, false};
     }},
    {"startTime", [](MadMarker& m) -> Slot { return &m.StartTime; }},
    {"endTime", [](MadMarker& m) -> Slot { return &m.EndTime; }},
    {"loopStartTime", [](MadMarker& m) -> Slot { return &m.LoopStartTime; }},
    {"loopEndTime", [](MadMarker& m) -> Slot { return &m.LoopEndTime; }},
    {"jointMaps", [](MadMarker& m) -> Slot { return &m.JointMaps; }},
};
constexpr Field<MadJointMap> kJointMapFields[] = {
    {"name",
     [](MadJointMap& j) -> Slot {
       return NameSlot{&j.Name, false};
     }},
    {"channelIndices", [](MadJointMap& j) -> Slot { return &j.ChannelIndices; }},
};
constexpr Field<MadCurve> kCurveFields[] = {
    {"name",
     [](MadCurve& c) -> Slot {
       return NameSlot{&c.Name, false};
     }},
    {"keyframes", [](MadCurve& c) -> Slot { return &c.Keyframes; }},
    {"preInfinity", [](MadCurve& c) -> Slot { return &c.PreInfinity; }},
    {"postInfinity", [](MadCurve& c) -> Slot { return &c.PostInfinity; }},
};
constexpr Field<MadKeyframe> kKeyframeFields[] = {
    {"time", [](MadKeyframe& k) -> Slot { return &k.Time; }},
    {"value", [](MadKeyframe& k) -> Slot { return &k.Value; }},
    {"inTangentX", [](MadKeyframe& k) -> Slot { return &k.InTangentX; }},
    {"inTangentY", [](MadKeyframe& k) -> Slot { return &k.InTangentY; }},
    {"outTangentX", [](MadKeyframe& k) -> Slot { return &k.OutTangentX; }},
    {"outTangentY", [](MadKeyframe& k) -> Slot { return &k.OutTangentY; }},
};

std::span<const Field<MadDocument>> FieldsOf(const MadDocument&) { return kDocumentFields; }
std::span<const Field<MadMarker>> FieldsOf(const MadMarker&) { return kMarkerFields; }
std::span<const Field<MadJointMap>> FieldsOf(const MadJointMap&) { return kJointMapFields; }
std::span<const Field<MadCurve>> FieldsOf(const MadCurve&) { return kCurveFields; }
std::span<const Field<MadKeyframe>> FieldsOf(const MadKeyframe&) { return kKeyframeFields; }

template <typename T>
struct IsList : std::false_type {};
template <typename T>
struct IsList<MadList<T>> : std::true_type {};

// What a slot takes, for messages.
struct ExpectedText {
  const char* operator()(const NameSlot&) const { return "a string"; }
  const char* operator()(const LinkSlot&) const { return "an integer, a curve's name or null"; }
  const char* operator()(std::int32_t*) const { return "an integer"; }
  const char* operator()(float*) const { return "a number"; }
  const char* operator()(double*) const { return "a number"; }
  template <typename T>
  const char* operator()(MadList<T>*) const {
    return "an array";
  }
  template <typename Record>
  const char* operator()(Record*) const {
    return "an object";
  }
};

// The FORM size of a MAD file as ComputeChunkSizes counts it: the "MAD " tag,
// six chunk headers and the VERS and INFO payloads, then the names (each
// record's with its 0 byte) and the records of MARK and CURV.
constexpr std::int64_t kFixedFormBytes = 4 + 6 * 8 + 4 + 20;
constexpr std::int64_t RecordBytes(const MadMarker*) { return 24; }
constexpr std::int64_t RecordBytes(const MadJointMap*) { return 8; }
constexpr std::int64_t RecordBytes(const std::int32_t*) { return 4; }
constexpr std::int64_t RecordBytes(const MadCurve*) { return 16; }
constexpr std::int64_t RecordBytes(const MadKeyframe*) { return 32; }

template <typename T>
inline constexpr bool kIsRecord = std::is_class_v<T> && !IsList<T>::value;

template <typename Float>
std::optional<Float> SpecialValue(std::string_view text) {
  if (text == "Infinity") return std::numeric_limits<Float>::infinity();
  if (text == "-Infinity") return -std::numeric_limits<Float>::infinity();
  if (text == "NaN") return std::numeric_limits<Float>::quiet_NaN();
  return std::nullopt;
}

// A number's text for a message, cut short when long.
std::string Shown(std::string_view number) {
  constexpr std::size_t kLongest = 40;
  return number.size() <= kLongest ? std::string(number) : std::string(number.substr(0, kLongest)) + "...";
}

// "line 1, column 5" with `shift` added to the column.
std::string ShiftedColumn(std::string_view place, std::int64_t shift) {
  constexpr std::string_view kColumn = ", column ";
  const std::size_t at = place.find(kColumn);
  std::int64_t column = 0;
  if (shift == 0 || at == std::string_view::npos) return std::string(place);
  const std::string_view digits = place.substr(at + kColumn.size());
  const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), column);
  if (parsed.ec != std::errc() || parsed.ptr != digits.data() + digits.size()) return std::string(place);
  return std::string(place.substr(0, at + kColumn.size())) + IntegerText(column + shift);
}

// nlohmann-json's message without its "[json.exception.parse_error.101] "
// tag, with the line and column in parentheses: " (line 1, column 5):
// syntax error while parsing ...". The parser did not see the bytes of the
// strings JsonSource read itself: `columnShift` of them are on the line of
// the fault, before it.
std::string SyntaxErrorText(const Json::exception& error, std::int64_t columnShift) {
  constexpr std::size_t kLongest = 200;
  std::string_view text = error.what();
  if (const std::size_t tag = text.find("] "); tag != std::string_view::npos && text.front() == '[')
    text.remove_prefix(tag + 2);
  std::string result;
  constexpr std::string_view kAt = "parse error at ";
  const std::size_t colon = text.find(": ");
  if (text.substr(0, kAt.size()) == kAt && colon != std::string_view::npos) {
    result = " (" + ShiftedColumn(text.substr(kAt.size(), colon - kAt.size()), columnShift) + "): ";
    text.remove_prefix(colon + 2);
  } else {
    result = ": ";
  }
  // The text read last is quoted as it came, which need not be UTF-8: other
  // bytes are shown as \xNN.
  static const char* hex = "0123456789ABCDEF";
  std::size_t shown = 0;
  for (std::size_t i = 0; i < text.size() && shown < kLongest; ++shown) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;  // of the character that starts here; 0 for a byte no character starts with
    if (lead < 0x80) length = 1;
    else if (lead >= 0xC2 && lead < 0xE0) length = 2;
    else if (lead >= 0xE0 && lead < 0xF0) length = 3;
    else if (lead >= 0xF0 && lead < 0xF5) length = 4;
    bool whole = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; whole && k < length; ++k) whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (whole) {
      result.append(text.substr(i, length));
      i += length;
    } else {
      result += "\\x";
      result += hex[lead >> 4];
      result += hex[lead & 15];
      ++i;
    }
    if (shown + 1 == kLongest && i < text.size()) result += "...";
  }
  return result;
}

// The text of a string that JsonSource read: its first MiB in a string that
// keeps its room from one string to the next, the rest in blocks of 64 MiB
// (which the C library maps from the system and gives back when freed), so
// that a long text is never copied while it grows and is copied into place
// a block at a time, each block freed once it is copied.
class StringText {
 public:
  void Clear() {
    head_.clear();
    blocks_.clear();
    lastUsed_ = 0;
  }
  std::size_t Size() const {
    return blocks_.empty() ? head_.size() : head_.size() + (blocks_.size() - 1) * kBlock + lastUsed_;
  }
  void Append(const char* bytes, std::size_t count) {
    while (count > 0) {
      std::size_t taken = 0;
      if (blocks_.empty() && head_.size() < kHead) {
        taken = std::min(count, kHead - head_.size());
        head_.append(bytes, taken);
      } else {
        if (blocks_.empty() || lastUsed_ == kBlock) {
          blocks_.emplace_back(new char[kBlock]);  // not filled: only the bytes written take memory
          lastUsed_ = 0;
        }
        taken = std::min(count, kBlock - lastUsed_);
        std::memcpy(blocks_.back().get() + lastUsed_, bytes, taken);
        lastUsed_ += taken;
      }
      bytes += taken;
      count -= taken;
    }
  }
  void Push(char c) { Append(&c, 1); }
  // The whole text when it is no longer than its first part.
  std::optional<std::string_view> Short() const {
    if (blocks_.empty()) return std::string_view(head_);
    return std::nullopt;
  }
  // Gives the text to `target`, leaving this empty.
  void MoveTo(std::string& target) {
    if (blocks_.empty()) {
      target.assign(head_);
      head_.clear();
      return;
    }
    std::string whole;
    whole.reserve(Size());
    whole += head_;
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
      whole.append(blocks_[b].get(), b + 1 < blocks_.size() ? kBlock : lastUsed_);
      blocks_[b].reset();
    }
    target = std::move(whole);
    Clear();
  }

 private:
  static constexpr std::size_t kHead = std::size_t{1} << 20;
  static constexpr std::size_t kBlock = std::size_t{64} << 20;
  std::string head_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t lastUsed_ = 0;  // bytes of the last block
};

// What JsonSource tells the builder of the strings it reads.
struct StringWatch {
  bool stopped = false;    // a string grew longer than it may be: the input ended there
  bool misplaced = false;  // that string stood where JSON has no value or key
  // A name or a channel index's curve name is read by JsonSource itself,
  // which hands the parser an empty string in its place. Its text, decoded
  // to Latin-1, is here until the builder takes it, with the first character
  // it could not hold (above U+00FF, or U+0000 where a 0 byte may not be).
  bool read = false;
  StringText text;
  std::optional<char32_t> refused;
  // The bytes of the input that the parser did not see, for its positions:
  // in all, and on the line being read.
  std::int64_t skipped = 0;
  std::int64_t skippedOnLine = 0;
};

// What JsonSource is to do with the string that starts now.
struct StringPlan {
  std::int64_t longest = 0;  // its most characters
  bool read = false;         // the source reads it (a name or a curve name)
  bool zeroAllowed = false;  // it may hold U+0000
};

// Builds the document from nlohmann-json's SAX events. Every handler returns
// false, with Error() set, to stop the parse at the first fault.
class DocumentBuilder {
 public:
  DocumentBuilder(MadDocument& doc, std::int64_t largestFormSize, StringWatch& watch)
      : doc_(doc), largestFormSize_(std::min(largestFormSize, kLargestMadFormSize)), watch_(watch) {}

  const std::string& Error() const { return error_; }

  // The most characters the string that starts now may have: a key no more
  // than the longest key of its object, a name no more than the MAD file can
  // still hold, a channel index's curve name no more than a curve's name can
  // have, a number's text no more than "-Infinity"; a string where none may
  // stand, none at all. Asked by JsonSource at each opening quote, when every
  // token before it has been handed over.
  std::int64_t LongestString() const;
  // LongestString, and whether the string is one that JsonSource reads
  // itself: the value of a name or an element of a list of channel indices.
  StringPlan NextString() const;

  bool null() {
    Slot slot;
    if (!Begin(slot)) return false;
    if (auto* link = std::get_if<LinkSlot>(&slot)) {
      *link->index = -1;
      return End();
    }
    return Mismatch(slot, "null");
  }
  bool boolean(bool value) {
    Slot slot;
    return Begin(slot) && Mismatch(slot, value ? "true" : "false");
  }
  // nlohmann-json gives an integer without a minus sign to number_unsigned;
  // only those written with one come here, so 0 was "-0".
  bool number_integer(Json::number_integer_t value) { return Number(value == 0 ? "-0" : IntegerText(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return Number(IntegerText(value)); }
  // The double is not used: the field's value is converted from the text.
  bool number_float(Json::number_float_t, const std::string& token) { return Number(NumberText(token)); }
  bool string(std::string& text);
  bool binary(Json::binary_t&) {  // not made from JSON text
    Slot slot;
    return Begin(slot) && Mismatch(slot, "binary data");
  }
  bool start_object(std::size_t);
  bool key(std::string& key);
  bool end_object();
  bool start_array(std::size_t);
  bool end_array() { return Close(); }
  bool parse_error(std::size_t position, const std::string& token, const Json::exception& error);

 private:
  // An object or array being read.
  struct Frame {
    using Container =
        std::variant<MadDocument*, MadMarker*, MadJointMap*, MadCurve*, MadKeyframe*, MadList<MadMarker>*,
                     MadList<MadJointMap>*, MadList<std::int32_t>*, MadList<MadCurve>*, MadList<MadKeyframe>*>;
    Container container;
    bool array = false;
    bool inValue = false;     // one of its values is being read
    std::string_view key;     // an object's: the key of the value being read or read last
    Slot slot;                // an object's: where the value of `key` goes
    std::uint32_t given = 0;  // an object's: the fields given so far, one bit each
    std::int64_t index = -1;  // an array's: the element being read or read last
  };

  bool Fail(std::string_view path, const std::string& what) {
    error_ = std::string(path) + ": " + what;
    return false;
  }
  bool Mismatch(const Slot& slot, const std::string& found) {
    return Fail(Path(), std::string("expected ") + std::visit(ExpectedText{}, slot) + ", found " + found);
  }

  // The slot of the value that starts now; an array gets a new blank element
  // for it.
  bool Begin(Slot& slot);
  // After a value was stored.
  bool End() {
    if (!stack_.empty()) stack_.back().inValue = false;
    return true;
  }
  bool Number(const std::string& text, bool beyondDouble = false);
  template <typename Container>
  bool Open(Container* container, bool array);
  bool Close() {
    stack_.pop_back();
    return End();
  }
  bool Finish(MadDocument& doc);
  bool ResolveLinks(MadDocument& doc);
  // The fault of a string that JsonSource cut short.
  bool StringTooLong(std::size_t position);
  std::int64_t RoomLeft() const { return std::max<std::int64_t>(0, largestFormSize_ - formSize_); }
  bool Finish(MadMarker& marker) {
    marker.JointCount = marker.JointMaps.Size();
    return true;
  }
  bool Finish(MadJointMap& jointMap) {
    jointMap.IndexCount = jointMap.ChannelIndices.Size();
    return true;
  }
  bool Finish(MadCurve& curve) {
    curve.KeyframeCount = curve.Keyframes.Size();
    return true;
  }
  bool Finish(MadKeyframe&) { return true; }
  // Adds to the FORM size the document's MAD file will have.
  bool Grow(std::int64_t bytes) {
    formSize_ += bytes;
    return formSize_ <= largestFormSize_ || TooLarge();
  }
  bool TooLarge() {
    return Fail(Path(), "the document is too large for a MAD file, whose FORM size can be at most " +
                            IntegerText(largestFormSize_) + " bytes");
  }

  // The JSON path of the value being read, or of the object or array itself
  // between its values.
  std::string Path() const {
    std::string path = "$";
    for (const Frame& frame : stack_) {
      if (!frame.inValue) break;
      if (frame.array) {
        path += '[';
        path += IntegerText(frame.index);
        path += ']';
      } else {
        path += '.';
        path += frame.key;
      }
    }
    return path;
  }

  MadDocument& doc_;
  std::int64_t largestFormSize_;
  StringWatch& watch_;
  std::int64_t formSize_ = kFixedFormBytes;
  std::vector<Frame> stack_;
  std::string error_;
  // Channel indices given as curve names: each such index holds the number
  // of its name in linkNames_ until the curves are known; linkIsName_ has one
  // flag per channel index of the document, in order.
  std::unordered_map<std::string, std::int32_t> linkNames_;
  std::int64_t linkNameBytes_ = 0;
  std::string linkName_;  // the curve name of the channel index being read, when short
  std::vector<bool> linkIsName_;
  std::int64_t longestCurveName_ = 0;
};

// The longest key of a record.
template <typename Record>
std::int64_t LongestKeyOf(const Record& record) {
  std::size_t longest = 0;
  for (const auto& field : FieldsOf(record)) longest = std::max(longest, field.key.size());
  return static_cast<std::int64_t>(longest);
}

std::int64_t DocumentBuilder::LongestString() const {
  constexpr std::int64_t kLongestSpecial = 9;  // "-Infinity"
  // The fixed part of a curve record of the MAD file, which a curve that
  // bears a name still has to bring.
  constexpr std::int64_t kCurveRecord = 16;
  if (stack_.empty()) return 0;  // the document is an object
  const Frame& top = stack_.back();
  if (!top.array && !top.inValue) {
    return std::visit(
        [](auto* record) -> std::int64_t {
          if constexpr (kIsRecord<std::remove_pointer_t<decltype(record)>>) {
            return LongestKeyOf(*record);
          } else {
            return 0;
          }
        },
        top.container);
  }
  if (top.array) {
    // Only a list of channel indices takes strings as its elements.
    return std::holds_alternative<MadList<std::int32_t>*>(top.container)
               ? std::max(longestCurveName_, RoomLeft() - kCurveRecord - 1)
               : 0;
  }
  if (const auto* name = std::get_if<NameSlot>(&top.slot))
    return std::max<std::int64_t>(0, RoomLeft() - (name->zeroAllowed ? 0 : 1));
  if (std::holds_alternative<float*>(top.slot) || std::holds_alternative<double*>(top.slot)) return kLongestSpecial;
  return 0;
}

StringPlan DocumentBuilder::NextString() const {
  StringPlan plan;
  plan.longest = LongestString();
  if (stack_.empty()) return plan;
  const Frame& top = stack_.back();
  if (top.array) {
    plan.read = std::holds_alternative<MadList<std::int32_t>*>(top.container);
  } else if (const auto* name = std::get_if<NameSlot>(&top.slot); name != nullptr && top.inValue) {
    plan.read = true;
    plan.zeroAllowed = name->zeroAllowed;
  }
  return plan;
}

bool DocumentBuilder::StringTooLong(std::size_t position) {
  if (watch_.misplaced)
    return Fail(Path(), "invalid JSON at byte " + IntegerText(position) + ": a string where no value or key may stand");
  if (stack_.empty()) return Mismatch(&doc_, "a string");
  Frame& top = stack_.back();
  if (!top.array && !top.inValue) {
    return Fail(Path(), "unknown key of more than " + IntegerText(LongestString()) +
                            " characters (no key of this object is that long)");
  }
  Slot slot;
  if (!Begin(slot)) return false;
  if (std::holds_alternative<NameSlot>(slot)) return TooLarge();  // what Grow would say once it was read whole
  if (std::holds_alternative<LinkSlot>(slot)) {
    return Fail(Path(), "no curve is named so: the name is longer than any curve's name can be");
  }
  if (std::holds_alternative<float*>(slot) || std::holds_alternative<double*>(slot))
    return Fail(Path(), "expected a number, \"Infinity\", \"-Infinity\" or \"NaN\", found a longer string");
  return Mismatch(slot, "a string");
}

bool DocumentBuilder::Begin(Slot& slot) {
  if (stack_.empty()) {
    slot = &doc_;
    return true;
  }
  Frame& top = stack_.back();
  top.inValue = true;
  if (!top.array) {
    slot = top.slot;
    return true;
  }
  ++top.index;
  return std::visit(
      [&](auto* container) {
        using Container = std::remove_pointer_t<decltype(container)>;
        if constexpr (std::is_same_v<Container, MadList<std::int32_t>>) {
          auto& element = container->Append({});
          slot = LinkSlot{&element};
          linkIsName_.push_back(false);
          return Grow(RecordBytes(&element));
        } else if constexpr (IsList<Container>::value) {
          auto& element = container->Append({});
          slot = &element;
          return Grow(RecordBytes(&element));
        } else {
          return false;  // an array frame holds a list
        }
      },
      top.container);
}

bool DocumentBuilder::Number(const std::string& text, bool beyondDouble) {
  Slot slot;
  if (!Begin(slot)) return false;
  NumberFault fault = NumberFault::kOutOfRange;
  const char* range = nullptr;
  std::int32_t* integer = nullptr;
  if (auto* field = std::get_if<std::int32_t*>(&slot)) integer = *field;
  if (auto* link = std::get_if<LinkSlot>(&slot)) integer = link->index;
  if (integer != nullptr) {
    if (!beyondDouble) fault = ToInt32(text, *integer);
    range = "a signed 32-bit integer";
  } else if (auto* single = std::get_if<float*>(&slot)) {
    if (!beyondDouble) fault = ToFloat(text, **single);
    range = "a 32-bit float";
  } else if (auto* dbl = std::get_if<double*>(&slot)) {
    if (!beyondDouble) fault = ToFloat(text, **dbl);
    range = "a 64-bit double";
  } else {
    return Mismatch(slot, "a number");
  }
  switch (fault) {
    case NumberFault::kNone:
      return End();
    case NumberFault::kNotAnInteger:
      return Fail(Path(), "expected an integer, found " + Shown(text));
    case NumberFault::kOutOfRange:
      break;
  }
  return Fail(Path(), Shown(text) + " is out of range of " + range);
}

bool DocumentBuilder::string(std::string& text) {
  if (watch_.stopped) return StringTooLong(0);
  Slot slot;
  if (!Begin(slot)) return false;
  const auto* name = std::get_if<NameSlot>(&slot);
  const auto* link = std::get_if<LinkSlot>(&slot);
  if (name != nullptr || link != nullptr) {
    // JsonSource read this string itself (NextString said so); the parser
    // handed over an empty string in its place.
    if (!watch_.read) return Fail(Path(), "the string was not read whole");
    watch_.read = false;
    if (const auto refused = watch_.refused) {
      if (*refused == 0)
        return Fail(Path(), "U+0000 cannot be part of this name (a 0 byte ends a name in the string table)");
      return Fail(Path(), "the character " + CodePointName(*refused) + " is outside Latin-1 (U+0000 to U+00FF)");
    }
  }
  if (name != nullptr) {
    watch_.text.MoveTo(*name->text);
    if (std::holds_alternative<MadCurve*>(stack_.back().container))
      longestCurveName_ = std::max(longestCurveName_, static_cast<std::int64_t>(name->text->size()));
    // A record's name takes its 0 byte in the string table too.
    return Grow(static_cast<std::int64_t>(name->text->size()) + (name->zeroAllowed ? 0 : 1)) && End();
  }
  if (link != nullptr) {
    // A short name is looked up from a string kept for it, which is copied
    // only when the name is new.
    const auto id = static_cast<std::int32_t>(linkNames_.size());
    const bool isShort = watch_.text.Short().has_value();
    std::string longName;
    if (isShort) {
      linkName_.assign(*watch_.text.Short());
    } else {
      watch_.text.MoveTo(longName);
    }
    const auto [entry, added] =
        isShort ? linkNames_.try_emplace(linkName_, id) : linkNames_.try_emplace(std::move(longName), id);
    if (added) {
      // Every name must be a curve's, and all of them fit in the string table.
      linkNameBytes_ += static_cast<std::int64_t>(entry->first.size()) + 1;
      if (linkNameBytes_ > largestFormSize_)
        return Fail(Path(), "the curve names of the channel indices add up to more than a MAD file can hold");
    }
    *link->index = entry->second;
    linkIsName_.back() = true;
    return End();
  }
  auto special = [&](auto* target) {
    const auto value = SpecialValue<std::remove_pointer_t<decltype(target)>>(text);
    if (!value) {
      return Fail(Path(),
                  "expected a number, \"Infinity\", \"-Infinity\" or \"NaN\", found the string " + Quoted(text));
    }
    *target = *value;
    return End();
  };
  if (auto* single = std::get_if<float*>(&slot)) return special(*single);
  if (auto* dbl = std::get_if<double*>(&slot)) return special(*dbl);
  return Mismatch(slot, "a string");
}

template <typename Container>
bool DocumentBuilder::Open(Container* container, bool array) {
  Frame frame;
  frame.container = container;
  frame.array = array;
  stack_.push_back(frame);
  return true;
}

bool DocumentBuilder::start_object(std::size_t) {
  Slot slot;
  if (!Begin(slot)) return false;
  return std::visit(
      [&](auto target) {
        using Target = std::remove_pointer_t<decltype(target)>;
        if constexpr (std::is_pointer_v<decltype(target)> && kIsRecord<Target>) {
          return Open(target, false);
        } else {
          return Mismatch(slot, "an object");
        }
      },
      slot);
}

bool DocumentBuilder::start_array(std::size_t) {
  Slot slot;
  if (!Begin(slot)) return false;
  return std::visit(
      [&](auto target) {
        using Target = std::remove_pointer_t<decltype(target)>;
        if constexpr (std::is_pointer_v<decltype(target)> && IsList<Target>::value) {
          return Open(target, true);
        } else {
          return Mismatch(slot, "an array");
        }
      },
      slot);
}

bool DocumentBuilder::key(std::string& key) {
  if (watch_.stopped) return StringTooLong(0);
  Frame& top = stack_.back();
  return std::visit(
      [&](auto* record) {
        if constexpr (kIsRecord<std::remove_pointer_t<decltype(record)>>) {
          const auto fields = FieldsOf(*record);
          for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].key != key) continue;
            const std::uint32_t bit = 1u << i;
            if ((top.given & bit) != 0) return Fail(Path(), "duplicate key " + Quoted(key));
            top.given |= bit;
            top.key = fields[i].key;
            top.slot = fields[i].slot(*record);
            top.inValue = true;  // a fault from here on is in this key's value
            return true;
          }
          return Fail(Path(), "unknown key " + Quoted(key));
        } else {
          return false;  // keys come in objects only
        }
      },
      top.container);
}

bool DocumentBuilder::end_object() {
  const Frame& top = stack_.back();
  const bool complete = std::visit(
      [&](auto* record) {
        if constexpr (kIsRecord<std::remove_pointer_t<decltype(record)>>) {
          const auto fields = FieldsOf(*record);
          for (std::size_t i = 0; i < fields.size(); ++i) {
            if ((top.given & (1u << i)) == 0 && !fields[i].optional)
              return Fail(Path(), "missing key \"" + std::string(fields[i].key) + "\"");
          }
          return Finish(*record);
        } else {
          return false;  // an object frame holds a record
        }
      },
      top.container);
  return complete && Close();
}

bool DocumentBuilder::Finish(MadDocument& doc) {
  const std::uint32_t given = stack_.back().given;
  auto isGiven = [&](std::string_view key) {
    for (std::size_t i = 0; i < std::size(kDocumentFields); ++i) {
      if (kDocumentFields[i].key == key) return (given & (1u << i)) != 0;
    }
    return false;
  };
  auto check = [&](const char* countKey, std::int32_t& count, const char* listKey, std::int32_t size) {
    if (!isGiven(countKey)) count = size;
    if (count == size) return true;
    return Fail(Path() + "." + countKey, IntegerText(count) + " does not match the " + IntegerText(size) +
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
  return ResolveLinks(doc);
}

bool DocumentBuilder::ResolveLinks(MadDocument& doc) {
  if (linkNames_.empty()) return true;
  constexpr std::int32_t kNoCurve = -1;
  constexpr std::int32_t kSeveralCurves = -2;
  std::unordered_map<std::string_view, std::int32_t> positions;
  positions.reserve(static_cast<std::size_t>(doc.Curves.Size()));
  for (std::int32_t c = 0; c < doc.Curves.Size(); ++c) {
    const auto [entry, added] = positions.try_emplace(doc.Curves(c + 1).Name, c);
    if (!added) entry->second = kSeveralCurves;
  }
  std::vector<std::int32_t> resolved(linkNames_.size());
  std::vector<const std::string*> names(linkNames_.size());
  for (const auto& [name, id] : linkNames_) {
    const auto found = positions.find(name);
    resolved[static_cast<std::size_t>(id)] = found == positions.end() ? kNoCurve : found->second;
    names[static_cast<std::size_t>(id)] = &name;
  }
  std::size_t n = 0;
  for (std::int32_t m = 1; m <= doc.Markers.Size(); ++m) {
    MadMarker& marker = doc.Markers(m);
    for (std::int32_t j = 1; j <= marker.JointMaps.Size(); ++j) {
      MadJointMap& jointMap = marker.JointMaps(j);
      for (std::int32_t k = 1; k <= jointMap.ChannelIndices.Size(); ++k) {
        if (!linkIsName_[n++]) continue;
        std::int32_t& index = jointMap.ChannelIndices(k);
        const std::size_t id = static_cast<std::size_t>(index);
        if (resolved[id] >= 0) {
          index = resolved[id];
          continue;
        }
        const std::string path = "$.markers[" + IntegerText(m - 1) + "].jointMaps[" + IntegerText(j - 1) +
                                 "].channelIndices[" + IntegerText(k - 1) + "]";
        if (resolved[id] == kNoCurve) return Fail(path, "no curve is named " + ShownName(*names[id]));
        std::string which;
        for (std::int32_t c = 0; c < doc.Curves.Size(); ++c) {
          if (doc.Curves(c + 1).Name != *names[id]) continue;
          which += which.empty() ? "" : ", ";
          which += "$.curves[" + IntegerText(c) + "]";
        }
        return Fail(path, ShownName(*names[id]) + " names more than one curve: " + which);
      }
    }
  }
  return true;
}

bool DocumentBuilder::parse_error(std::size_t position, const std::string& token, const Json::exception& error) {
  // The parser counts only the bytes it saw.
  position += static_cast<std::size_t>(watch_.skipped);
  if (watch_.stopped) return StringTooLong(position);
  // 406 is a number beyond the range of a double, which no field takes.
  if (error.id == 406) {
    if (Number(NumberText(token), true)) Fail(Path(), "the number " + Shown(token) + " cannot be read");
    return false;
  }
  Fail(Path(), "invalid JSON at byte " + IntegerText(position) + SyntaxErrorText(error, watch_.skippedOnLine));
  return false;
}

// The bytes of the JSON as nlohmann-json reads them, one at a time, from a
// text in memory or from a file. It follows the strings of the text as they
// go by, and at each opening quote asks the builder what that string may be
// (StringPlan):
//
// - A name, or a channel index's curve name, it reads itself: it decodes
//   the string to Latin-1 as the parser would decode it to UTF-8, refusing
//   what the parser refuses, into StringWatch::text, and hands the parser an
//   empty string in its place. The parser's lexer would hold such a string
//   twice while it reads it (the bytes as read for its messages and the
//   decoded text, each grown by doubling); this way a name of N bytes is
//   held once. Where the string is not sound JSON, the parser is handed its
//   first bytes and the character at fault and then the end of the input,
//   so that it finds the fault and describes it as it would have; the bytes
//   left out are added back to the positions it reports.
// - Any other string goes to the parser; where it would grow longer than it
//   may, the source puts a closing quote in place of the rest and then ends,
//   so that the parser hands the builder a string no longer than allowed
//   (which the builder refuses, seeing StringWatch::stopped). The string is
//   closed between two whole characters, so the parser finds nothing wrong
//   with what it has: a fault of the parser would quote the whole string in
//   its message.
class JsonSource {
 public:
  JsonSource(std::string_view text, StringWatch& watch)
      : at_(text.data()), end_(text.data() + text.size()), watch_(watch) {}
  JsonSource(std::FILE* file, StringWatch& watch) : file_(file), watch_(watch) {}
  JsonSource(const JsonSource&) = delete;
  JsonSource& operator=(const JsonSource&) = delete;

  void Watch(const DocumentBuilder& builder) { builder_ = &builder; }

  bool AtEnd() {
    if (handedAt_ < handed_.size()) return false;
    if (endAfterHanded_ || watch_.stopped || (at_ == end_ && !Fill())) return true;
    if (state_ == State::kString && StartsCharacter(static_cast<unsigned char>(*at_)) && length_ >= limit_) {
      Hand("\"", true);
      state_ = State::kOutside;
      watch_.stopped = true;
    }
    return false;
  }
  char Peek() const { return handedAt_ < handed_.size() ? handed_[handedAt_] : *at_; }
  void Advance() {
    if (handedAt_ < handed_.size()) {
      Delivered(handed_[handedAt_++]);
      return;
    }
    Delivered(*at_);
    Follow(static_cast<unsigned char>(*at_++));
  }

  // An input iterator over the source, for nlohmann-json's iterator input.
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    Iterator() = default;
    explicit Iterator(JsonSource& source) : source_(&source) {}
    char operator*() const { return source_->Peek(); }
    Iterator& operator++() {
      source_->Advance();
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    // Only the end is compared with: an iterator is at the end when its
    // source is.
    bool operator==(const Iterator& other) const { return AtEnd() == other.AtEnd(); }

   private:
    bool AtEnd() const { return source_ == nullptr || source_->AtEnd(); }
    JsonSource* source_ = nullptr;
  };

 private:
  bool Fill() {
    if (file_ == nullptr) return false;
    const std::size_t got = std::fread(buffer_, 1, sizeof buffer_, file_);
    at_ = buffer_;
    end_ = buffer_ + got;
    return got > 0;
  }

  // A byte the parser gets: after a line break its column counts from 0.
  void Delivered(char c) {
    if (c == '\n') watch_.skippedOnLine = 0;
  }

  // The parser gets `bytes` next (and then, if `thenEnd`, the end of the
  // input) instead of what follows in the input.
  void Hand(std::string_view bytes, bool thenEnd) {
    handed_.assign(bytes);
    handedAt_ = 0;
    endAfterHanded_ = thenEnd;
  }

  // Whether byte `c` inside a string starts a character: not the closing
  // quote, not a UTF-8 continuation byte, not the escape of the second half
  // of a surrogate pair.
  bool StartsCharacter(unsigned char c) const {
    return c != '"' && (c & 0xC0) != 0x80 && !(c == '\\' && highSurrogate_);
  }

  // Keeps track of the strings the parser reads: where one starts, how many
  // characters it has so far (an escape is one, a UTF-8 sequence is one, a
  // surrogate pair is one).
  void Follow(unsigned char c) {
    switch (state_) {
      case State::kOutside:
        if (c == '"') {
          Open();
        } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
          previous_ = c;
        }
        return;
      case State::kString:
        if (c == '"') {
          state_ = State::kOutside;
          previous_ = c;
          return;
        }
        if (StartsCharacter(c)) {
          ++length_;
          if (c != '\\') highSurrogate_ = false;
        }
        if (c == '\\') state_ = State::kEscape;
        return;
      case State::kEscape:
        if (c == 'u') {
          state_ = State::kHexDigits;
          hexDigitsLeft_ = 4;
          hex_ = 0;
        } else {
          state_ = State::kString;
          highSurrogate_ = false;
        }
        return;
      case State::kHexDigits: {
        const unsigned digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        hex_ = hex_ * 16 + (digit & 15);
        if (--hexDigitsLeft_ > 0) return;
        state_ = State::kString;
        // The first half of a pair waits for its second; the second ends it.
        highSurrogate_ = !highSurrogate_ && hex_ >= 0xD800 && hex_ <= 0xDBFF;
        return;
      }
    }
  }
  void Open() {
    state_ = State::kString;
    length_ = 0;
    highSurrogate_ = false;
    // In JSON a string follows one of these, or starts the text; anything
    // else is a syntax error that the parser reports once it has the string,
    // which is then held no longer than a message needs.
    constexpr std::int64_t kLongestMisplaced = 4096;
    const bool placed = previous_ == 0 || previous_ == '{' || previous_ == '[' || previous_ == ',' || previous_ == ':';
    watch_.misplaced = !placed;
    const StringPlan plan = placed && builder_ != nullptr ? builder_->NextString() : StringPlan{kLongestMisplaced};
    limit_ = plan.longest;
    if (plan.read) ReadString(plan);
  }

  // ---------------------------------------------------- strings read here

  enum class Read { kWhole, kTooLong, kFault };

  // The next byte of the input, or -1 at its end.
  int PeekByte() {
    if (at_ == end_ && !Fill()) return -1;
    return static_cast<unsigned char>(*at_);
  }
  // Takes the next byte (which PeekByte has shown), keeping it with the
  // bytes of the character being read.
  int TakeByte() {
    const int c = PeekByte();
    if (c < 0) return c;
    ++at_;
    ++taken_;
    character_ += static_cast<char>(c);
    return c;
  }
  // Whether the string ends before byte `c`, as the parser would be made
  // to end it by the limit: `c` starts a character beyond the `count`
  // characters the string may have.
  bool Stops(int c, std::int64_t count) const { return c >= 0 && c != '"' && (c & 0xC0) != 0x80 && count >= limit_; }

  // Reads the string whose opening quote the parser has just read, up to
  // and with its closing quote, and lines up what the parser gets instead.
  void ReadString(const StringPlan& plan) {
    watch_.text.Clear();
    watch_.refused.reset();
    prefix_.clear();
    taken_ = 0;
    const Read outcome = ReadCharacters(plan);
    state_ = State::kOutside;
    previous_ = '"';
    switch (outcome) {
      case Read::kWhole:
        watch_.read = true;
        Hand("\"", false);
        break;
      case Read::kTooLong:
        watch_.stopped = true;
        Hand("\"", true);
        return;
      case Read::kFault:
        // The first characters and the one at fault: the parser stops there
        // and quotes what it has, and its message shows no more of a string
        // than the first of these.
        prefix_ += character_;
        Hand(prefix_, true);
        break;
    }
    watch_.skipped += taken_ - static_cast<std::int64_t>(handed_.size());
    watch_.skippedOnLine += taken_ - static_cast<std::int64_t>(handed_.size());
  }

  Read ReadCharacters(const StringPlan& plan) {
    // The raw bytes of the string's first characters are kept for a message.
    constexpr std::size_t kPrefix = 1024;
    std::int64_t count = 0;  // characters so far
    for (;;) {
      if (at_ == end_ && !Fill()) {
        character_.clear();
        return Read::kFault;  // no closing quote
      }
      // A run of characters that stand for themselves: U+0020 to U+007F
      // but the quote and the backslash.
      const std::int64_t room = std::max<std::int64_t>(0, limit_ - count);
      const char* runEnd = room < end_ - at_ ? at_ + room : end_;
      const char* run = at_;
      while (run < runEnd) {
        const auto c = static_cast<unsigned char>(*run);
        if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
        ++run;
      }
      if (run > at_) {
        const auto length = static_cast<std::size_t>(run - at_);
        if (!watch_.refused) watch_.text.Append(at_, length);
        if (prefix_.size() < kPrefix) prefix_.append(at_, std::min(length, kPrefix - prefix_.size()));
        count += static_cast<std::int64_t>(length);
        taken_ += static_cast<std::int64_t>(length);
        at_ = run;
        continue;
      }
      const int c = static_cast<unsigned char>(*at_);
      if (c == '"') {
        ++at_;
        ++taken_;
        return Read::kWhole;
      }
      if (Stops(c, count)) return Read::kTooLong;
      ++count;
      character_.clear();
      char32_t code = 0;
      const Read read = ReadCharacter(code, count);
      if (read != Read::kWhole) return read;
      if (code > 0xFF || (code == 0 && !plan.zeroAllowed)) {
        if (!watch_.refused) watch_.refused = code;
      } else if (!watch_.refused) {
        watch_.text.Push(static_cast<char>(static_cast<unsigned char>(code)));
      }
      if (prefix_.size() < kPrefix) prefix_ += character_;
    }
  }

  // One character that does not stand for itself: an escape, or UTF-8 of
  // more than one byte, taken as nlohmann-json's lexer takes it; `count`
  // characters with this one.
  Read ReadCharacter(char32_t& code, std::int64_t count) {
    const int lead = TakeByte();
    if (lead == '\\') return ReadEscape(code, count);
    if (lead < 0x20) return Read::kFault;  // a control character, which must be escaped
    // The bytes that may follow the lead byte: well-formed UTF-8, without
    // surrogates, up to U+10FFFF.
    int more = 0;
    int low = 0x80;
    int high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return Read::kFault;  // 0x80 to 0xC1, 0xF5 to 0xFF
    }
    code = static_cast<char32_t>(lead & (0x3F >> more));
    for (int k = 0; k < more; ++k) {
      const int c = PeekByte();
      if (c < low || c > high) {
        if (Stops(c, count)) return Read::kTooLong;
        TakeByte();
        return Read::kFault;
      }
      TakeByte();
      code = (code << 6) | static_cast<char32_t>(c & 0x3F);
      low = 0x80;
      high = 0xBF;
    }
    return Read::kWhole;
  }

  Read ReadEscape(char32_t& code, std::int64_t count) {
    switch (TakeByte()) {
      case '"':
        code = '"';
        return Read::kWhole;
      case '\\':
        code = '\\';
        return Read::kWhole;
      case '/':
        code = '/';
        return Read::kWhole;
      case 'b':
        code = '\b';
        return Read::kWhole;
      case 'f':
        code = '\f';
        return Read::kWhole;
      case 'n':
        code = '\n';
        return Read::kWhole;
      case 'r':
        code = '\r';
        return Read::kWhole;
      case 't':
        code = '\t';
        return Read::kWhole;
      case 'u':
        break;
      default:
        return Read::kFault;
    }
    const int first = HexDigits();
    if (first < 0 || (first >= 0xDC00 && first <= 0xDFFF)) return Read::kFault;
    if (first < 0xD800 || first > 0xDBFF) {
      code = static_cast<char32_t>(first);
      return Read::kWhole;
    }
    // The first half of a surrogate pair: the second must follow.
    const int next = PeekByte();
    if (next != '\\') {
      if (Stops(next, count)) return Read::kTooLong;
      TakeByte();
      return Read::kFault;
    }
    TakeByte();
    if (TakeByte() != 'u') return Read::kFault;
    const int second = HexDigits();
    if (second < 0xDC00 || second > 0xDFFF) return Read::kFault;
    code = static_cast<char32_t>(0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
    return Read::kWhole;
  }

  // The four hex digits after \u, or -1.
  int HexDigits() {
    int value = 0;
    for (int k = 0; k < 4; ++k) {
      const int c = TakeByte();
      int digit = 0;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else {
        return -1;
      }
      value = value * 16 + digit;
    }
    return value;
  }

  enum class State { kOutside, kString, kEscape, kHexDigits };

  const char* at_ = nullptr;
  const char* end_ = nullptr;
  std::FILE* file_ = nullptr;
  StringWatch& watch_;
  const DocumentBuilder* builder_ = nullptr;
  State state_ = State::kOutside;
  std::string handed_;           // what the parser gets before the rest of the input
  std::size_t handedAt_ = 0;     // of handed_, the next byte
  bool endAfterHanded_ = false;  // the input ends after handed_
  unsigned char previous_ = 0;   // the last byte outside strings that is not white space
  bool highSurrogate_ = false;   // the last character was the first half of a surrogate pair
  int hexDigitsLeft_ = 0;
  unsigned hex_ = 0;
  std::int64_t length_ = 0;
  std::int64_t limit_ = 0;
  // Of the string being read here: the bytes taken from the input, the raw
  // bytes of its first characters and of the character being read.
  std::int64_t taken_ = 0;
  std::string prefix_;
  std::string character_;
  char buffer_[1 << 16];
};

// Parses the source into `doc`. Returns the fault, if any.
std::optional<std::string> ParseJson(JsonSource& source, StringWatch& watch, MadDocument& doc,
                                     std::int64_t largestFormSize) {
  DocumentBuilder builder(doc, largestFormSize, watch);
  source.Watch(builder);
  try {
    if (Json::sax_parse(JsonSource::Iterator(source), JsonSource::Iterator(), &builder)) return std::nullopt;
  } catch (const std::bad_alloc&) {
    return "$: there is not enough memory for the document";
  } catch (const std::length_error&) {
    return "$: there is not enough memory for the document";
  }
  return builder.Error();
}

}  // namespace

MadStatus ReadDocumentJson(std::string_view json, MadDocument& doc, std::int64_t largestFormSize) {
  MadDocument fresh;
  fresh.FileName = doc.FileName;
  StringWatch watch;
  auto source = std::make_unique<JsonSource>(json, watch);
  if (auto fault = ParseJson(*source, watch, fresh, largestFormSize)) return MadStatus::Failure(std::move(*fault));
  doc = std::move(fresh);
  return MadStatus::Success();
}

MadStatus ReadDocumentJsonFile(const std::string& path, MadDocument& doc, std::int64_t largestFormSize) {
  std::uint64_t size = 0;
  std::string reason;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(tool::OpenInput(path, size, reason), &std::fclose);
  if (!file) return MadStatus::Failure(reason);
  MadDocument fresh;
  fresh.FileName = doc.FileName;
  errno = 0;
  StringWatch watch;
  auto source = std::make_unique<JsonSource>(file.get(), watch);
  std::optional<std::string> fault = ParseJson(*source, watch, fresh, largestFormSize);
  // A read error looks like the end of the input to the parser.
  if (std::ferror(file.get())) {
    const int code = errno != 0 ? errno : EIO;
    return MadStatus::Failure("Cannot read " + tool::InputName(path) + ": " +
                              DescribeFileError(std::error_code(code, std::generic_category())) + ".");
  }
  if (fault) return MadStatus::Failure(path + ": " + *fault);
  doc = std::move(fresh);
  return MadStatus::Success();
}

}  // namespace orbel
