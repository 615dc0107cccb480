#include "KeyframeText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

#include "JsonText.h"

namespace orbel {

namespace {

using Json = nlohmann::json;

// ---------------------------------------------------------------- writing

std::vector<MadKeyframe> Relative(const std::vector<MadKeyframe>& keys) {
  std::vector<MadKeyframe> relative(keys);
  if (!keys.empty()) {
    const double start = keys.front().Time;
    for (MadKeyframe& key : relative) key.Time -= start;
  }
  return relative;
}

template <typename Number>
void PutNumber(std::string& out, Number value) {
  char text[kLongestJsonNumber];
  out.append(text, PutJsonNumber(text, value));
}

// The table's text of a number: the JSON's, but NaN and the infinities
// without quotes, as spreadsheets write them.
template <typename Number>
void PutTableNumber(std::string& out, Number value) {
  if (std::isnan(value)) {
    out += "NaN";
  } else if (std::isinf(value)) {
    out += value > 0 ? "inf" : "-inf";
  } else {
    PutNumber(out, value);
  }
}

// ---------------------------------------------------------------- numbers

enum class NumberRead { kOk, kNotANumber, kOutOfRange };

// Whether `text` is a decimal number: [+|-] (digits [. [digits]] | . digits)
// [(e|E) [+|-] digits].
bool IsDecimal(std::string_view text) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - from;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == text.size();
}

// Whether the nonzero decimal number `text` is below 1 in magnitude.
bool BelowOne(std::string_view text) {
  if (text.front() == '+' || text.front() == '-') text.remove_prefix(1);
  const std::size_t e = text.find_first_of("eE");
  int64_t exponent = 0;
  if (e != std::string_view::npos) {
    // Held far beyond any float's exponent, where the digit counts added
    // below cannot make it overflow.
    constexpr int64_t kBound = 1'000'000'000'000'000;
    std::string_view digits = text.substr(e + 1);
    const bool negative = digits.front() == '-';
    if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
    for (const char c : digits) exponent = std::min(exponent * 10 + (c - '0'), kBound);
    if (negative) exponent = -exponent;
    text = text.substr(0, e);
  }
  const std::size_t dot = text.find('.');
  const std::string_view integer = text.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  if (const std::size_t i = integer.find_first_not_of('0'); i != std::string_view::npos)
    return static_cast<int64_t>(integer.size() - 1 - i) + exponent < 0;
  const std::size_t j = fraction.find_first_not_of('0');
  return j == std::string_view::npos || exponent - 1 - static_cast<int64_t>(j) < 0;
}

// The float or double nearest to the decimal number `text`, rounded once.
template <typename Float>
NumberRead ReadDecimal(std::string_view text, Float& value) {
  if (!IsDecimal(text)) return NumberRead::kNotANumber;
  if (text.front() == '+') text.remove_prefix(1);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc() && end == text.data() + text.size()) return NumberRead::kOk;
  // from_chars refuses a result that rounds to zero as well as one that
  // rounds to an infinity; the nearest value of the first is the zero of its sign.
  if (error == std::errc::result_out_of_range && BelowOne(text)) {
    value = text.front() == '-' ? -Float(0) : Float(0);
    return NumberRead::kOk;
  }
  return error == std::errc::result_out_of_range ? NumberRead::kOutOfRange : NumberRead::kNotANumber;
}

// The special values, as the JSON's strings or the table's words.
template <typename Float>
bool ReadSpecial(std::string_view text, bool tableWords, Float& value) {
  if (text == "NaN" || (tableWords && text == "nan")) {
    value = std::numeric_limits<Float>::quiet_NaN();
  } else if (text == "Infinity" || (tableWords && text == "inf")) {
    value = std::numeric_limits<Float>::infinity();
  } else if (text == "-Infinity" || (tableWords && text == "-inf")) {
    value = -std::numeric_limits<Float>::infinity();
  } else {
    return false;
  }
  return true;
}

// The six fields of a keyframe, in the order of the JSON and the table.
constexpr std::string_view kFieldKeys[] = {"time", "value", "inTangentX", "inTangentY", "outTangentX", "outTangentY"};
constexpr int kFields = 6;

