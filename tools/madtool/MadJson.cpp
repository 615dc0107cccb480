#include "MadJson.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace orbel {

namespace {

// The longest text of one number: a double's shortest form is at most 24
// characters ("-2.2250738585072014e-308"), a quoted special value 11.
constexpr std::size_t kLongestNumber = 32;

// The JSON text of one number at `at`, which has room for kLongestNumber
// characters; returns its end. The standard conversions give the shortest
// text that reads back to the same value, whatever the locale.
template <typename Number>
char* PutNumber(char* at, Number value) {
  if constexpr (std::is_floating_point_v<Number>) {
    auto put = [&](std::string_view text) {
      std::memcpy(at, text.data(), text.size());
      return at + text.size();
    };
    if (std::isnan(value)) return put("\"NaN\"");
    if (std::isinf(value)) return put(value > 0 ? "\"Infinity\"" : "\"-Infinity\"");
    // "-0" would be read as the integer 0 by many JSON readers, losing the sign.
    if (value == 0 && std::signbit(value)) return put("-0.0");
  }
  return std::to_chars(at, at + kLongestNumber, value).ptr;
}

constexpr std::size_t kLongestEscape = 6;  // \u00XX

// The JSON text of one byte of a name (decoded as Latin-1) at `at`; returns its end.
char* PutNameByte(char* at, char c) {
  static const char* hex = "0123456789abcdef";
  const auto byte = static_cast<unsigned char>(c);
  auto put2 = [&](char a, char b) {
    at[0] = a;
    at[1] = b;
    return at + 2;
  };
  switch (byte) {
    case '"': return put2('\\', '"');
    case '\\': return put2('\\', '\\');
    case '\b': return put2('\\', 'b');
    case '\f': return put2('\\', 'f');
    case '\n': return put2('\\', 'n');
    case '\r': return put2('\\', 'r');
    case '\t': return put2('\\', 't');
    default:
      if (byte < 0x20) {
        std::memcpy(at, "\\u00", 4);
        at[4] = hex[byte >> 4];
        at[5] = hex[byte & 15];
        return at + 6;
      }
      if (byte < 0x80) {
        *at = c;
        return at + 1;
      }
      // A Latin-1 byte in its UTF-8 form.
      return put2(static_cast<char>(0xC0 | (byte >> 6)), static_cast<char>(0x80 | (byte & 0x3F)));
  }
}

// The text of the dump, gathered in a large block that goes to the stream
// whenever it is full: one write per block, not one per token.
class JsonText {
 public:
  static constexpr std::size_t kBlock = std::size_t{1} << 20;

  explicit JsonText(std::ostream& out)
      : out_(out), block_(std::make_unique_for_overwrite<char[]>(kBlock)), at_(block_.get()),
        end_(block_.get() + kBlock) {}
  JsonText(const JsonText&) = delete;
  JsonText& operator=(const JsonText&) = delete;
  ~JsonText() { Flush(); }

  // Makes room for `n` (at most kBlock) more characters and returns where they
  // go; Advance then moves past those written.
  char* Room(std::size_t n) {
    if (static_cast<std::size_t>(end_ - at_) < n) Flush();
    return at_;
  }
  void Advance(char* to) { at_ = to; }

  void Put(char c) {
    *Room(1) = c;
    ++at_;
  }
  void Put(std::string_view text) {
    while (!text.empty()) {
      const std::size_t n = std::min(text.size(), kBlock);
      std::memcpy(Room(n), text.data(), n);
      at_ += n;
      text.remove_prefix(n);
    }
  }
  template <typename T>
  void Number(T value) {
    at_ = PutNumber(Room(kLongestNumber), value);
  }
  void String(std::string_view bytes) {
    Put('"');
    while (!bytes.empty()) {
      const std::size_t n = std::min<std::size_t>(bytes.size(), 4096);
      char* to = Room(n * kLongestEscape);
      for (char c : bytes.substr(0, n)) to = PutNameByte(to, c);
      at_ = to;
      bytes.remove_prefix(n);
    }
    Put('"');
  }

  void Flush() {
    if (at_ != block_.get()) out_.write(block_.get(), at_ - block_.get());
    at_ = block_.get();
  }

 private:
  std::ostream& out_;
  std::unique_ptr<char[]> block_;
  char* at_;
  char* end_;
};

// Puts the separators and, when indenting, the line breaks and the indent
// between the values of objects and arrays.
class JsonLayout {
 public:
  JsonLayout(JsonText& text, std::optional<int> indent) : text_(text), indent_(indent ? *indent : -1) {}

  JsonText& Text() { return text_; }

  void Open(char bracket) {
    text_.Put(bracket);
    ++depth_;
    first_ = true;
  }
  // Before a member or an element of the innermost object or array.
  void Next() {
    if (!first_) text_.Put(',');
    first_ = false;
    NewLine();
  }
  void Close(char bracket) {
    --depth_;
    if (!first_) NewLine();  // an empty object or array stays on its line
    first_ = false;
    text_.Put(bracket);
  }
  // `quotedKey` is the key in its quotes, followed by the colon.
  void Key(std::string_view quotedKey) {
    Next();
    text_.Put(quotedKey);
    if (indent_ >= 0) text_.Put(' ');
  }

 private:
  void NewLine() {
    if (indent_ < 0) return;
    const std::size_t n = static_cast<std::size_t>(indent_) * static_cast<std::size_t>(depth_);
    char* to = text_.Room(n + 1);
    *to++ = '\n';
    std::memset(to, ' ', n);
    text_.Advance(to + n);
  }

