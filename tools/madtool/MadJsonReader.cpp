// Reading the JSON that WriteDocumentJson writes back into a document.
//
// The text is held whole, with the padding simdjson's parser reads past its
// end, and built into the document in one pass (MadJsonBuilder). A text that
// is refused is looked at once more: where it first stops being JSON
// (MadJsonSyntax), and what the builder refuses before that place, which is
// the fault that is reported, as a reader that went from the start would
// meet it first.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "FileSystem.h"
#include "MadJson.h"
#include "MadJsonBuilder.h"
#include "MadJsonNumbers.h"
#include "MadJsonSyntax.h"
#include "ToolSupport.h"

namespace orbel {

namespace {

using json::kJsonPadding;
using json::kLongestJsonText;

// A text with kJsonPadding bytes of zeros after its end.
class PaddedText {
 public:
  // Room for `capacity` bytes; false when there is not enough memory.
  bool Reserve(std::size_t capacity) {
    std::unique_ptr<char[]> grown(new (std::nothrow) char[capacity + kJsonPadding]);
    if (!grown) return false;
    if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
    capacity_ = capacity;
    Pad();
    return true;
  }
  char* Data() { return data_.get(); }
  std::size_t Size() const { return size_; }
  std::size_t Capacity() const { return capacity_; }
  void Resize(std::size_t size) {
    size_ = size;
    Pad();
  }
  std::string_view View() const { return std::string_view(data_.get(), size_); }

 private:
  void Pad() { std::memset(data_.get() + size_, 0, kJsonPadding); }

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

std::string NoMemory() { return "$: there is not enough memory for the document"; }

// The refusal of a text longer than the parser takes, of `size` bytes when known.
std::string TooLongText(std::optional<std::uint64_t> size) {
  const std::string most = json::IntegerText(static_cast<std::int64_t>(kLongestJsonText));
  if (!size) return "$: the text is longer than the " + most + " bytes that build reads";
  return "$: the text has " + json::IntegerText(static_cast<std::int64_t>(*size)) + " bytes, more than the " + most +
         " that build reads";
}

// Reads `text` (a PaddedText's) into `doc`, fresh from ResetDocument. Returns
// the fault.
std::optional<std::string> ReadText(std::string_view text, MadDocument& doc, std::int64_t largestFormSize) {
  // A byte order mark is passed over.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  const std::size_t start = text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
  json::JsonParser parser;
  json::BuildOutcome outcome = json::BuildDocument(parser, text.substr(start), doc, largestFormSize);
  using Kind = json::BuildOutcome::Kind;
  if (outcome.kind == Kind::kBuilt) return std::nullopt;
  if (outcome.kind == Kind::kNoMemory) return NoMemory();

  // The first place where the text is not JSON, before the fault the builder
  // found, if it found one.
  const std::optional<json::SyntaxFault> fault =
      json::FirstSyntaxFault(text, start,
                             outcome.kind == Kind::kRefused ? start + outcome.offset : std::string_view::npos);
  if (!fault) {
    if (outcome.kind == Kind::kRefused) return std::move(outcome.message);
    return "$: invalid JSON";  // the parser refused a text that the scan takes
  }
  const std::string invalid =
      fault->path + ": invalid JSON at " + json::PlaceText(text, fault->offset) + ": " + fault->description;

  // The text before the fault, completed to a document: what the builder
  // refuses there comes first.
  const std::size_t kept = fault->cut - start;
  if (kept + fault->completion.size() > kLongestJsonText) return invalid;
  PaddedText cutText;
  if (!cutText.Reserve(kept + fault->completion.size())) return NoMemory();
  std::memcpy(cutText.Data(), text.data() + start, kept);
  std::memcpy(cutText.Data() + kept, fault->completion.data(), fault->completion.size());
  cutText.Resize(kept + fault->completion.size());
  const json::CutText cut{kept, fault->stringAtCut, text.data() + fault->cut, text.data() + text.size()};
  MadDocument again;
  again.FileName = doc.FileName;
  outcome = json::BuildDocument(parser, cutText.View(), again, largestFormSize, &cut);
  if (outcome.kind == Kind::kRefused) return std::move(outcome.message);
  if (outcome.kind == Kind::kNoMemory) return NoMemory();
  return invalid;
}

// Reads the whole of `file`, of `size` bytes when it was opened, into `text`.
// Returns false, with errno set, on a read error; `tooLong` tells of a file
// that grew past kLongestJsonText.
bool ReadWhole(std::FILE* file, std::uint64_t size, PaddedText& text, bool& noMemory, bool& tooLong) {
  if (!text.Reserve(static_cast<std::size_t>(size))) {
    noMemory = true;
    return true;
  }
  std::size_t got = 0;
  for (;;) {
    if (got == text.Capacity()) {
      // The file grew since it was opened: it is read to its end.
      if (std::feof(file)) break;
      const int c = std::fgetc(file);
      if (c == EOF) break;
      if (got + 1 > kLongestJsonText) {
        tooLong = true;
        return true;
      }
      if (!text.Reserve(std::max<std::size_t>(got * 2, std::size_t{1} << 16))) {
        noMemory = true;
        return true;
      }
      text.Data()[got++] = static_cast<char>(c);
      continue;
    }
    const std::size_t read = std::fread(text.Data() + got, 1, text.Capacity() - got, file);
    got += read;
    if (read == 0) break;
  }
  text.Resize(got);
  return !std::ferror(file);
}

}  // namespace

MadStatus ReadDocumentJson(std::string_view json, MadDocument& doc, std::int64_t largestFormSize) {
  if (json.size() > kLongestJsonText) return MadStatus::Failure(TooLongText(json.size()));
  PaddedText text;
  if (!text.Reserve(json.size())) return MadStatus::Failure(NoMemory());
  if (!json.empty()) std::memcpy(text.Data(), json.data(), json.size());
  text.Resize(json.size());
  MadDocument fresh;
  fresh.FileName = doc.FileName;
  if (auto fault = ReadText(text.View(), fresh, largestFormSize)) return MadStatus::Failure(std::move(*fault));
  doc = std::move(fresh);
  return MadStatus::Success();
}

MadStatus ReadDocumentJsonFile(const std::string& path, MadDocument& doc, std::int64_t largestFormSize) {
  std::uint64_t size = 0;
  std::string reason;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(tool::OpenInput(path, size, reason), &std::fclose);
  if (!file) return MadStatus::Failure(reason);
  if (size > kLongestJsonText) return MadStatus::Failure(path + ": " + TooLongText(size));
  PaddedText text;
  bool noMemory = false;
  bool tooLong = false;
  errno = 0;
  if (!ReadWhole(file.get(), size, text, noMemory, tooLong)) {
    const int code = errno != 0 ? errno : EIO;
    return MadStatus::Failure("Cannot read " + tool::InputName(path) + ": " +
                              DescribeFileError(std::error_code(code, std::generic_category())) + ".");
  }
  if (noMemory) return MadStatus::Failure(path + ": " + NoMemory());
  if (tooLong) return MadStatus::Failure(path + ": " + TooLongText(std::nullopt));
  file.reset();
  MadDocument fresh;
  fresh.FileName = doc.FileName;
  if (auto fault = ReadText(text.View(), fresh, largestFormSize)) return MadStatus::Failure(path + ": " + *fault);
  doc = std::move(fresh);
  return MadStatus::Success();
}

}  // namespace orbel
