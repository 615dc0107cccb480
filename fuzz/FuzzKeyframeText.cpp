// libFuzzer target for the keyframe texts of the clipboard: ReadKeyframeText
// on any text another program may have put there, and the two writers,
// KeyframesJson and KeyframesTable, on whatever it read.
//
// Besides "no crash, no leak, no sanitizer report", every input is checked
// against the properties the curve graph's Paste relies on; a broken property
// aborts with a note on stderr, which libFuzzer saves as a crash:
//
//  1. A refused text comes with a message and no keyframes.
//  2. A text that was read gives no message and from 1 to
//     kMostKeyframesInText keyframes.
//  3. Those keyframes, written as JSON (with a curve name made of the
//     input's last bytes, any bytes at all) and as a table, read back from
//     both texts as exactly the keyframes the writers promise, bit for bit:
//     the times relative to the first keyframe's (Time - keys[0].Time),
//     every other field as it was read. The one value a text cannot hold
//     bit for bit is NaN: the writers write every NaN, whatever its sign and
//     payload, as NaN, and the reader reads NaN as the type's quiet NaN, so
//     that is the value expected for every field that is NaN.
//  4. The message of a refused text that is valid UTF-8 (what the editor
//     gets from the clipboard's plain text, a QString) is valid UTF-8, for
//     the message box that shows it.
//  5. What was read back from either text, when its first time is 0 (the
//     first time read was finite), is written again as the same text: the
//     times are relative to 0 already.
//
// The reader is linear in the text, and the writers in the keyframes; an
// input of N bytes holds at most (N + 1) / 4 keyframes (table lines "0 0\n",
// the last without its line end), whose texts take under 250 bytes each, so
// the time of an input is bounded by its length, which fuzz/run-fuzz.sh
// bounds with -max_len.
//
// The same entry point is called by keyframe_text_corpus_replay, built with
// the normal compiler, so the corpus and the saved regressions run in the
// test suite.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "KeyframeText.h"
#include "MadKeyframe.h"

namespace {

using orbel::KeyframeTextRead;
using orbel::MadKeyframe;

[[noreturn]] void Violated(const char* property, const std::string& detail = {}) {
  std::fprintf(stderr, "keyframe text property violated: %s\n", property);
  if (!detail.empty()) std::fprintf(stderr, "  %.4000s\n", detail.c_str());
  std::fflush(stderr);
  std::abort();
}

std::string DecimalOf(std::size_t value) {
  char text[24];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Equal bit for bit; MadKeyframe is 32 bytes without padding.
bool SameBits(const std::vector<MadKeyframe>& a, const std::vector<MadKeyframe>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(MadKeyframe)) == 0);
}

// Whether `text` is well-formed UTF-8: no stray continuation bytes, no
// overlong forms, no surrogates, nothing beyond U+10FFFF.
bool IsUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;  // the bounds of the second byte
    if (byte < 0x80) {
      ++i;
      continue;
    } else if (byte >= 0xC2 && byte <= 0xDF) {
      length = 2;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      length = 3;
      if (byte == 0xE0) low = 0xA0;
      if (byte == 0xED) high = 0x9F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      length = 4;
      if (byte == 0xF0) low = 0x90;
      if (byte == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return false;
    }
    i += length;
  }
  return true;
}

template <typename Float>
void QuietNaNIfNaN(Float& value) {
  if (std::isnan(value)) value = std::numeric_limits<Float>::quiet_NaN();
}

// The keyframes a text of `keys` reads back as: times relative to the first
// keyframe's, every NaN the quiet NaN the reader gives for "NaN".
std::vector<MadKeyframe> Promised(const std::vector<MadKeyframe>& keys) {
  std::vector<MadKeyframe> promised(keys);
  const double start = keys.front().Time;
  for (MadKeyframe& key : promised) {
    key.Time -= start;
    QuietNaNIfNaN(key.Time);
    QuietNaNIfNaN(key.Value);
    QuietNaNIfNaN(key.InTangentX);
    QuietNaNIfNaN(key.InTangentY);
    QuietNaNIfNaN(key.OutTangentX);
    QuietNaNIfNaN(key.OutTangentY);
  }
  return promised;
}

// The first keyframe that differs, for the note of a broken property.
std::string FirstDifference(const std::vector<MadKeyframe>& got, const std::vector<MadKeyframe>& expected) {
  if (got.size() != expected.size()) {
    return DecimalOf(got.size()) + " keyframes read back, " + DecimalOf(expected.size()) + " expected";
  }
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (std::memcmp(&got[i], &expected[i], sizeof(MadKeyframe)) != 0) return "keyframe " + DecimalOf(i + 1);
  }
  return {};
}

// Properties 1 and 2; true when keyframes were read.
bool CheckRead(const KeyframeTextRead& read, const char* what) {
  if (!read.ok()) {
    if (read.error.empty()) Violated("a refused text has no message", what);
    if (!read.keys.empty()) Violated("a refused text gives keyframes", std::string(what) + ": " + read.error);
    return false;
  }
  if (!read.error.empty()) Violated("a text that was read has a message", std::string(what) + ": " + read.error);
  if (read.keys.empty()) Violated("a text that was read gives no keyframes", what);
  if (read.keys.size() > orbel::kMostKeyframesInText)
    Violated("a text that was read gives more than kMostKeyframesInText keyframes", what);
  return true;
}

// Properties 3 and 5 for `text`, what the writer of `form` wrote of keyframes
// that must read back as `promised`; `again` writes keyframes in that form.
template <typename Write>
void CheckReadBack(const std::string& text, const std::vector<MadKeyframe>& promised, const char* form, Write again) {
  const KeyframeTextRead back = orbel::ReadKeyframeText(text);
  if (!CheckRead(back, form))
    Violated("a written text is refused", std::string(form) + ": " + back.error + "\n" + text);
  if (!SameBits(back.keys, promised)) {
    Violated("a written text reads back as other keyframes",
             std::string(form) + ": " + FirstDifference(back.keys, promised) + "\n" + text);
  }
  if (back.keys.front().Time == 0 && again(back.keys) != text)
    Violated("the keyframes read back are written as another text", form);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const KeyframeTextRead read = orbel::ReadKeyframeText(input);
  if (!CheckRead(read, "the input")) {
    if (IsUtf8(input) && !IsUtf8(read.error)) Violated("the message of a text of UTF-8 is not UTF-8", read.error);
    return 0;
  }

  // A name of any bytes, and the flag, for the JSON; the reader ignores both.
  const std::string_view name = input.substr(input.size() - std::min<std::size_t>(input.size(), 24));
  const bool rotation = (size & 1) != 0;
  const std::vector<MadKeyframe> promised = Promised(read.keys);
  CheckReadBack(orbel::KeyframesJson(read.keys, name, rotation), promised, "JSON",
                [&](const std::vector<MadKeyframe>& keys) { return orbel::KeyframesJson(keys, name, rotation); });
  CheckReadBack(orbel::KeyframesTable(read.keys), promised, "table",
                [](const std::vector<MadKeyframe>& keys) { return orbel::KeyframesTable(keys); });
  return 0;
}

// For keyframe_text_corpus_replay --expect-valid: the seeds that are not
// refusals are texts of keyframes.
bool FuzzInputIsValid(const std::uint8_t* data, std::size_t size, std::string& why) {
  const KeyframeTextRead read = orbel::ReadKeyframeText(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!read.ok()) why = "expected keyframes, but the text was refused: " + read.error;
  return read.ok();
}
