// Saving and reading MAD files where Windows differs: a target another
// program holds open, read-only files, long paths, names outside the ANSI code
// page and the names Windows keeps for devices.

#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "MadReader.h"
#include "MadWriter.h"
#include "SampleDocuments.h"
#include "TestFolder.h"

namespace orbel {
namespace {

namespace fs = std::filesystem;
using test::SampleDocuments;

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

fs::path FromUtf8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

// The names of the files in `folder`, as Windows lists them.
std::vector<std::wstring> NamesIn(const fs::path& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((folder / L"*").wstring().c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

MadDocument Walk(const fs::path& path, const std::string& name) {
  MadDocument doc = SampleDocuments::Walk();
  doc.DocumentName = name;
  doc.FileName = Utf8(path);
  return doc;
}

// Removes the folder `path` and all it holds, paths longer than MAX_PATH
// included, which std::filesystem cannot remove here: the calls take them
// with the \\?\ prefix.
void RemoveTree(const fs::path& path) {
  const std::wstring whole = L"\\\\?\\" + fs::absolute(path).make_preferred().wstring();
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((whole + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(path / name);
      } else {
        const std::wstring file = whole + L"\\" + name;
        SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(file.c_str());
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(whole.c_str());
}

class WindowsFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // What an earlier run may have left, long paths and read-only files among it.
    RemoveTree(fs::path(testing::TempDir()) /
               ("windows-files-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name())));
    folder_ = test::FreshTestFolder("windows-files-");
  }
  void TearDown() override { RemoveTree(folder_); }
  fs::path folder_;
};

TEST_F(WindowsFilesTest, ASaveOntoAFileOpenWithoutDeleteSharingFailsClearlyAndKeepsTheOldFile) {
  const fs::path path = folder_ / "walk.MAD";
  MadDocument old = Walk(path, "old");
  ASSERT_TRUE(SaveMadFile(old));
  const std::string before = test::FileContents(path);

  // Another program reading the file and letting others read and write it,
  // but not delete or replace it, as many editors and viewers open files.
  HANDLE holder = CreateFileW(path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  MadDocument changed = Walk(path, "changed");
  const MadStatus status = SaveMadFile(changed);
  CloseHandle(holder);

  EXPECT_FALSE(status);
  EXPECT_NE(status.message.find("walk.MAD"), std::string::npos) << status.message;
  EXPECT_NE(status.message.find("in use by another program"), std::string::npos) << status.message;
  EXPECT_EQ(test::FileContents(path), before) << "the old file is intact";
  for (const std::wstring& name : NamesIn(folder_)) {
    // Wine's ReplaceFileW leaves a file of its own (rff*.tmp) when it fails.
    EXPECT_NE(name.rfind(L".walk.MAD.", 0), 0u) << "no temporary file of the save is left";
  }
  EXPECT_TRUE(fs::exists(path));

  // Once the other program lets go, the same save goes through.
  ASSERT_TRUE(SaveMadFile(changed));
  MadDocument read;
  read.FileName = Utf8(path);
  ASSERT_TRUE(ReadMadFile(read));
  EXPECT_EQ(read.DocumentName, "changed");
}

TEST_F(WindowsFilesTest, AReadOnlyFileIsReadButNotOverwritten) {
  const fs::path path = folder_ / "locked.MAD";
  MadDocument doc = Walk(path, "kept");
  ASSERT_TRUE(SaveMadFile(doc));
  ASSERT_TRUE(SetFileAttributesW(path.wstring().c_str(), FILE_ATTRIBUTE_READONLY));
  const std::string before = test::FileContents(path);

  MadDocument read;
  read.FileName = Utf8(path);
  ASSERT_TRUE(ReadMadFile(read));
  EXPECT_EQ(read.DocumentName, "kept");

  MadDocument changed = Walk(path, "changed");
  const MadStatus status = SaveMadFile(changed);
  EXPECT_FALSE(status);
  EXPECT_NE(status.message.find("read-only"), std::string::npos) << status.message;
  EXPECT_EQ(test::FileContents(path), before);
  EXPECT_EQ(NamesIn(folder_), std::vector<std::wstring>{L"locked.MAD"});
}

// Names in scripts no ANSI code page holds, and a path longer than the
// 260 characters of MAX_PATH.
TEST_F(WindowsFilesTest, NamesOutsideTheAnsiCodePageAndLongPathsSaveAndRead) {
  struct Case {
    const char* what;
    fs::path path;
  };
  fs::path deep = folder_;
  while ((deep / L"walk.MAD").wstring().size() < 300) deep /= L"a_folder_of_forty_characters_name_______";
  ASSERT_TRUE(fs::create_directories(deep));
  const fs::path unicode = folder_ / L"Ходьба 步行 \U0001F6B6";
  ASSERT_TRUE(fs::create_directories(unicode));
  const std::vector<Case> cases = {
      {"Cyrillic, Chinese and an emoji", unicode / L"Прыжок 跳跃 \U0001F938.MAD"},
      {"a path of 300 characters", deep / L"walk.MAD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MadDocument doc = Walk(c.path, c.what);
    ASSERT_TRUE(SaveMadFile(doc)) << SaveMadFile(doc).message;
    EXPECT_EQ(NamesIn(c.path.parent_path()), std::vector<std::wstring>{c.path.filename().wstring()})
        << "the file has its exact name";
    MadDocument read;
    read.FileName = Utf8(c.path);
    const MadStatus status = ReadMadFile(read);
    ASSERT_TRUE(status) << status.message;
    EXPECT_EQ(read.DocumentName, c.what);
    EXPECT_EQ(FromUtf8(read.FileName), c.path);
  }
  EXPECT_GE(cases[1].path.wstring().size(), 300u);
}

TEST_F(WindowsFilesTest, NamesWindowsKeepsForDevicesAreRefused) {
  for (const wchar_t* name : {L"NUL.MAD", L"con", L"Com1.mad", L"lpt9.MAD", L"AUX.walk.MAD", L"prn .mad"}) {
    const fs::path path = folder_ / name;
    SCOPED_TRACE(Utf8(path));
    MadDocument doc = Walk(path, "device");
    const MadStatus status = SaveMadFile(doc);
    EXPECT_FALSE(status);
    EXPECT_NE(status.message.find("kept by Windows for a device"), std::string::npos) << status.message;
  }
  EXPECT_TRUE(NamesIn(folder_).empty()) << "nothing was written";
}

}  // namespace
}  // namespace orbel
