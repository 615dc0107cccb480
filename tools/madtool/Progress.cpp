/*
 * Draws a job's progress as one line on a terminal that is overwritten in place. ShowProgressOn
 * sets the stream that the jobs share; while it is null, Update and Finish write nothing. Update
 * compares the clock with the next drawing time, and only when that has come does it build the
 * text with Line and write it after a carriage return. Finish, which the destructor also calls,
 * wipes the line if one is showing.
 */
#include "Progress.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "ToolSupport.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace orbel::tool {

namespace {

std::ostream* progressTerminal = nullptr;

constexpr std::chrono::milliseconds kRedrawEvery{100};

std::chrono::steady_clock::duration Delay() {
  // The tests see the line without a job that runs for a second.
  if (const char* text = std::getenv("ORBEL_PROGRESS_AFTER_MS")) {
    // from_chars stops at the first character that is no digit, so "250x" counts as 250; text
    // without a leading number, or a negative one, leaves the default delay.
    int ms = 0;
    const std::string_view view(text);
    if (std::from_chars(view.data(), view.data() + view.size(), ms).ec == std::errc() && ms >= 0) {
      return std::chrono::milliseconds(ms);
    }
  }
  return kProgressDelay;
}

int TerminalColumns() {
#ifdef _WIN32
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) {
    return info.srWindow.Right - info.srWindow.Left + 1;
  }
#else
  winsize size{};
  // A terminal may report a width of 0, which falls through to COLUMNS and then to 80.
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
#endif
  if (const char* text = std::getenv("COLUMNS")) {
    int columns = 0;
    const std::string_view view(text);
    if (std::from_chars(view.data(), view.data() + view.size(), columns).ec == std::errc() && columns > 0) {
      return columns;
    }
  }
  return 80;
}

// `value` with one decimal, whatever the locale.
std::string OneDecimal(double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
  return std::string(text, result.ptr);
}

std::string Amount(std::uint64_t count, bool bytes) {
  if (!bytes) return DecimalText(static_cast<std::int64_t>(count));
  const auto value = static_cast<double>(count);
  if (count < 1000 * 1000) return OneDecimal(value / 1e3) + " kB";
  if (count < std::uint64_t{1000} * 1000 * 1000) return OneDecimal(value / 1e6) + " MB";
  return OneDecimal(value / 1e9) + " GB";
}

// Only the two largest units are kept, cut and not rounded: 3725 seconds give 3725 / 3600 = 1 and
// 62 % 60 = 2, so "1 h 2 min".
std::string TimeText(std::int64_t seconds) {
  if (seconds < 60) return DecimalText(seconds) + " s";
  if (seconds < 3600) return DecimalText(seconds / 60) + " min " + DecimalText(seconds % 60) + " s";
  return DecimalText(seconds / 3600) + " h " + DecimalText(seconds / 60 % 60) + " min";
}

// The first `columns` characters of UTF-8 text.
std::string CutToColumns(std::string text, int columns) {
  int seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) == 0x80) continue;  // within a character
    if (seen == columns) {
      // This is the first byte of the character that no longer fits, so the cut never splits a
      // UTF-8 sequence.
      text.resize(i);
      break;
    }
    ++seen;
  }
  return text;
}

}  // namespace

void ShowProgressOn(std::ostream* terminal) { progressTerminal = terminal; }

bool ProgressShown() { return progressTerminal != nullptr; }

bool ProgressShownOn(const std::ostream& err) { return progressTerminal == &err; }

Progress::Progress(std::string what, std::uint64_t total, std::string unit)
    : what_(std::move(what)), total_(total), unit_(std::move(unit)), start_(std::chrono::steady_clock::now()) {
  nextDraw_ = start_ + Delay();
}

Progress::~Progress() { Finish(); }

void Progress::Update(std::uint64_t done) {
  if (progressTerminal == nullptr) return;
  const auto now = std::chrono::steady_clock::now();
  if (now < nextDraw_) return;
  nextDraw_ = now + kRedrawEvery;
  // One column short of the width: a line that fills the last column moves
  // some terminals' cursor to the next line.
  *progressTerminal << '\r' << Line(done, now - start_, TerminalColumns() - 1) << "\x1b[K" << std::flush;
  // Finish leaves nextDraw_ alone, so an Update after it can draw the line again.
  drawn_ = true;
}

void Progress::Finish() {
  if (!drawn_ || progressTerminal == nullptr) return;
  *progressTerminal << "\r\x1b[K" << std::flush;
  drawn_ = false;
}

std::string Progress::Line(std::uint64_t done, std::chrono::steady_clock::duration elapsed, int columns) const {
  const bool bytes = unit_.empty();
  // Keeps the share at 100% or less and the unsigned total_ - done below from wrapping around.
  done = std::min(done, total_);
  std::string line = "madtool: " + ForTerminal(what_);
  if (total_ > 0) {
    line += "  " + DecimalText(static_cast<std::int64_t>(done * 100 / total_)) + "%";
  }
  line += "  " + Amount(done, bytes) + " of " + Amount(total_, bytes);
  if (!bytes) line += " " + unit_;
  const double seconds = std::chrono::duration<double>(elapsed).count();
  if (done > 0 && done < total_ && seconds > 0.0) {
    // Assumes the rest goes at the average speed so far: 25 of 100 after 2 seconds leaves 2 * 75 /
    // 25 = 6 seconds.
    const double left = seconds * static_cast<double>(total_ - done) / static_cast<double>(done);
    line += ", " + TimeText(static_cast<std::int64_t>(left + 0.5)) + " left";
  }
  return CutToColumns(std::move(line), std::max(columns, 1));
}

}  // namespace orbel::tool
