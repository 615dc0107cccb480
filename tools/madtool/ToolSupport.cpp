#include "ToolSupport.h"

#include <charconv>

#include "MadReader.h"

namespace orbel::tool {

std::string DecimalText(std::int64_t number) {
  char text[24];
  const auto result = std::to_chars(text, text + sizeof text, number);
  return std::string(text, result.ptr);
}

std::string ForTerminal(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

bool LoadDocument(const std::string& path, MadDocument& doc, std::ostream& err, int& notices) {
  ResetDocument(doc);
  doc.FileName = path;
  const MadStatus status = ReadMadFile(doc, [&](const std::string& notice) {
    err << "madtool: " << path << ": " << ForTerminal(notice) << '\n';
    ++notices;
  });
  if (!status) err << "madtool: " << ForTerminal(status.message) << '\n';
  return status.ok;
}

}  // namespace orbel::tool
