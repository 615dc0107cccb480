#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "MadReader.h"
#include "MadWriter.h"
#include "SampleDocuments.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace orbel {
namespace {

namespace fs = std::filesystem;
using test::SampleDocuments;

class SafeSave : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) /
           ("orbel_save_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
  }

  static std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void Put(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  // Only the saved file itself: no temporary file may be left behind.
  std::size_t FilesInFolder() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }
  static std::string ExpectedBytes(MadDocument doc) {
    RebuildStringTable(doc);
    EXPECT_TRUE(ComputeChunkSizes(doc));
    std::vector<std::uint8_t> bytes = WriteMadBytes(doc);
    return std::string(bytes.begin(), bytes.end());
  }

  fs::path dir_;
};

TEST_F(SafeSave, SavingOverALongerFileLeavesExactlyTheNewBytes) {
  const fs::path path = dir_ / "walk.MAD";
  Put(path, std::string(100000, 'x'));
  MadDocument doc = SampleDocuments::Walk();
  doc.FileName = path.string();

  ASSERT_TRUE(SaveMadFile(doc));

  EXPECT_EQ(fs::file_size(path), 8u + static_cast<std::uintmax_t>(doc.Sizes.Form));
  EXPECT_EQ(Contents(path), ExpectedBytes(SampleDocuments::Walk()));
  EXPECT_EQ(FilesInFolder(), 1u);
  MadDocument back;
  back.FileName = path.string();
  ASSERT_TRUE(ReadMadFile(back));
  EXPECT_EQ(back.Curves, doc.Curves);
}

#ifndef _WIN32
TEST_F(SafeSave, KeepsThePermissionsOfTheReplacedFileAndGivesNewFilesTheUsualOnes) {
  const fs::path existing = dir_ / "shared.MAD";
  Put(existing, "old");
  ASSERT_EQ(::chmod(existing.c_str(), 0640), 0);
  MadDocument doc;
  doc.FileName = existing.string();
  ASSERT_TRUE(SaveMadFile(doc));
  struct stat info {};
  ASSERT_EQ(::stat(existing.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  const mode_t mask = ::umask(022);
  ::umask(mask);
  doc.FileName = (dir_ / "new.MAD").string();
  ASSERT_TRUE(SaveMadFile(doc));
  ASSERT_EQ(::stat(doc.FileName.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0666u & ~mask);
}

TEST_F(SafeSave, SavingThroughASymbolicLinkReplacesTheFileItPointsTo) {
  fs::create_directories(dir_ / "real");
  const fs::path target = dir_ / "real" / "walk.MAD";
  Put(target, "old content");
  const fs::path link = dir_ / "link.MAD";
  fs::create_symlink("real/walk.MAD", link);  // relative, as users often make them
  MadDocument doc = SampleDocuments::Walk();
  doc.FileName = link.string();

  ASSERT_TRUE(SaveMadFile(doc));

  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  EXPECT_EQ(fs::read_symlink(link), "real/walk.MAD");
  EXPECT_EQ(Contents(target), ExpectedBytes(SampleDocuments::Walk()));
}

TEST_F(SafeSave, AWriteThatFailsHalfWayLeavesTheOldFileIntact) {
  const fs::path path = dir_ / "walk.MAD";
  Put(path, "the user's old work");
  MadDocument doc = SampleDocuments::Walk();
  for (int i = 0; i < 2000; ++i) SampleDocuments::AddCurve(doc, "Big", 64);  // about 4 MB
  doc.FileName = path.string();

  // Let the file system refuse anything past 64 KiB, as a full disk would.
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  MadStatus status = SaveMadFile(doc);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);

  ASSERT_FALSE(status);
  EXPECT_NE(status.message.find("Could not save \"" + path.string() + "\""), std::string::npos) << status.message;
  EXPECT_EQ(Contents(path), "the user's old work");
  EXPECT_EQ(FilesInFolder(), 1u) << "the temporary file was left behind";
}

TEST_F(SafeSave, ARefusedSaveNamesTheFileAndTheReason) {
  struct Case {
    const char* what;
    fs::path path;
    const char* reason;
  };
  fs::create_directories(dir_ / "folder.MAD");
  const Case cases[] = {
      {"missing folder", dir_ / "no such folder" / "walk.MAD", "does not exist"},
      {"target is a folder", dir_ / "folder.MAD", "folder"},
  };
  for (const Case& c : cases) {
    MadDocument doc;
    doc.FileName = c.path.string();
    MadStatus status = SaveMadFile(doc);
    ASSERT_FALSE(status) << c.what;
    EXPECT_NE(status.message.find(c.path.string()), std::string::npos) << status.message;
    EXPECT_NE(status.message.find(c.reason), std::string::npos) << status.message;
  }
  EXPECT_FALSE(fs::exists(dir_ / "no such folder"));
}

// Tries to replace a read-only file and a file in a read-only folder; returns
// what went wrong, or nothing.
std::string SaveIntoReadOnlyPlaces(const fs::path& dir) {
  const fs::path path = dir / "locked.MAD";
  MadDocument doc;
  doc.FileName = path.string();
  auto contents = [&] {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  if (::chmod(path.c_str(), 0444) != 0) return "chmod failed";
  MadStatus status = SaveMadFile(doc);
  if (status || status.message.find("read-only") == std::string::npos) return "read-only file: " + status.message;
  if (contents() != "keep me") return "read-only file was changed";

  if (::chmod(path.c_str(), 0644) != 0 || ::chmod(dir.c_str(), 0555) != 0) return "chmod failed";
  status = SaveMadFile(doc);
  if (status || status.message.find("permission denied") == std::string::npos)
    return "read-only folder: " + status.message;
  if (contents() != "keep me") return "file in a read-only folder was changed";
  return "";
}

TEST_F(SafeSave, AReadOnlyFileOrFolderIsNotReplaced) {
  Put(dir_ / "locked.MAD", "keep me");
  if (::geteuid() != 0) {
    EXPECT_EQ(SaveIntoReadOnlyPlaces(dir_), "");
    return;
  }
  // Permission bits do not bind the super-user: try it as an ordinary user.
  const uid_t nobody = 65534;
  ASSERT_EQ(::chown(dir_.c_str(), nobody, nobody), 0);
  ASSERT_EQ(::chown((dir_ / "locked.MAD").c_str(), nobody, nobody), 0);
  for (fs::path up = dir_.parent_path(); !up.empty() && up != up.root_path(); up = up.parent_path()) {
    fs::permissions(up, fs::perms::others_exec, fs::perm_options::add);  // let the user reach the folder
  }
  int channel[2];
  ASSERT_EQ(::pipe(channel), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(channel[0]);
    std::string result = (::setgid(nobody) == 0 && ::setuid(nobody) == 0) ? SaveIntoReadOnlyPlaces(dir_)
                                                                          : "could not become an ordinary user";
    ssize_t ignored = ::write(channel[1], result.data(), result.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string result;
  char buffer[512];
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
    result.append(buffer, static_cast<std::size_t>(n));
  ::close(channel[0]);
  int exitStatus = 0;
  ::waitpid(child, &exitStatus, 0);
  EXPECT_EQ(result, "");
}
#endif

}  // namespace
}  // namespace orbel
