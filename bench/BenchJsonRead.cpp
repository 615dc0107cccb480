// The JSON reader of madtool build beside the fastest JSON parse of the same
// text, on two texts as madtool dump writes them:
//
//   keyframes  96 curves of 16,400 keyframes, 12 markers (about 205 MB)
//   markers    14,000 markers of 30 joint maps of 76 channel indices, 420,000
//              names (about 200 MB)
//
// Each round times, one right after the other, so that both see the same
// load on a shared machine:
//
//   the reader  ReadDocumentJsonFile of the file, which the page cache holds:
//               the text read into memory and built into a document
//   simdjson    simdjson's On-Demand parser over the same text, already in
//               memory: every value visited, every number parsed (get_double)
//               and counted, every string decoded; a new parser each time, as
//               a program that parses one text has
//
// The summary after the table gives the medians in MB/s (10^6 bytes) beside
// the goals: the reader at least 300 MB/s on the keyframes and 150 MB/s on
// the markers, and within 1.5 x of simdjson's time on each.
//
// The files are generated in a private folder under --orbel-bench-dir=DIR,
// $ORBEL_BENCH_DIR, $TMPDIR or /tmp, removed at the end. Linux only.

#include <benchmark/benchmark.h>

#include <simdjson.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "LargeDocuments.h"
#include "MadJson.h"

namespace {

namespace fs = std::filesystem;
namespace od = simdjson::ondemand;
using orbel::MadDocument;

constexpr std::int32_t kCurves = 96;
constexpr std::int32_t kMarkers = 14'000;

struct Text {
  Text(const char* label, double goalMBps) : label(label), goalMBps(goalMBps) {}
  const char* label;
  double goalMBps;
  std::string path;
  std::uint64_t bytes = 0;
  std::uint64_t numbers = 0;  // in the text, as simdjson counts them
  std::vector<double> readerSeconds;
  std::vector<double> simdjsonSeconds;
};

std::string g_folder;
Text g_keyframes{"keyframes", 300};
Text g_markers{"markers", 150};

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Every value below `value`; numbers are parsed and counted.
simdjson::error_code Visit(od::value value, std::uint64_t& numbers) {
  od::json_type type;
  if (auto error = value.type().get(type)) return error;
  switch (type) {
    case od::json_type::object: {
      od::object object;
      if (auto error = value.get_object().get(object)) return error;
      for (auto member : object) {
        od::field field;
        if (auto error = std::move(member).get(field)) return error;
        if (auto error = Visit(field.value(), numbers)) return error;
      }
      return simdjson::SUCCESS;
    }
    case od::json_type::array: {
      od::array array;
      if (auto error = value.get_array().get(array)) return error;
      for (auto element : array) {
        od::value item;
        if (auto error = std::move(element).get(item)) return error;
        if (auto error = Visit(item, numbers)) return error;
      }
      return simdjson::SUCCESS;
    }
    case od::json_type::number: {
      double number = 0;
      if (auto error = value.get_double().get(number)) return error;
      ++numbers;
      return simdjson::SUCCESS;
    }
    case od::json_type::string: {
      std::string_view text;
      return value.get_string().get(text);
    }
    case od::json_type::boolean: {
      bool flag = false;
      return value.get_bool().get(flag);
    }
    case od::json_type::null:
      return value.is_null() ? simdjson::SUCCESS : simdjson::N_ATOM_ERROR;
  }
  return simdjson::SUCCESS;
}

// The numbers of the text, or nothing when simdjson refuses it.
std::optional<std::uint64_t> CountNumbers(const simdjson::padded_string& json) {
  od::parser parser;
  od::document doc;
  if (parser.iterate(json).get(doc) != simdjson::SUCCESS) return std::nullopt;
  od::object root;
  if (doc.get_object().get(root) != simdjson::SUCCESS) return std::nullopt;
  std::uint64_t numbers = 0;
  for (auto member : root) {
    od::field field;
    if (std::move(member).get(field) != simdjson::SUCCESS) return std::nullopt;
    if (Visit(field.value(), numbers) != simdjson::SUCCESS) return std::nullopt;
  }
  return numbers;
}

// Runs `job` in a child process, as a program that parses one text is run:
// its own memory from the start (the child gets the parent's pages as they
// are), nothing left behind by the run before. Returns the seconds the job
// reports, or nothing when it fails.
template <typename Job>
std::optional<double> InChild(const Job& job) {
  int channel[2];
  if (::pipe(channel) != 0) return std::nullopt;
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    ::close(channel[0]);
    const double seconds = job();
    const bool written = ::write(channel[1], &seconds, sizeof seconds) == sizeof seconds;
    ::_exit(written && seconds >= 0 ? 0 : 1);
  }
  ::close(channel[1]);
  double seconds = -1;
  const bool read = ::read(channel[0], &seconds, sizeof seconds) == sizeof seconds;
  ::close(channel[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !read)
    return std::nullopt;
  return seconds;
}

void Rounds(benchmark::State& state, Text& text) {
  simdjson::padded_string json;
  if (simdjson::padded_string::load(text.path).get(json) != simdjson::SUCCESS) {
    state.SkipWithError("cannot load the text for simdjson");
    return;
  }
  if (const std::optional<std::uint64_t> numbers = CountNumbers(json)) {
    text.numbers = *numbers;
  } else {
    state.SkipWithError("simdjson refuses the text");
    return;
  }
  // -1 for a failure: the child exits with status 1.
  auto reader = [&] {
    const auto start = std::chrono::steady_clock::now();
    MadDocument doc;
    const orbel::MadStatus status = orbel::ReadDocumentJsonFile(text.path, doc);
    return status ? SecondsSince(start) : -1.0;
  };
  auto parse = [&] {
    const auto start = std::chrono::steady_clock::now();
    const std::optional<std::uint64_t> numbers = CountNumbers(json);
    return numbers ? SecondsSince(start) : -1.0;
  };
  bool readerFirst = true;
  for (auto _ : state) {
    // Each first in every other round.
    std::optional<double> readerSeconds;
    std::optional<double> parseSeconds;
    if (readerFirst) {
      readerSeconds = InChild(reader);
      parseSeconds = InChild(parse);
    } else {
      parseSeconds = InChild(parse);
      readerSeconds = InChild(reader);
    }
    readerFirst = !readerFirst;
    if (!readerSeconds || !parseSeconds) {
      state.SkipWithError("a run failed");
      return;
    }
    text.readerSeconds.push_back(*readerSeconds);
    text.simdjsonSeconds.push_back(*parseSeconds);
    state.SetIterationTime(*readerSeconds);
  }
  const double mb = static_cast<double>(text.bytes) / 1e6;
  state.counters["reader_MBps"] = mb / orbel::bench::Median(text.readerSeconds);
  state.counters["simdjson_MBps"] = mb / orbel::bench::Median(text.simdjsonSeconds);
  state.counters["x_simdjson"] = orbel::bench::Median(text.readerSeconds) / orbel::bench::Median(text.simdjsonSeconds);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.bytes));
}