  JsonText& text_;
  int indent_;  // -1 for none
  int depth_ = 0;
  bool first_ = true;  // nothing written yet inside the innermost object or array
};

// A key as it is written: in quotes, with its colon.
#define ORBEL_JSON_KEY(name) "\"" name "\":"

// One object: `{` now, `}` when it goes.
class ObjectWriter {
 public:
  explicit ObjectWriter(JsonLayout& layout) : layout_(layout) { layout_.Open('{'); }
  ~ObjectWriter() { layout_.Close('}'); }
  ObjectWriter(const ObjectWriter&) = delete;
  ObjectWriter& operator=(const ObjectWriter&) = delete;

  void Key(std::string_view quotedKey) { layout_.Key(quotedKey); }
  template <typename T>
  void Number(std::string_view quotedKey, T value) {
    layout_.Key(quotedKey);
    layout_.Text().Number(value);
  }
  void String(std::string_view quotedKey, std::string_view value) {
    layout_.Key(quotedKey);
    layout_.Text().String(value);
  }

 private:
  JsonLayout& layout_;
};

template <typename T, typename WriteElement>
void WriteArray(JsonLayout& layout, const MadList<T>& list, WriteElement write) {
  layout.Open('[');
  for (const T& element : list) {
    layout.Next();
    write(element);
  }
  layout.Close(']');
}

template <typename Number>
std::string NumberText(Number value) {
  char text[kLongestNumber];
  return std::string(text, PutNumber(text, value));
}

}  // namespace

std::string JsonNumberText(double value) { return NumberText(value); }
std::string JsonNumberText(float value) { return NumberText(value); }
std::string JsonNumberText(std::int32_t value) { return NumberText(value); }

std::string JsonStringText(std::string_view bytes) {
  std::string text(bytes.size() * kLongestEscape + 2, '\0');
  char* to = text.data();
  *to++ = '"';
  for (char c : bytes) to = PutNameByte(to, c);
  *to++ = '"';
  text.resize(static_cast<std::size_t>(to - text.data()));
  return text;
}

void WriteDocumentJson(const MadDocument& doc, std::ostream& out, std::optional<int> indent) {
  JsonText text(out);
  JsonLayout layout(text, indent);
  {
    ObjectWriter root(layout);
    root.String(ORBEL_JSON_KEY("name"), doc.DocumentName);
    root.Number(ORBEL_JSON_KEY("version"), doc.Version);
    root.Number(ORBEL_JSON_KEY("framesPerSecond"), doc.FramesPerSecond);
    root.Number(ORBEL_JSON_KEY("markerCount"), doc.MarkerCount);
    root.Number(ORBEL_JSON_KEY("curveCount"), doc.CurveCount);
    root.Number(ORBEL_JSON_KEY("jointMapCount"), doc.JointMapCount);
    root.Number(ORBEL_JSON_KEY("indexCount"), doc.IndexCount);
    root.Key(ORBEL_JSON_KEY("markers"));
    WriteArray(layout, doc.Markers, [&](const MadMarker& marker) {
      ObjectWriter m(layout);
      m.String(ORBEL_JSON_KEY("name"), marker.Name);
      m.Number(ORBEL_JSON_KEY("startTime"), marker.StartTime);
      m.Number(ORBEL_JSON_KEY("endTime"), marker.EndTime);
      m.Number(ORBEL_JSON_KEY("loopStartTime"), marker.LoopStartTime);
      m.Number(ORBEL_JSON_KEY("loopEndTime"), marker.LoopEndTime);
      m.Key(ORBEL_JSON_KEY("jointMaps"));
      WriteArray(layout, marker.JointMaps, [&](const MadJointMap& jointMap) {
        ObjectWriter j(layout);
        j.String(ORBEL_JSON_KEY("name"), jointMap.Name);
        j.Key(ORBEL_JSON_KEY("channelIndices"));
        WriteArray(layout, jointMap.ChannelIndices, [&](std::int32_t index) { text.Number(index); });
      });
    });
    root.Key(ORBEL_JSON_KEY("curves"));
    WriteArray(layout, doc.Curves, [&](const MadCurve& curve) {
      ObjectWriter c(layout);
      c.String(ORBEL_JSON_KEY("name"), curve.Name);
      c.Key(ORBEL_JSON_KEY("keyframes"));
      WriteArray(layout, curve.Keyframes, [&](const MadKeyframe& key) {
        ObjectWriter k(layout);
        k.Number(ORBEL_JSON_KEY("time"), key.Time);
        k.Number(ORBEL_JSON_KEY("value"), key.Value);
        k.Number(ORBEL_JSON_KEY("inTangentX"), key.InTangentX);
        k.Number(ORBEL_JSON_KEY("inTangentY"), key.InTangentY);
        k.Number(ORBEL_JSON_KEY("outTangentX"), key.OutTangentX);
        k.Number(ORBEL_JSON_KEY("outTangentY"), key.OutTangentY);
      });
      c.Number(ORBEL_JSON_KEY("preInfinity"), curve.PreInfinity);
      c.Number(ORBEL_JSON_KEY("postInfinity"), curve.PostInfinity);
    });
  }
  text.Put('\n');
}

#undef ORBEL_JSON_KEY

}  // namespace orbel
