#include "ToolSupport.h"

#include <charconv>

#include "MadReader.h"

namespace orbel::tool {

std::string DecimalText(std::int64_t number) {
  char text[24];
  const auto result = std::to_chars(text, text + sizeof text, number);
  return std::string(text, result.ptr);
}

namespace {

// The length of the UTF-8 sequence at the start of `text` when it is well
// formed (no overlong form, no surrogate, at most U+10FFFF) and encodes a
// character a terminal prints: not one of the C1 controls U+0080 to U+009F.
// 0 otherwise.
std::size_t PrintableSequence(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  char32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) return 0;
    code = code << 6 | (byte(i) & 0x3Fu);
  }
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  if (code <= 0x9F) return 0;
  return length;
}

}  // namespace

std::string ForTerminal(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      continue;
    }
    if ((c >= 0x20 && c < 0x7F) || c == '\n' || c == '\t') {
      out += text[i++];
      continue;
    }
    if (const std::size_t length = c >= 0x80 ? PrintableSequence(text.substr(i)) : 0; length > 0) {
      out.append(text.substr(i, length));
      i += length;
      continue;
    }
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
    ++i;
  }
  return out;
}

bool LoadDocument(const std::string& path, MadDocument& doc, std::ostream& err, std::uint64_t& unknownChunks) {
  ResetDocument(doc);
  doc.FileName = path;
  const MadStatus status = ReadMadFile(doc, [&](const std::string& notice) {
    err << "madtool: " << ForTerminal(path + ": " + notice) << '\n';
  });
  unknownChunks += status.unknownChunks;
  if (!status) err << "madtool: " << ForTerminal(status.message) << '\n';
  return status.ok;
}

}  // namespace orbel::tool
