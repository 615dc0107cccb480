// Saves that are killed half-way, saves that run at the same time, and reads
// during saves. A save written in place keeps a synced backup of the old file
// until the new one is whole and on disk; a killed save leaves the old file,
// the new one, or a file with a complete backup that UnfinishedSaveBackup
// finds. One save of a file runs at a time, and a read never sees half a save.

#include <gtest/gtest.h>

#ifndef _WIN32

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "AddressSpaceLimit.h"
#include "MadReader.h"
#include "MadWriter.h"
#include "SafeFileWriter.h"
#include "SampleDocuments.h"
#include "SavedBytes.h"
#include "TestFolder.h"

namespace orbel {
namespace {

namespace fs = std::filesystem;
using test::SampleDocuments;

// A document of about `megabytes` whose bytes differ everywhere from one of
// another `seed`.
MadDocument Large(int megabytes, int seed) {
  MadDocument doc = SampleDocuments::Walk();
  doc.DocumentName = "seed " + std::to_string(seed);
  const int keys = megabytes * 32768;
  MadCurve& curve = SampleDocuments::AddCurve(doc, "Big_" + std::to_string(seed), 0);
  curve.Keyframes.Reserve(static_cast<std::size_t>(keys));
  for (int k = 0; k < keys; ++k) {
    curve.Keyframes.Append(MadKeyframe{k * 0.001 + seed, seed * 1000.0 + k, 1, 0, 1, 0});
  }
  curve.KeyframeCount = keys;
  return doc;
}

std::string AsText(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The sizes of a run: the test command's own (smaller under the sanitizers,
// which make every save many times slower), or larger ones that
// scripts/save-endurance.sh sets.
int Setting(const char* name, int fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr) return test::kAddressSanitizer ? std::max(1, fallback / 8) : fallback;
  int value = 0;
  const char* end = text + std::strlen(text);
  const auto [stop, error] = std::from_chars(text, end, value);
  return error == std::errc() && stop == end && value > 0 ? value : fallback;
}

class InterruptedSave : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::FreshTestFolder("orbel interrupted ");
    ::setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("XDG_STATE_HOME");
    fs::remove_all(dir_);
  }
  // Files in the folder other than the target, its second name and the state folder.
  std::vector<std::string> Others(const std::vector<std::string>& known) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (name != "state" && std::find(known.begin(), known.end(), name) == known.end()) names.push_back(name);
    }
    return names;
  }

  fs::path dir_;
};

