#include "MadJson.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace orbel {

namespace {

// The JSON text of one number; the standard conversions give the shortest
// text that reads back to the same value, whatever the locale.
template <typename Number>
void WriteNumber(std::ostream& out, Number value) {
  if constexpr (std::is_floating_point_v<Number>) {
    if (std::isnan(value)) {
      out << "\"NaN\"";
      return;
    }
    if (std::isinf(value)) {
      out << (value > 0 ? "\"Infinity\"" : "\"-Infinity\"");
      return;
    }
  }
  char text[64];
  auto result = std::to_chars(text, text + sizeof text, value);
  out.write(text, result.ptr - text);
}

void WriteString(std::ostream& out, std::string_view bytes) {
  static const char* hex = "0123456789abcdef";
  std::string text = "\"";
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '"':
        text += "\\\"";
        break;
      case '\\':
        text += "\\\\";
        break;
      case '\b':
        text += "\\b";
        break;
      case '\f':
        text += "\\f";
        break;
      case '\n':
        text += "\\n";
        break;
      case '\r':
        text += "\\r";
        break;
      case '\t':
        text += "\\t";
        break;
      default:
        if (byte < 0x20) {
          text += "\\u00";
          text += hex[byte >> 4];
          text += hex[byte & 15];
        } else if (byte < 0x80) {
          text += c;
        } else {  // Latin-1 byte to its UTF-8 form
          text += static_cast<char>(0xC0 | (byte >> 6));
          text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
  }
  text += '"';
  out << text;
}

// Puts the separators and, when indenting, the line breaks and the indent
// between the values of objects and arrays.
class JsonLayout {
 public:
  JsonLayout(std::ostream& out, std::optional<int> indent) : out_(out), indent_(indent) {}

  std::ostream& Out() { return out_; }

  void Open(char bracket) {
    out_ << bracket;
    ++depth_;
    first_ = true;
  }
  // Before a member or an element of the innermost object or array.
  void Next() {
    if (!first_) out_ << ',';
    first_ = false;
    NewLine();
  }
  void Close(char bracket) {
    --depth_;
    if (!first_) NewLine();  // an empty object or array stays on its line
    first_ = false;
    out_ << bracket;
  }
  void Key(std::string_view key) {
    Next();
    out_ << '"' << key << (indent_ ? "\": " : "\":");
  }

 private:
  void NewLine() {
    if (!indent_) return;
    static constexpr std::string_view kSpaces =
        "                                                                                "
        "                                                                                ";
    out_ << '\n';
    for (std::size_t left = static_cast<std::size_t>(*indent_) * static_cast<std::size_t>(depth_); left > 0;) {
      const std::size_t n = left < kSpaces.size() ? left : kSpaces.size();
      out_.write(kSpaces.data(), static_cast<std::streamsize>(n));
      left -= n;
    }
  }

  std::ostream& out_;
  std::optional<int> indent_;
  int depth_ = 0;
  bool first_ = true;  // nothing written yet inside the innermost object or array
};

// One object: `{` now, `}` when it goes.
class ObjectWriter {
 public:
  explicit ObjectWriter(JsonLayout& layout) : layout_(layout) { layout_.Open('{'); }
  ~ObjectWriter() { layout_.Close('}'); }
  ObjectWriter(const ObjectWriter&) = delete;
  ObjectWriter& operator=(const ObjectWriter&) = delete;

  void Key(std::string_view key) { layout_.Key(key); }
  template <typename T>
  void Number(std::string_view key, T value) {
    layout_.Key(key);
    WriteNumber(layout_.Out(), value);
  }
  void String(std::string_view key, std::string_view value) {
    layout_.Key(key);
    WriteString(layout_.Out(), value);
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

}  // namespace

void WriteDocumentJson(const MadDocument& doc, std::ostream& out, std::optional<int> indent) {
  JsonLayout layout(out, indent);
  {
    ObjectWriter root(layout);
    root.String("name", doc.DocumentName);
    root.Number("version", doc.Version);
    root.Number("framesPerSecond", doc.FramesPerSecond);
    root.Number("markerCount", doc.MarkerCount);
    root.Number("curveCount", doc.CurveCount);
    root.Number("jointMapCount", doc.JointMapCount);
    root.Number("indexCount", doc.IndexCount);
    root.Key("markers");
    WriteArray(layout, doc.Markers, [&](const MadMarker& marker) {
      ObjectWriter m(layout);
      m.String("name", marker.Name);
      m.Number("startTime", marker.StartTime);
      m.Number("endTime", marker.EndTime);
      m.Number("loopStartTime", marker.LoopStartTime);
      m.Number("loopEndTime", marker.LoopEndTime);
      m.Key("jointMaps");
      WriteArray(layout, marker.JointMaps, [&](const MadJointMap& jointMap) {
        ObjectWriter j(layout);
        j.String("name", jointMap.Name);
        j.Key("channelIndices");
        WriteArray(layout, jointMap.ChannelIndices, [&](std::int32_t index) { WriteNumber(out, index); });
      });
    });
    root.Key("curves");
    WriteArray(layout, doc.Curves, [&](const MadCurve& curve) {
      ObjectWriter c(layout);
      c.String("name", curve.Name);
      c.Key("keyframes");
      WriteArray(layout, curve.Keyframes, [&](const MadKeyframe& key) {
        ObjectWriter k(layout);
        k.Number("time", key.Time);
        k.Number("value", key.Value);
        k.Number("inTangentX", key.InTangentX);
        k.Number("inTangentY", key.InTangentY);
        k.Number("outTangentX", key.OutTangentX);
        k.Number("outTangentY", key.OutTangentY);
      });
      c.Number("preInfinity", curve.PreInfinity);
      c.Number("postInfinity", curve.PostInfinity);
    });
  }
  out << '\n';
}

std::string JsonValueText(double value) {
  std::ostringstream text;
  WriteNumber(text, value);
  return text.str();
}

std::string JsonValueText(float value) {
  std::ostringstream text;
  WriteNumber(text, value);
  return text.str();
}

std::string JsonValueText(std::int32_t value) {
  std::ostringstream text;
  WriteNumber(text, value);
  return text.str();
}

std::string JsonStringText(std::string_view bytes) {
  std::ostringstream text;
  WriteString(text, bytes);
  return text.str();
}

}  // namespace orbel
