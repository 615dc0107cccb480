// json_make_seed_corpus: writes the seed corpus of the fuzz target of
// `madtool build` (FuzzBuildJson.cpp).
//
//   json_make_seed_corpus MAD-FOLDER FOLDER
//
// The seeds are the dumps of the MAD reader's seed corpus: for each file of
// MAD-FOLDER (fuzz/corpus) that the reader accepts, NAME.json (the plain dump
// on one line) and NAME.by-name.json (channel indices as curve names, with
// --indent 1 so that line structure is in the corpus too). Before a seed is
// written it is built again and checked: it must build, and its document must
// dump to the same text. Exit status 1 when a check fails, 2 for a usage error.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "MadDocument.h"
#include "MadJson.h"
#include "MadReader.h"

namespace {

namespace fs = std::filesystem;
using namespace orbel;

std::string Dump(const MadDocument& doc, std::optional<int> indent, JsonLinks links) {
  std::ostringstream out;
  WriteDocumentJson(doc, out, indent, links);
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: json_make_seed_corpus MAD-FOLDER FOLDER\n");
    return 2;
  }
  const fs::path from = argv[1];
  const fs::path folder = argv[2];
  std::vector<fs::path> files;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(from, error))
    if (entry.path().extension() == ".mad") files.push_back(entry.path());
  if (error || files.empty()) {
    std::fprintf(stderr, "json_make_seed_corpus: %s: no MAD files to dump\n", from.string().c_str());
    return 2;
  }
  std::sort(files.begin(), files.end());
  fs::create_directories(folder, error);

  bool failed = false;
  int written = 0;
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    MadDocument doc;
    ResetDocument(doc);
    if (!ReadMadBytes(doc, bytes)) continue;  // nothing to dump
    struct Form {
      const char* suffix;
      std::optional<int> indent;
      JsonLinks links;
    };
    for (const Form& form :
         {Form{".json", std::nullopt, JsonLinks::kNumbers}, Form{".by-name.json", 1, JsonLinks::kByName}}) {
      const std::string text = Dump(doc, form.indent, form.links);
      MadDocument built;
      const MadStatus status = ReadDocumentJson(text, built);
      const fs::path seed = folder / (file.stem().string() + form.suffix);
      if (!status || Dump(built, form.indent, form.links) != text) {
        std::fprintf(stderr, "json_make_seed_corpus: %s: the dump does not build back: %s\n", seed.string().c_str(),
                     status.message.c_str());
        failed = true;
        continue;
      }
      std::ofstream out(seed, std::ios::binary | std::ios::trunc);
      out << text;
      if (!out.flush()) {
        std::fprintf(stderr, "json_make_seed_corpus: cannot write %s\n", seed.string().c_str());
        return 1;
      }
      ++written;
    }
  }
  if (failed) return 1;
  std::printf("wrote %d seed files to %s\n", written, folder.string().c_str());
  return 0;
}