// A forked saver is killed at 50 moments spread over its save, by SIGKILL and
// by SIGTERM. Every outcome is the old file, the new file, or a file and a
// complete, synced backup of the old one.
TEST_F(InterruptedSave, AKilledSaveInPlaceLeavesTheOldFileTheNewOneOrACompleteBackup) {
  const int megabytes = Setting("ORBEL_SAVE_TEST_MEGABYTES", 8);
  const int moments = Setting("ORBEL_SAVE_TEST_MOMENTS", 50);
  const fs::path path = dir_ / "walk.MAD";
  MadDocument old = Large(megabytes, 1);
  old.FileName = path.string();
  ASSERT_TRUE(SaveMadFile(old));
  fs::create_hard_link(path, dir_ / "second name.MAD");  // saved in place
  const std::string oldBytes = test::FileContents(path);
  MadDocument fresh = Large(megabytes, 2);
  fresh.FileName = path.string();
  const std::string newBytes = AsText(test::SavedBytes(fresh));
  ASSERT_NE(oldBytes, newBytes);

  const auto save = [&]() -> std::pair<pid_t, std::chrono::steady_clock::time_point> {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(SaveMadFile(fresh).ok ? 0 : 1);
    return {child, std::chrono::steady_clock::now()};
  };
  const auto reset = [&] {
    // Back to the old content, in place: both names keep sharing the file.
    test::PutFile(path, oldBytes);
    for (const std::string& name : Others({"walk.MAD", "second name.MAD"})) fs::remove_all(dir_ / name);
    fs::remove_all(dir_ / "state");
  };

  // How long a save takes here.
  reset();
  const auto [timed, started] = save();
  ASSERT_GT(timed, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(timed, &status, 0), timed);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_EQ(test::FileContents(path), newBytes);
  EXPECT_EQ(UnfinishedSaveBackup(path.string()), "") << "a save that finished leaves no backup";

  int sawOld = 0, sawNew = 0, sawBackup = 0, sawOther = 0;
  for (const int signal : {SIGKILL, SIGTERM}) {
    for (int moment = 0; moment < moments; ++moment) {
      SCOPED_TRACE("signal " + std::to_string(signal) + " at moment " + std::to_string(moment));
      reset();
      const auto [child, at] = save();
      ASSERT_GT(child, 0);
      std::this_thread::sleep_until(at + took * moment * 10 / (moments * 9));
      ::kill(child, signal);
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      const std::string now = test::FileContents(path);
      const std::string backup = UnfinishedSaveBackup(path.string());
      struct stat first {
      }, second{};
      EXPECT_TRUE(::stat(path.c_str(), &first) == 0 && ::stat((dir_ / "second name.MAD").c_str(), &second) == 0 &&
                  first.st_ino == second.st_ino && first.st_nlink == 2)
          << "both names are the one file";
      if (!backup.empty()) {
        ++sawBackup;
        EXPECT_TRUE(test::FileContents(backup) == oldBytes) << "the backup holds the whole old file";
        struct stat info {};
        ASSERT_EQ(::stat(backup.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(signal, SIGKILL) << "SIGTERM waits until the file is whole: no backup is left";
      } else if (now == oldBytes) {
        ++sawOld;
      } else if (now == newBytes) {
        ++sawNew;
      } else {
        ADD_FAILURE() << "without a backup the file is neither the old one nor the new one";
        ++sawOther;
      }
    }
  }
  // The moments reach from before the first byte to after the last.
  EXPECT_GT(sawOld, 0);
  EXPECT_GT(sawNew, 0);
  std::cout << "kills of a save of " << megabytes << " MB taking "
            << std::chrono::duration<double, std::milli>(took).count() << " ms: " << sawOld << " old, " << sawNew
            << " new, " << sawBackup << " with a complete backup, " << sawOther << " other\n";

  // A save of the file after one that was killed: orphaned temporary files go,
  // an earlier backup is kept under a name of its own and told.
  reset();
  const auto [child, at] = save();
  std::this_thread::sleep_until(at + took / 3);
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  const std::vector<std::string> leftBehind = Others({"walk.MAD", "second name.MAD"});
  fs::path keptBackup;
  {
    SafeFileWriter again(path.string());
    ASSERT_TRUE(again.Open());
    const std::vector<std::uint8_t> bytes = test::SavedBytes(fresh);
    again.Write(bytes.data(), bytes.size());
    ASSERT_TRUE(again.Commit()) << again.Error();
    if (!UnfinishedSaveBackup(path.string()).empty()) FAIL() << "the new save left its backup";
    if (!again.Notices().empty()) {
      EXPECT_NE(again.Notices()[0].find("did not finish"), std::string::npos) << again.Notices()[0];
    }
  }
  for (const std::string& name : Others({"walk.MAD", "second name.MAD"})) {
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name << " outlived its save";
    EXPECT_NE(name.find(".orbel-backup."), std::string::npos) << name;
  }
  EXPECT_EQ(test::FileContents(path), newBytes);
  (void)leftBehind;
}

// In a program of several threads an ending signal may reach any of them; it
// still waits until the file written in place is whole, then ends the program.
TEST_F(InterruptedSave, ASignalToAnyThreadWaitsUntilTheFileWrittenInPlaceIsWhole) {
  const fs::path path = dir_ / "walk.MAD";
  test::PutFile(path, "the user's old work");
  fs::create_hard_link(path, dir_ / "second name.MAD");
  const std::vector<std::uint8_t> block(1 << 20, 0x5A);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    test::PutFile(path, "the user's old work");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      std::thread([] {
        for (;;) ::pause();  // a thread that takes every signal
      }).detach();
      SafeFileWriter file(path.string());
      if (!file.Open() || !file.InPlace()) ::_exit(2);
      for (int i = 0; i < 4; ++i) file.Write(block.data(), block.size());
      if (::write(ready[1], "w", 1) != 1) ::_exit(3);
      ::usleep(300000);  // the signal comes meanwhile
      for (int i = 0; i < 4; ++i) file.Write(block.data(), block.size());
      ::_exit(file.Commit() ? 0 : 4);
    }
    ::close(ready[1]);
    char got = 0;
    ASSERT_EQ(::read(ready[0], &got, 1), 1) << "the child could not start its save";
    ::close(ready[0]);
    ASSERT_EQ(::kill(child, signal), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
        << "signal " << signal << ": the program ends as the signal would, once the file is whole";
    EXPECT_EQ(fs::file_size(path), 8u << 20) << "signal " << signal << ": the whole new content";
    EXPECT_EQ(UnfinishedSaveBackup(path.string()), "");
  }
}

TEST_F(InterruptedSave, AFailedSaveInPlaceGivesTheFileItsOldContentBack) {
  const fs::path path = dir_ / "walk.MAD";
  MadDocument old = SampleDocuments::Walk();
  old.FileName = path.string();
  ASSERT_TRUE(SaveMadFile(old));
  fs::create_hard_link(path, dir_ / "second name.MAD");
  const std::string oldBytes = test::FileContents(path);
  {
    SafeFileWriter file(path.string());
    ASSERT_TRUE(file.Open());
    ASSERT_TRUE(file.InPlace());
    const std::vector<std::uint8_t> junk(3 << 20, 0x77);
    file.Write(junk.data(), junk.size());  // overwrites the old bytes already
    ASSERT_NE(UnfinishedSaveBackup(path.string()), "") << "the backup is there while the file is overwritten";
    // Going out of scope uncommitted is a failed save.
  }
  EXPECT_EQ(test::FileContents(path), oldBytes);
  EXPECT_EQ(UnfinishedSaveBackup(path.string()), "");
  EXPECT_TRUE(Others({"walk.MAD", "second name.MAD"}).empty());
}

// Temporary files are named after their process and its boot; a save removes
// those of its target whose process is gone, and no other file.
TEST_F(InterruptedSave, ASaveRemovesTheTemporaryFilesOfSavesWhoseProcessIsGone) {
  std::string boot;
  for (const char c : test::FileContents("/proc/sys/kernel/random/boot_id")) {
    if (std::isxdigit(static_cast<unsigned char>(c)) != 0 && boot.size() < 8) boot += c;
  }
  if (boot.size() != 8) GTEST_SKIP() << "the system tells no boot id";
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  int status = 0;
  ASSERT_EQ(::waitpid(gone, &status, 0), gone);
  const std::string otherBoot = boot == "00000000" ? "11111111" : "00000000";
  const std::string dead = ".walk.MAD." + std::to_string(gone) + "-" + boot + "-abcdef.tmp";
  const std::string earlierBoot = ".walk.MAD.1-" + otherBoot + "-abcdef.tmp";
  const std::string running = ".walk.MAD.1-" + boot + "-abcdef.tmp";  // init runs
  const std::string ours = ".walk.MAD." + std::to_string(::getpid()) + "-" + boot + "-abcdef.tmp";
  const std::string oldStyle = ".walk.MAD.a1b2c3d4e5.tmp";  // nobody's to tell
  const std::string otherFile = ".walk.MAD2." + std::to_string(gone) + "-" + boot + "-abcdef.tmp";
  for (const std::string& name : {dead, earlierBoot, running, ours, oldStyle, otherFile}) {
    test::PutFile(dir_ / name, "left behind");
  }
  MadDocument doc = SampleDocuments::Walk();
  doc.FileName = (dir_ / "walk.MAD").string();
  ASSERT_TRUE(SaveMadFile(doc));
  EXPECT_FALSE(fs::exists(dir_ / dead)) << "its process is gone";
  EXPECT_FALSE(fs::exists(dir_ / earlierBoot)) << "left before the system started";
  EXPECT_TRUE(fs::exists(dir_ / running)) << "its process still runs";
  EXPECT_TRUE(fs::exists(dir_ / ours)) << "this process's own";
  EXPECT_TRUE(fs::exists(dir_ / oldStyle));
  EXPECT_TRUE(fs::exists(dir_ / otherFile)) << "another file's";
}

// 200 pairs of saves of two documents at the same time onto one file, with
// reads running all the while: every save and every read sees one whole
// document. Once onto a file with a second name (written in place), once onto
// a plain one (replaced).
TEST_F(InterruptedSave, ConcurrentSavesAndReadsEachSeeOneWholeDocument) {
  for (const bool linked : {true, false}) {
    SCOPED_TRACE(linked ? "a file with two names" : "a plain file");
    const fs::path path = dir_ / (linked ? "linked.MAD" : "plain.MAD");
    MadDocument a = Large(1, 3);
    MadDocument b = Large(1, 4);
    a.FileName = b.FileName = path.string();
    ASSERT_TRUE(SaveMadFile(a));
    if (linked) fs::create_hard_link(path, dir_ / "linked second.MAD");
    const std::string bytesA = AsText(test::SavedBytes(a));
    const std::string bytesB = AsText(test::SavedBytes(b));
    std::atomic<bool> saving{true};
    std::atomic<int> reads{0};
    std::atomic<int> badReads{0};
    std::thread reader([&] {
      while (saving.load()) {
        MadDocument back;
        back.FileName = path.string();
        const MadStatus status = ReadMadFile(back);
        const std::string seen = status ? AsText(test::SavedBytes(back)) : std::string();
        if (seen != bytesA && seen != bytesB) ++badReads;
        ++reads;
      }
    });
    int wrong = 0;
    const int pairs = Setting("ORBEL_SAVE_TEST_PAIRS", 200);
    for (int pair = 0; pair < pairs; ++pair) {
      MadStatus first, second;
      std::thread one([&] { first = SaveMadFile(a); });
      std::thread two([&] { second = SaveMadFile(b); });
      one.join();
      two.join();
      EXPECT_TRUE(first) << first.message;
      EXPECT_TRUE(second) << second.message;
      const std::string now = test::FileContents(path);
      if (now != bytesA && now != bytesB) ++wrong;
    }
    saving = false;
    reader.join();
    EXPECT_EQ(wrong, 0) << "saves that were neither document";
    EXPECT_EQ(badReads.load(), 0) << "of " << reads.load() << " reads";
    EXPECT_GT(reads.load(), 10);
    std::cout << (linked ? "in place: " : "replaced: ") << pairs << " pairs of saves, " << wrong << " wrong; "
              << reads.load() << " reads during them, " << badReads.load() << " wrong\n";
  }
}

}  // namespace
}  // namespace orbel

#endif