void BM_KeyframeJson(benchmark::State& state) { Rounds(state, g_keyframes); }
void BM_MarkerJson(benchmark::State& state) { Rounds(state, g_markers); }
BENCHMARK(BM_KeyframeJson)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkerJson)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

std::optional<std::string> Generate(Text& text, void (*generate)(MadDocument&)) {
  MadDocument doc;
  generate(doc);
  {
    std::ofstream out(text.path, std::ios::binary);
    orbel::WriteDocumentJson(doc, out);
    if (!out.flush()) return "cannot write " + text.path;
  }
  std::error_code code;
  text.bytes = fs::file_size(text.path, code);
  if (code) return "cannot measure " + text.path;
  // What the reader builds is the document the text came from.
  MadDocument read;
  if (const orbel::MadStatus status = orbel::ReadDocumentJsonFile(text.path, read); !status) return status.message;
  if (read.Markers != doc.Markers || read.Curves != doc.Curves) return "the reader built another document";
  return std::nullopt;
}

std::optional<std::string> Prepare(const std::string& base) {
  std::string pattern = (fs::path(base) / "orbel-json-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return "cannot make a folder under " + base;
  g_folder = pattern;
  g_keyframes.path = (fs::path(g_folder) / "keyframes.json").string();
  g_markers.path = (fs::path(g_folder) / "markers.json").string();
  const auto start = std::chrono::steady_clock::now();
  if (auto error = Generate(g_keyframes, [](MadDocument& d) { orbel::bench::GenerateKeyframeDocument(d, kCurves); }))
    return error;
  if (auto error = Generate(g_markers, [](MadDocument& d) { orbel::bench::GenerateMarkerDocument(d, kMarkers); }))
    return error;
  std::fprintf(stderr, "Generated %s (%.1f MB) and %s (%.1f MB) in %.1f s\n", g_keyframes.path.c_str(),
               static_cast<double>(g_keyframes.bytes) / 1e6, g_markers.path.c_str(),
               static_cast<double>(g_markers.bytes) / 1e6, SecondsSince(start));
  return std::nullopt;
}

void Summary() {
  std::printf("madtool build's JSON reader beside simdjson on the same text (medians of the rounds):\n");
  for (const Text* text : {&g_keyframes, &g_markers}) {
    if (text->readerSeconds.empty()) {
      std::printf("  %-9s not run\n", text->label);
      continue;
    }
    const double mb = static_cast<double>(text->bytes) / 1e6;
    const double reader = orbel::bench::Median(text->readerSeconds);
    const double parse = orbel::bench::Median(text->simdjsonSeconds);
    const double rate = mb / reader;
    const double ratio = reader / parse;
    std::printf(
        "  %-9s %.1f MB, %llu numbers: reader %.1f ms, %.0f MB/s (goal at least %.0f MB/s: %s); simdjson %.1f ms, "
        "%.0f MB/s; reader / simdjson %.2f x (goal at most 1.5 x: %s)  (%zu rounds)\n",
        text->label, mb, static_cast<unsigned long long>(text->numbers), reader * 1e3, rate, text->goalMBps,
        rate >= text->goalMBps ? "met" : "MISSED", parse * 1e3, mb / parse, ratio, ratio <= 1.5 ? "met" : "MISSED",
        text->readerSeconds.size());
  }
}

}  // namespace

int main(int argc, char** argv) {
  return orbel::bench::RunWithGeneratedFiles(argc, argv, "bench_json_read", Prepare, Summary, g_folder);
}
