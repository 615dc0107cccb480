/*
 * Checks what SaveMadFile leaves on disk, after a save that works and after one that fails. Each
 * test gets a fresh folder from the fixture, puts a file there, saves over it and compares the
 * content, the file's attributes and the number of entries left in the folder. Two ways of saving
 * are covered: replacing the old file, and writing into it where a replacement would lose a second
 * name or the owner, or where the folder takes no new file. Tests that depend on permissions run
 * their steps through AsOrdinaryUser, and full-disk failures are produced with a file size limit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "MadReader.h"
#include "MadWriter.h"
#include "OrdinaryUser.h"
#include "SafeFileWriter.h"
#include "SampleDocuments.h"
#include "TestFolder.h"

#ifndef _WIN32
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace orbel {
namespace {

namespace fs = std::filesystem;
#ifndef _WIN32
using test::AsOrdinaryUser;
#endif
using test::SampleDocuments;

class SafeSave : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test::FreshTestFolder("orbel_save_"); }
  // One test takes the write permission off the folder, and without it an ordinary user could not
  // remove the files inside. The error code keeps a failed clean-up from throwing.
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
  }

  static std::string Contents(const fs::path& path) { return test::FileContents(path); }
  static void Put(const fs::path& path, const std::string& text) { test::PutFile(path, text); }
  // Only the saved file itself: no temporary file may be left behind.
  std::size_t FilesInFolder() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }
#ifndef _WIN32
  // Saves with the file system refusing anything past 64 KiB, as a full disk would.
  static MadStatus SaveAsOnAFullDisk(MadDocument& doc) {
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write call fails instead, and the saving code gets an error to handle.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit old {};
    if (::getrlimit(RLIMIT_FSIZE, &old) != 0) return MadStatus::Failure("getrlimit failed");
    struct rlimit small = old;
    // Only the soft limit is lowered. A process without privileges cannot raise its hard limit
    // again, so the old value could not be restored.
    small.rlim_cur = 64 * 1024;
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0) return MadStatus::Failure("setrlimit failed");
    MadStatus status = SaveMadFile(doc);
    // The limit holds for the whole process, so it must be lifted before the caller reads results
    // or another test writes files.
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
    return status;
  }
#endif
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
  // Far longer than the new content, so old bytes left at the end would show up in the size and in
  // the comparison.
  Put(path, std::string(100000, 'x'));
  MadDocument doc = SampleDocuments::Walk();
  doc.FileName = path.string();

  ASSERT_TRUE(SaveMadFile(doc));

  // Sizes.Form does not count the first 8 bytes of the file, hence the 8 added here.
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
  // 0640 differs from the 0644 a new file gets under the common mask 022, so finding it after the
  // save shows that it was taken from the old file.
  ASSERT_EQ(::chmod(existing.c_str(), 0640), 0);
  MadDocument doc;
  doc.FileName = existing.string();
  ASSERT_TRUE(SaveMadFile(doc));
  struct stat info {};
  ASSERT_EQ(::stat(existing.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  // umask can only be read by setting it, so the old value is put back at once. With a mask of 022
  // the new file must come out as 0666 & ~022 = 0644.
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
  // A relative target counts from the link's own folder, not from the current directory of the
  // process.
  fs::create_symlink("real/walk.MAD", link);  // relative, as users often make them
  MadDocument doc = SampleDocuments::Walk();
  doc.FileName = link.string();

  ASSERT_TRUE(SaveMadFile(doc));

  // symlink_status looks at the link itself; a save that replaced the link with a plain file would
  // fail here.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  EXPECT_EQ(fs::read_symlink(link), "real/walk.MAD");
  EXPECT_EQ(Contents(target), ExpectedBytes(SampleDocuments::Walk()));
}

TEST_F(SafeSave, AWriteThatFailsHalfWayLeavesTheOldFileIntact) {
  const fs::path path = dir_ / "walk.MAD";
  Put(path, "the user's old work");
  MadDocument doc = SampleDocuments::Walk();
  // Each curve takes 16 + 64 * 32 = 2064 bytes, so the 2000 curves need 4,128,000 bytes, far past
  // the 64 KiB limit.
  for (int i = 0; i < 2000; ++i) SampleDocuments::AddCurve(doc, "Big", 64);  // about 4 MB
  doc.FileName = path.string();

  const MadStatus status = SaveAsOnAFullDisk(doc);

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
  // The refused save must not create the missing folder on its way.
  EXPECT_FALSE(fs::exists(dir_ / "no such folder"));
}

std::size_t EntriesIn(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST_F(SafeSave, AReadOnlyFileIsNotReplacedAndAReadOnlyFolderIsWrittenInPlace) {
  Put(dir_ / "locked.MAD", "keep me");
  const std::string expected = ExpectedBytes(MadDocument{});
  // The super-user is not held back by permission bits, so the steps run as an ordinary user. They
  // report by text: the first step that goes wrong returns its description, and an empty string
  // means that all of them passed.
  const std::string result = AsOrdinaryUser(dir_, [&]() -> std::string {
    const fs::path path = dir_ / "locked.MAD";
    MadDocument doc;
    doc.FileName = path.string();
    if (::chmod(path.c_str(), 0444) != 0) return "chmod failed";
    MadStatus status = SaveMadFile(doc);
    // Here a status that is true is the failure: the save has to be refused, and for the right
    // reason.
    if (status || status.message.find("read-only") == std::string::npos) return "read-only file: " + status.message;
    if (test::FileContents(path) != "keep me") return "read-only file was changed";

    // A folder that takes no new file: the file itself is written, its
    // backup in the user's own state folder, gone once the save is done.
    if (::chmod(path.c_str(), 0644) != 0 || ::chmod(dir_.c_str(), 0555) != 0) return "chmod failed";
    status = SaveMadFile(doc);
    ::chmod(dir_.c_str(), 0755);
    if (!status) return "read-only folder: " + status.message;
    if (test::FileContents(path) != expected) return "the file in the read-only folder does not hold the new bytes";
    if (EntriesIn(dir_) != 1) return "something was left behind";
    std::error_code code;
    // The folder must exist, which shows that a backup was made, and be empty, which shows that it
    // was removed. The error code turns a missing folder into a false result instead of an
    // exception.
    if (!fs::is_directory(BackupStateFolder(), code) || !fs::is_empty(BackupStateFolder(), code))
      return "the backup in " + BackupStateFolder() + " was not made or not removed";
    return "";
  });
  EXPECT_EQ(result, "");
}

TEST_F(SafeSave, AFileWithMoreThanOneNameIsWrittenInPlaceAndKeepsThemAll) {
  const fs::path path = dir_ / "walk.MAD";
  const fs::path other = dir_ / "walk backup.MAD";
  Put(path, std::string(50000, 'x'));  // longer than the new content
  // Renaming a new file over one name would leave the other name on the old content. Writing in
  // place avoids that but has to cut off the rest of the longer old file.
  fs::create_hard_link(path, other);
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  MadDocument doc = SampleDocuments::Walk();
  doc.FileName = path.string();

  ASSERT_TRUE(SaveMadFile(doc));

  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, not a replacement";
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(Contents(other), ExpectedBytes(SampleDocuments::Walk())) << "the other name sees the new content";
  EXPECT_EQ(fs::file_size(path), 8u + static_cast<std::uintmax_t>(doc.Sizes.Form));
  EXPECT_EQ(FilesInFolder(), 2u);
}

TEST_F(SafeSave, AFullDiskIsFoundBeforeAFileIsOverwrittenInPlace) {
  const fs::path path = dir_ / "walk.MAD";
  Put(path, "the user's old work");
  // The second name forces the save in place, where a write that stops half way would already have
  // destroyed the old content. The lack of space must therefore show before the first byte is
  // overwritten.
  fs::create_hard_link(path, dir_ / "second name.MAD");
  MadDocument doc = SampleDocuments::Walk();
  for (int i = 0; i < 2000; ++i) SampleDocuments::AddCurve(doc, "Big", 64);  // about 4 MB
  doc.FileName = path.string();

  const MadStatus status = SaveAsOnAFullDisk(doc);

  ASSERT_FALSE(status);
  EXPECT_NE(status.message.find("Could not save \"" + path.string() + "\""), std::string::npos) << status.message;
  EXPECT_EQ(Contents(path), "the user's old work") << "nothing was overwritten";
  EXPECT_EQ(FilesInFolder(), 2u);
}

// A file of another user that we may write: a replacement would be ours, so
// the file is written in place and keeps its owner.
TEST_F(SafeSave, AFileWhoseOwnerCannotBeGivenToANewFileIsWrittenInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a file of another user, which only the super-user can make here";
  const fs::path path = dir_ / "theirs.MAD";
  Put(path, std::string(3000, 'x'));
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);  // the super-user's, writable by everyone
  const std::string expected = ExpectedBytes(SampleDocuments::Walk());
  // An ordinary user cannot give a file to someone else, so a replacement would end up with that
  // user as its owner. The checks for user and group 0 below would catch it.
  const std::string result = AsOrdinaryUser(dir_,
                                            [&]() -> std::string {
                                              MadDocument doc = SampleDocuments::Walk();
                                              doc.FileName = path.string();
                                              if (MadStatus status = SaveMadFile(doc); !status) return status.message;
                                              return "";
                                            },
                                            {path});
  EXPECT_EQ(result, "");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 0u) << "the file keeps its owner";
  EXPECT_EQ(info.st_gid, 0u);
  EXPECT_EQ(info.st_mode & 07777, 0666u);
  EXPECT_EQ(Contents(path), expected);
  EXPECT_EQ(FilesInFolder(), 1u) << "nothing is left behind";
}
#endif

}  // namespace
}  // namespace orbel
