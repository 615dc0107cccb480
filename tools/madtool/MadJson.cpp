#include "MadJson.h"

#include <charconv>
#include <cmath>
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
      case '"': text += "\\\""; break;
      case '\\': text += "\\\\"; break;
      case '\b': text += "\\b"; break;
      case '\f': text += "\\f"; break;
      case '\n': text += "\\n"; break;
      case '\r': text += "\\r"; break;
      case '\t': text += "\\t"; break;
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

// Writes `"key":` with the separator that comes before it.
class ObjectWriter {
 public:
  explicit ObjectWriter(std::ostream& out) : out_(out) { out_ << '{'; }
  ~ObjectWriter() { out_ << '}'; }
  std::ostream& Key(std::string_view key) {
    if (!first_) out_ << ',';
    first_ = false;
    out_ << '"' << key << "\":";
    return out_;
  }
  template <typename T>
  void Number(std::string_view key, T value) {
    Key(key);
    WriteNumber(out_, value);
  }
  void String(std::string_view key, std::string_view value) {
    Key(key);
    WriteString(out_, value);
  }

 private:
  std::ostream& out_;
  bool first_ = true;
};

template <typename T, typename WriteElement>
void WriteArray(std::ostream& out, const MadList<T>& list, WriteElement write) {
  out << '[';
  bool first = true;
  for (const T& element : list) {
    if (!first) out << ',';
    first = false;
    write(element);
  }
  out << ']';
}

}  // namespace

void WriteDocumentJson(const MadDocument& doc, std::ostream& out) {
  {
    ObjectWriter root(out);
    root.String("name", doc.DocumentName);
    root.Number("version", doc.Version);
    root.Number("framesPerSecond", doc.FramesPerSecond);
    root.Number("markerCount", doc.MarkerCount);
    root.Number("curveCount", doc.CurveCount);
    root.Number("jointMapCount", doc.JointMapCount);
    root.Number("indexCount", doc.IndexCount);
    root.Key("markers");
    WriteArray(out, doc.Markers, [&](const MadMarker& marker) {
      ObjectWriter m(out);
      m.String("name", marker.Name);
      m.Number("startTime", marker.StartTime);
      m.Number("endTime", marker.EndTime);
      m.Number("loopStartTime", marker.LoopStartTime);
      m.Number("loopEndTime", marker.LoopEndTime);
      m.Key("jointMaps");
      WriteArray(out, marker.JointMaps, [&](const MadJointMap& jointMap) {
        ObjectWriter j(out);
        j.String("name", jointMap.Name);
        j.Key("channelIndices");
        WriteArray(out, jointMap.ChannelIndices, [&](std::int32_t index) { WriteNumber(out, index); });
      });
    });
    root.Key("curves");
    WriteArray(out, doc.Curves, [&](const MadCurve& curve) {
      ObjectWriter c(out);
      c.String("name", curve.Name);
      c.Key("keyframes");
      WriteArray(out, curve.Keyframes, [&](const MadKeyframe& key) {
        ObjectWriter k(out);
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

}  // namespace orbel