// Calls `visit` with field `field` (0 to 5) of `key`.
template <typename Visit>
NumberRead WithField(MadKeyframe& key, int field, Visit visit) {
  switch (field) {
    case 0:
      return visit(key.Time);
    case 1:
      return visit(key.Value);
    case 2:
      return visit(key.InTangentX);
    case 3:
      return visit(key.InTangentY);
    case 4:
      return visit(key.OutTangentX);
    default:
      return visit(key.OutTangentY);
  }
}

// Reads field `field` of `key` from the text of a number.
NumberRead ReadField(std::string_view text, bool tableWords, int field, MadKeyframe& key) {
  return WithField(key, field, [&](auto& value) {
    return ReadSpecial(text, tableWords, value) ? NumberRead::kOk : ReadDecimal(text, value);
  });
}

MadKeyframe FlatKeyframe() {
  MadKeyframe key;
  key.InTangentX = 1.0f;
  key.OutTangentX = 1.0f;
  return key;
}

template <typename Integer>
std::string DecimalOf(Integer value) {
  char text[24];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

const std::string kNoKeyframes = "The clipboard holds no keyframes.";
const std::string kTooMany =
    "The clipboard holds more than " + DecimalOf(kMostKeyframesInText) + " keyframes, more than can be pasted at once.";

// ---------------------------------------------------------------- JSON

// Reads the keyframes of the JSON as nlohmann-json parses it, one event at a
// time, so that no tree of the whole text is built.
class JsonKeyframes {
 public:
  JsonKeyframes(std::string_view text, std::vector<MadKeyframe>& keys) : text_(text), keys_(keys) {}

  const std::string& Error() const { return error_; }
  bool FoundList() const { return listDepth_ > 0 || listEnded_; }

  bool null() { return Scalar(); }
  bool boolean(bool) { return Scalar(); }
  // nlohmann-json gives an integer without a minus sign to number_unsigned;
  // only those written with one come here, so 0 was "-0".
  bool number_integer(Json::number_integer_t value) { return Number(value == 0 ? "-0" : DecimalOf(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return Number(DecimalOf(value)); }
  // The double nlohmann-json made is not used: the field's value is read
  // from the text, whose decimal point it has put in the C locale's form.
  bool number_float(Json::number_float_t, const std::string& token) {
    std::string text = token;
    for (char& c : text) {
      if ((c < '0' || c > '9') && c != '-' && c != '+' && c != 'e' && c != 'E') c = '.';
    }
    return Number(text);
  }
  bool string(std::string& text) {
    if (skip_ > 0 || !InKeyframe()) return Scalar();
    if (field_ < 0) return true;
    const NumberRead read = WithField(key_, field_, [&](auto& value) {
      return ReadSpecial(text, false, value) ? NumberRead::kOk : NumberRead::kNotANumber;
    });
    if (read != NumberRead::kOk) return NotANumber();
    given_ |= 1u << field_;
    return true;
  }
  bool binary(Json::binary_t&) { return Scalar(); }

  bool start_object(std::size_t) { return Open(true); }
  bool start_array(std::size_t) { return Open(false); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }

  bool key(std::string& key) {
    if (skip_ > 0) return true;
    if (InKeyframe()) {
      const auto* at = std::find(std::begin(kFieldKeys), std::end(kFieldKeys), key);
      field_ = at == std::end(kFieldKeys) ? -1 : static_cast<int>(at - std::begin(kFieldKeys));
    } else {
      topKey_ = key;
    }
    return true;
  }

  // `position` is that of the byte where the parser stopped, from 1; one
  // past the text at its end.
  bool parse_error(std::size_t position, const std::string&, const Json::exception& error) {
    if (!error_.empty()) return false;
    constexpr int kNumberOverflow = 406;  // a number beyond the largest double
    if (error.id == kNumberOverflow && InKeyframe() && field_ >= 0) return OutOfRange();
    if (position > text_.size()) return Fail("The JSON ends before it is complete.");
    // The parser stops at the end of a number; the message names its start.
    std::size_t at = position - 1;
    if (error.id == kNumberOverflow) {
      const auto inNumber = [](char c) {
        return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
      };
      while (at > 0 && inNumber(text_[at - 1])) --at;
    }
    // Lines and columns as an editor counts them: a character of several
    // bytes is one column.
    const std::string_view before = text_.substr(0, at);
    const std::size_t lineStart = before.find_last_of('\n') + 1;  // 0 when there is none
    const auto line = std::count(before.begin(), before.end(), '\n') + 1;
    const auto column = std::count_if(before.begin() + static_cast<std::ptrdiff_t>(lineStart), before.end(),
                                      [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }) +
                        1;
    return Fail((error.id == kNumberOverflow ? "The JSON has a number out of range at line "
                                             : "The JSON is not valid at line ") +
                DecimalOf(line) + ", column " + DecimalOf(column) + ".");
  }

 private:
  bool InList() const { return listDepth_ > 0 && depth_ == listDepth_; }
  bool InKeyframe() const { return listDepth_ > 0 && depth_ == listDepth_ + 1; }
  bool InTopObject() const { return listDepth_ == 0 && depth_ == 1 && !topArray_; }

  bool Fail(std::string message) {
    error_ = std::move(message);
    return false;
  }
  std::string Where() const { return "Keyframe " + DecimalOf(element_) + " of the JSON"; }
  bool NotANumber() { return Fail(Where() + ": \"" + std::string(kFieldKeys[field_]) + "\" is not a number."); }
  bool OutOfRange() {
    return Fail(Where() + ": \"" + std::string(kFieldKeys[field_]) + "\" is out of the range of " +
                (field_ < 2 ? "a number." : "a tangent."));
  }
  bool NotAKeyframe() { return Fail(Where() + " is not an object with a time and a value."); }

  // A value that is neither an object nor an array, other than a keyframe
  // field's number: in a keyframe field it is one of the wrong kind.
  bool Scalar() {
    if (skip_ > 0) return true;
    if (InList()) {
      ++element_;
      return NotAKeyframe();
    }
    if (InKeyframe()) return field_ < 0 || NotANumber();
    if (InTopObject() && topKey_ == "keyframes") return NoList();
    return true;  // a value of another key of the object
  }

  bool NoList() { return Fail("The JSON's \"keyframes\" is not a list."); }

  bool Number(const std::string& text) {
    if (skip_ > 0) return true;
    if (!InKeyframe()) return Scalar();
    if (field_ < 0) return true;
    switch (ReadField(text, false, field_, key_)) {
      case NumberRead::kOk:
        given_ |= 1u << field_;
        return true;
      case NumberRead::kOutOfRange:
        return OutOfRange();
      default:
        return NotANumber();
    }
  }

  bool Open(bool object) {
    if (skip_ > 0) {
      ++skip_;
      return true;
    }
    if (depth_ == 0) {
      depth_ = 1;
      if (!object) {
        topArray_ = true;
        StartList();
      }
      return true;
    }
    if (InTopObject()) {
      if (topKey_ == "keyframes") {
        if (object) return NoList();
        ++depth_;
        StartList();
      } else {
        skip_ = 1;
      }
      return true;
    }
    if (InList()) {
      ++element_;
      if (!object) return NotAKeyframe();
      ++depth_;
      key_ = FlatKeyframe();
      given_ = 0;
      field_ = -1;
      return true;
    }
    if (InKeyframe()) {
      if (field_ >= 0) return NotANumber();
      skip_ = 1;
      return true;
    }
    skip_ = 1;  // inside the value of another key of the object
    return true;
  }

  void StartList() {
    listDepth_ = depth_;
    listEnded_ = false;
    element_ = 0;
    keys_.clear();
  }

  bool Close() {
    if (skip_ > 0) {
      --skip_;
      return true;
    }
    if (InKeyframe()) {
      if ((given_ & 3u) != 3u) {
        return Fail(Where() + " has no \"" + std::string((given_ & 1u) == 0 ? "time" : "value") + "\".");
      }
      if (keys_.size() >= kMostKeyframesInText) return Fail(kTooMany);
      keys_.push_back(key_);
    } else if (InList()) {
      listDepth_ = 0;
      listEnded_ = true;
    }
    --depth_;
    return true;
  }

  std::string_view text_;
  std::vector<MadKeyframe>& keys_;
  std::string error_;
  int depth_ = 0;            // the objects and arrays open, those skipped left out
  int listDepth_ = 0;        // the depth inside the keyframe list, 0 outside it
  bool listEnded_ = false;   // the keyframe list was read to its end
  bool topArray_ = false;    // the text is the list itself
  int skip_ = 0;             // the objects and arrays open inside a value that is ignored
  std::string topKey_;       // the key of the top object's value being read
  std::size_t element_ = 0;  // the element of the list being read, from 1
  MadKeyframe key_;
  unsigned given_ = 0;  // the fields given so far, one bit each
  int field_ = -1;      // the field the keyframe's value being read goes to, -1 for none
};

// A keyframe of the JSON takes at least 21 bytes ({"time":0,"value":0}), so
// the largest text holds far fewer than kMostKeyframesInText; the reader
// counts them all the same.
KeyframeTextRead ReadJson(std::string_view text) {
  KeyframeTextRead result;
  JsonKeyframes reader(text, result.keys);
  const bool parsed = Json::sax_parse(text.begin(), text.end(), &reader);
  if (!reader.Error().empty() || !parsed) {
    result.error = reader.Error().empty() ? "The JSON could not be read." : reader.Error();
  } else if (!reader.FoundList()) {
    result.error = "The JSON has no \"keyframes\" list.";
  } else if (result.keys.empty()) {
    result.error = kNoKeyframes;
  }
  if (!result.ok()) result.keys.clear();
  return result;
}

// ---------------------------------------------------------------- table

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The fields of a line that is not blank, and whether a comma in them may be
// the decimal separator.
std::vector<std::string_view> Fields(std::string_view line, bool& decimalComma) {
  std::vector<std::string_view> fields;
  const auto split = [&](char separator) {
    std::size_t from = 0;
    while (true) {
      const std::size_t at = line.find(separator, from);
      fields.push_back(Trimmed(line.substr(from, at - from)));
      if (at == std::string_view::npos) break;
      from = at + 1;
    }
  };
  decimalComma = false;
  if (line.find('\t') != std::string_view::npos) {
    split('\t');
    decimalComma = true;
  } else if (line.find(';') != std::string_view::npos) {
    split(';');
    decimalComma = true;
  } else if (line.find(',') != std::string_view::npos) {
    split(',');
  } else {
    std::size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && IsBlank(line[i])) ++i;
      const std::size_t from = i;
      while (i < line.size() && !IsBlank(line[i])) ++i;
      if (i > from) fields.push_back(line.substr(from, i - from));
    }
  }
  while (!fields.empty() && fields.back().empty()) fields.pop_back();
  return fields;
}

// A field for a message: in quotes, cut short when long. The cut falls
// before a character of UTF-8, never inside one, so that the message stays
// UTF-8 when the text is.
std::string Quoted(std::string_view field) {
  constexpr std::size_t kLongest = 32;
  const auto continues = [&](std::size_t i) { return (static_cast<unsigned char>(field[i]) & 0xC0) == 0x80; };
  std::size_t cut = field.size();
  if (cut > kLongest) {
    cut = kLongest;
    // A character takes at most 4 bytes; bytes that are not UTF-8 are cut where they fall.
    while (cut > kLongest - 3 && continues(cut)) --cut;
    if (continues(cut)) cut = kLongest;
  }
  std::string text = "\"" + std::string(field.substr(0, cut));
  if (cut < field.size()) text += "...";
  return text + "\"";
}

// Lines with something on them: a bound on the keyframes of a table, less
// one for a header.
std::size_t LinesWithText(std::string_view text) {
  std::size_t lines = 0;
  bool filled = false;  // the line so far has something on it
  for (const char c : text) {
    if (c == '\n' || c == '\r') {
      lines += filled ? 1 : 0;
      filled = false;
    } else if (!IsBlank(c)) {
      filled = true;
    }
  }
  return lines + (filled ? 1 : 0);
}

KeyframeTextRead ReadTable(std::string_view text) {
  KeyframeTextRead result;
  // Too many refused before any is read: a short line is 4 bytes, so the
  // largest text can hold 16 million.
  if (LinesWithText(text) > kMostKeyframesInText + 1) return {{}, kTooMany};
  std::vector<MadKeyframe>& keys = result.keys;
  bool firstLine = true;  // no line with something on it read yet
  std::size_t lineNumber = 0;
  std::size_t from = 0;
  std::string field;
  while (from < text.size()) {
    std::size_t end = text.find_first_of("\r\n", from);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(from, end - from);
    from = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    ++lineNumber;
    if (Trimmed(line).empty()) continue;
    const bool header = firstLine;
    firstLine = false;

    bool decimalComma = false;
    const std::vector<std::string_view> fields = Fields(line, decimalComma);
    const std::string where = "Line " + DecimalOf(lineNumber);
    MadKeyframe key = FlatKeyframe();
    std::string refusal;
    for (std::size_t i = 0; i < fields.size() && refusal.empty(); ++i) {
      field.assign(fields[i]);
      if (decimalComma && field.find('.') == std::string::npos) std::replace(field.begin(), field.end(), ',', '.');
      // The two numbers of a short line are the time and the value.
      const int slot = std::min(static_cast<int>(i), kFields - 1);
      const std::string which = where + ", field " + DecimalOf(i + 1);
      switch (ReadField(field, true, slot, key)) {
        case NumberRead::kOk:
          break;
        case NumberRead::kOutOfRange:
          refusal =
              which + " is out of the range of " + (slot < 2 ? "a number: " : "a tangent: ") + Quoted(fields[i]) + ".";
          break;
        default:
          refusal = fields[i].empty() ? which + " is empty." : which + " is not a number: " + Quoted(fields[i]) + ".";
          break;
      }
    }
    if (!refusal.empty()) {
      if (header) continue;
      result.error = refusal;
      break;
    }
    if (fields.size() != 2 && fields.size() != 6) {
      result.error = where + " has " + DecimalOf(fields.size()) + (fields.size() == 1 ? " number" : " numbers") +
                     "; a keyframe line has 2 or 6.";
      break;
    }
    if (keys.size() >= kMostKeyframesInText) {
      result.error = kTooMany;
      break;
    }
    keys.push_back(key);
  }
  if (result.ok() && keys.empty()) result.error = kNoKeyframes;
  if (!result.ok()) keys.clear();
  return result;
}

}  // namespace

