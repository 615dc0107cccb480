#pragma once

// How far a long job has come, on standard error for a person watching a
// terminal: one line drawn over itself, erased when the job is done.

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

namespace orbel::tool {

// Where the progress of this run of madtool goes: the terminal that standard
// error is, or nowhere (null: standard error is no terminal, or --quiet).
void ShowProgressOn(std::ostream* terminal);
// Whether the progress line is shown at all.
bool ProgressShown();
// Whether it is shown on `err`: the messages of a job run beside another (on
// a thread of its own, into a stream of their own) show none.
bool ProgressShownOn(const std::ostream& err);

// The progress of one job. Nothing is drawn until the job has run for a
// second (kProgressDelay, or ORBEL_PROGRESS_AFTER_MS for the tests), then at
// most ten times a second: what it does, the share done, how much of how
// much, and the time left once it can be told. The line is cut to the
// terminal's width and erased when the job ends.
class Progress {
 public:
  // `what` is what the job does, as in "reading \"walk.MAD\"". The total is
  // of bytes, or of the things `unit` names ("curves").
  Progress(std::string what, std::uint64_t total, std::string unit = std::string());
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // `done` of the total so far. Cheap enough for every few kilobytes.
  void Update(std::uint64_t done);
  // Erases the line, if one was drawn; the job is done.
  void Finish();

  // The line for `done` after `elapsed`, without the terminal's controls, cut
  // to `columns` characters.
  std::string Line(std::uint64_t done, std::chrono::steady_clock::duration elapsed, int columns) const;

 private:
  std::string what_;
  std::uint64_t total_;
  std::string unit_;  // empty for bytes
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point nextDraw_;
  bool drawn_ = false;
};

inline constexpr std::chrono::milliseconds kProgressDelay{1000};

}  // namespace orbel::tool
