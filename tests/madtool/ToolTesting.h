#pragma once

// What the madtool tests share: running the tool in-process, a folder of
// their own, and reading files back.

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "MadFileBuilder.h"
#include "MadReader.h"
#include "MadTool.h"
#include "MadWriter.h"
#include "TestFolder.h"

namespace orbel::test {

struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

inline ToolRun Tool(std::vector<std::string> args) {
  std::ostringstream out;
  std::ostringstream err;
  int status = RunMadTool(args, out, err);
  return {status, out.str(), err.str()};
}

// A stream buffer whose every write fails, as standard output does on a full
// disk or towards a reader that went away.
class FailingOutput : public std::streambuf {
 protected:
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

// Runs madtool with an output stream whose writes fail.
inline ToolRun ToolWithFailingOutput(std::vector<std::string> args) {
  FailingOutput failing;
  std::ostream out(&failing);
  std::ostringstream err;
  int status = RunMadTool(args, out, err);
  return {status, std::string(), err.str()};
}

// A number as text, whatever the locale.
inline std::string Text(std::int64_t number) {
  char text[24];
  const auto result = std::to_chars(text, text + sizeof text, number);
  return std::string(text, result.ptr);
}

// The document in the MAD file at `path`; a refusal fails the test.
inline MadDocument ReadMadAt(const std::string& path) {
  MadDocument doc;
  doc.FileName = path;
  const MadStatus status = ReadMadFile(doc);
  EXPECT_TRUE(status) << path << ": " << status.message;
  return doc;
}

// Each test gets an empty folder of its own, removed afterwards.
class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("orbel_madtool_") + info->test_suite_name() + "_" + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    dir_ = std::filesystem::path(testing::TempDir()) / name;
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

  std::string Put(const std::string& name, const std::string& bytes) {
    const std::string path = PathOf(name);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::string Put(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    return Put(name, std::string(bytes.begin(), bytes.end()));
  }
  // A file the reader refuses: two billion curves announced, 16 bytes of them.
  std::string PutRefusedFile(const std::string& name) {
    return Put(name, MadFileBuilder()
                         .Header()
                         .Info(24, 0, 2000000000, 0, 0)
                         .Stri("")
                         .Chunk("CURV", MadFileBuilder::Bytes(16))
                         .Build());
  }
  std::string Save(const std::string& name, MadDocument doc) {
    doc.FileName = PathOf(name);
    EXPECT_TRUE(SaveMadFile(doc));
    return doc.FileName;
  }
  static std::string Contents(const std::string& path) { return FileContents(path); }
  // The names in the folder, sorted.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path dir_;
};

}  // namespace orbel::test
