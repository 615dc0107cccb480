// What check, lint and dump need to take several files at once.

#include <algorithm>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <streambuf>
#include <string>

#include "MadDocument.h"
#include "MadTool.h"
#include "ToolSupport.h"

namespace orbel::tool {

namespace {

// Passes a JSON text on to `out` one level deeper: every line after the
// first gets `indent` more spaces, and the text's final new line is held
// back, so that the text can be the value of a member.
class NestedJson : public std::streambuf {
 public:
  NestedJson(std::ostream& out, int indent) : out_(out), margin_(static_cast<std::size_t>(indent), ' ') {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    Put(&ch, 1);
    return c;
  }
  std::streamsize xsputn(const char* text, std::streamsize n) override {
    Put(text, static_cast<std::size_t>(n));
    return n;
  }

 private:
  void Put(const char* text, std::size_t n) {
    std::size_t start = 0;
    while (start < n) {
      if (newLine_) {
        out_.put('\n');
        out_.write(margin_.data(), static_cast<std::streamsize>(margin_.size()));
        newLine_ = false;
      }
      const char* end = std::find(text + start, text + n, '\n');
      out_.write(text + start, end - (text + start));
      if (end == text + n) break;
      newLine_ = true;
      start = static_cast<std::size_t>(end - text) + 1;
    }
  }

  std::ostream& out_;
  std::string margin_;
  bool newLine_ = false;
};

}  // namespace

std::string FileNameJson(const std::string& path) {
  const std::string json = nlohmann::json(path).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // The dump escapes the C0 controls only; DEL, the C1 controls and the
  // bidirectional controls are escaped here too, so that no path reaches a
  // terminal as a control. The text is UTF-8 by now.
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(json.size());
  for (std::size_t i = 0; i < json.size();) {
    const auto byte = [&](std::size_t at) { return at < json.size() ? static_cast<unsigned char>(json[at]) : 0u; };
    char32_t code = 0;
    std::size_t length = 0;
    if (byte(i) == 0x7F) {
      code = 0x7F;
      length = 1;
    } else if (byte(i) == 0xC2 && byte(i + 1) >= 0x80 && byte(i + 1) <= 0x9F) {
      code = byte(i + 1);
      length = 2;
    } else if (byte(i) == 0xE2 && ((byte(i + 1) == 0x80 && byte(i + 2) >= 0xAA && byte(i + 2) <= 0xAE) ||
                                   (byte(i + 1) == 0x81 && byte(i + 2) >= 0xA6 && byte(i + 2) <= 0xA9))) {
      code = 0x2000 | (byte(i + 1) & 0x3Fu) << 6 | (byte(i + 2) & 0x3Fu);
      length = 3;
    }
    if (length == 0) {
      text += json[i++];
      continue;
    }
    text += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) text += kHex[(code >> shift) & 15u];
    i += length;
  }
  return text;
}

int DumpFiles(std::span<const std::string> files, std::optional<int> indent,
              const std::function<void(const MadDocument&, std::ostream&)>& write, const CommandIo& io) {
  int status = kExitOk;
  const std::string margin(static_cast<std::size_t>(indent.value_or(0)), ' ');
  const std::string open = indent ? "{\n" + margin + "\"file\": " : "{\"file\":";
  const std::string member = indent ? ",\n" + margin + "\"document\": " : ",\"document\":";
  const std::string close = indent ? "\n}\n" : "}\n";
  for (const std::string& path : files) {
    MadDocument doc;
    std::uint64_t notices = 0;
    if (!LoadDocument(path, doc, io.err, notices)) {
      status = kExitFileFailed;
      continue;
    }
    io.out << open << FileNameJson(path) << member;
    {
      NestedJson nested(io.out, indent.value_or(0));
      std::ostream text(&nested);
      write(doc, text);
    }
    io.out << close;
    if (!io.out) break;  // nothing more would get through
  }
  return OutputFailed(io) ? kExitFileFailed : status;
}

}  // namespace orbel::tool
