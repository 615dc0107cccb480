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
#include "MadJsonText.h"
#include "ToolSupport.h"

namespace orbel {

namespace {

std::string NoMemory() { return "$: there is not enough memory for the document"; }

// The refusal of a text longer than the parser takes.
std::string TooLongText(std::uint64_t size) {
  return "$: the text has " + json::IntegerText(static_cast<std::int64_t>(size)) + " bytes, more than the " +
         json::IntegerText(static_cast<std::int64_t>(kLongestJsonText)) + " that build reads";
}

// Reads `text` (a JsonText's) into `doc`, fresh from ResetDocument. Returns
// the fault; `doc` is then of no use.
std::optional<std::string> ReadText(std::string_view text, MadDocument& doc, std::int64_t largestFormSize,
                                    const MadReadProgress* progress = nullptr) {
  // A byte order mark is passed over.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  const std::size_t start = text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
  json::JsonParser parser;
  json::BuildOutcome outcome = json::BuildDocument(parser, text.substr(start), doc, largestFormSize, nullptr, progress);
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
  json::JsonText cutText;
  doc = MadDocument{};  // what the first run built is not needed
  if (!cutText.Copy(text.substr(start, kept), fault->completion)) return NoMemory();
  const json::CutText cut{kept, fault->stringAtCut, text.data() + fault->cut, text.data() + text.size()};
  outcome = json::BuildDocument(parser, cutText.View(), doc, largestFormSize, &cut);
  if (outcome.kind == Kind::kRefused) return std::move(outcome.message);
  if (outcome.kind == Kind::kNoMemory) return NoMemory();
  return invalid;
}

}  // namespace

MadStatus ReadDocumentJson(std::string_view json, MadDocument& doc, std::int64_t largestFormSize) {
  if (json.size() > kLongestJsonText) return MadStatus::Failure(TooLongText(json.size()));
  json::JsonText text;
  if (!text.Copy(json)) return MadStatus::Failure(NoMemory());
  MadDocument fresh;
  fresh.FileName = doc.FileName;
  if (auto fault = ReadText(text.View(), fresh, largestFormSize)) return MadStatus::Failure(std::move(*fault));
  doc = std::move(fresh);
  return MadStatus::Success();
}

MadStatus ReadDocumentJsonFile(const std::string& path, MadDocument& doc, std::int64_t largestFormSize,
                               const MadReadProgress& progress) {
  std::uint64_t size = 0;
  std::string reason;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(tool::OpenInput(path, size, reason), &std::fclose);
  if (!file) return MadStatus::Failure(reason);
  json::JsonText text;
  errno = 0;
  switch (text.Read(file.get(), size)) {
    case json::JsonText::Outcome::kRead:
      break;
    case json::JsonText::Outcome::kNoMemory:
      return MadStatus::Failure(path + ": " + NoMemory());
    case json::JsonText::Outcome::kTooLong:
      if (size > kLongestJsonText) return MadStatus::Failure(path + ": " + TooLongText(size));
      return MadStatus::Failure(path + ": $: the text grew past the " +
                                json::IntegerText(static_cast<std::int64_t>(kLongestJsonText)) +
                                " bytes that build reads while it was read");
    case json::JsonText::Outcome::kReadError: {
      const int code = errno != 0 ? errno : EIO;
      return MadStatus::Failure("Cannot read " + tool::InputName(path) + ": " +
                                DescribeFileError(std::error_code(code, std::generic_category())) + ".");
    }
  }
  const std::string cutShort = "Cannot read " + tool::InputName(path) + ": the file became shorter while it was read.";
  MadDocument fresh;
  fresh.FileName = doc.FileName;
  std::optional<std::string> fault = ReadText(text.View(), fresh, largestFormSize, &progress);
  // The text is the file's only when no page of it went missing.
  if (text.CutShort()) return MadStatus::Failure(cutShort);
  if (fault) return MadStatus::Failure(path + ": " + *fault);
  doc = std::move(fresh);
  return MadStatus::Success();
}

}  // namespace orbel