std::string KeyframesJson(const std::vector<MadKeyframe>& keys, std::string_view curveName, bool rotation) {
  std::string out;
  out.reserve(80 + curveName.size() * kLongestJsonNameByte + keys.size() * 240);
  out += "{\n  \"curve\": ";
  out += JsonStringText(curveName);
  out += ",\n  \"rotation\": ";
  out += rotation ? "true" : "false";
  out += ",\n  \"keyframes\": [";
  bool first = true;
  for (const MadKeyframe& key : Relative(keys)) {
    out += first ? "\n    {" : ",\n    {";
    first = false;
    const auto field = [&](std::string_view name, auto value, bool last) {
      out += "\n      \"";
      out += name;
      out += "\": ";
      PutNumber(out, value);
      if (!last) out += ',';
    };
    field("time", key.Time, false);
    field("value", key.Value, false);
    field("inTangentX", key.InTangentX, false);
    field("inTangentY", key.InTangentY, false);
    field("outTangentX", key.OutTangentX, false);
    field("outTangentY", key.OutTangentY, true);
    out += "\n    }";
  }
  out += first ? "]\n}\n" : "\n  ]\n}\n";
  return out;
}

std::string KeyframesTable(const std::vector<MadKeyframe>& keys) {
  std::string out = "Time\tValue\tIn-Tangent X\tIn-Tangent Y\tOut-Tangent X\tOut-Tangent Y\n";
  out.reserve(out.size() + keys.size() * 120);
  for (const MadKeyframe& key : Relative(keys)) {
    PutTableNumber(out, key.Time);
    out += '\t';
    PutTableNumber(out, key.Value);
    out += '\t';
    PutTableNumber(out, key.InTangentX);
    out += '\t';
    PutTableNumber(out, key.InTangentY);
    out += '\t';
    PutTableNumber(out, key.OutTangentX);
    out += '\t';
    PutTableNumber(out, key.OutTangentY);
    out += '\n';
  }
  return out;
}

KeyframeTextRead ReadKeyframeText(std::string_view text) {
  if (text.size() > kLargestKeyframeText) {
    return {{},
            "The clipboard text is larger than " + DecimalOf(kLargestKeyframeText >> 20) +
                " MB, too large to be read as keyframes."};
  }
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a UTF-8 byte order mark
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start != std::string_view::npos && (text[start] == '{' || text[start] == '[')) return ReadJson(text);
  return ReadTable(text);
}

}  // namespace orbel
