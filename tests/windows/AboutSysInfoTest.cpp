// The About box's System Info button on Windows itself: the registry keys it
// follows are made with reg.exe, as a user or an installer would make them,
// and read through the real registry calls.

#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ScriptedDialogs.h"
#include "SystemAccess.h"
#include "TestFolder.h"
#include "frmAbout.h"

namespace orbel::ui {
namespace {

namespace fs = std::filesystem;

const QString kUnavailable = QStringLiteral("System Information Is Unavailable At This Time");

// The system of the platform, with each launch recorded before it is made.
class RecordingSystem final : public SystemAccess {
 public:
  bool OpenKey(std::uint32_t root, const std::string& path, std::uint32_t access, Key& key) override {
    return real_->OpenKey(root, path, access, key);
  }
  bool QueryValue(Key key, const std::string& name, std::uint32_t& type, std::uint8_t* buffer,
                  std::uint32_t& size) override {
    return real_->QueryValue(key, name, type, buffer, size);
  }
  void CloseKey(Key key) override { real_->CloseKey(key); }
  bool IsNormalFile(const std::string& path) override { return real_->IsNormalFile(path); }
  bool Launch(const std::string& path) override {
    launched.push_back(path);
    return real_->Launch(path);
  }
  std::vector<std::string> launched;

 private:
  std::unique_ptr<SystemAccess> real_ = MakePlatformSystemAccess();
};

// Runs reg.exe with `arguments`; true when it succeeded.
bool Reg(const std::wstring& arguments) { return _wsystem((L"reg " + arguments + L" >NUL 2>&1").c_str()) == 0; }

void DeleteKeys() {
  Reg(L"delete \"HKLM\\SOFTWARE\\Microsoft\\Shared Tools\\MSINFO\" /f");
  Reg(L"delete \"HKLM\\SOFTWARE\\Microsoft\\Shared Tools Location\" /v MSINFO /f");
}

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// One test for all cases: they share the machine's registry.
TEST(AboutSysInfoOnWindows, FollowsTheRegistryKeysAndSaysWhenTheToolIsMissing) {
  const fs::path folder = test::FreshTestFolder("about-sysinfo-");
  // A program that starts and ends at once stands in for the tool.
  wchar_t system32[MAX_PATH] = {};
  ASSERT_GT(GetSystemDirectoryW(system32, MAX_PATH), 0u);
  const fs::path stand_in = fs::path(system32) / L"hostname.exe";
  ASSERT_TRUE(fs::exists(stand_in)) << Utf8(stand_in);
  fs::copy_file(stand_in, folder / L"MSINFO32.EXE");
  const fs::path empty = folder / "empty";
  fs::create_directory(empty);

  struct Case {
    const char* what;
    std::vector<std::wstring> regs;  // reg.exe commands that make the keys
    std::vector<std::string> launched;
    bool message;
  };
  const std::string tool = Utf8(folder / L"MSINFO32.EXE");
  const std::vector<Case> cases = {
      {"neither key", {}, {}, true},
      {"PATH names the tool",
       {L"add \"HKLM\\SOFTWARE\\Microsoft\\Shared Tools\\MSINFO\" /v PATH /t REG_SZ /d \"" + stand_in.wstring() +
        L"\" /f"},
       {Utf8(stand_in)},
       false},
      {"the tools' folder holds MSINFO32.EXE",
       {L"add \"HKLM\\SOFTWARE\\Microsoft\\Shared Tools Location\" /v MSINFO /t REG_SZ /d \"" + folder.wstring() +
        L"\" /f"},
       {tool},
       false},
      {"the tools' folder lacks it",
       {L"add \"HKLM\\SOFTWARE\\Microsoft\\Shared Tools Location\" /v MSINFO /t REG_SZ /d \"" + empty.wstring() +
        L"\" /f"},
       {},
       true},
      {"PATH names a program that is not there",
       {L"add \"HKLM\\SOFTWARE\\Microsoft\\Shared Tools\\MSINFO\" /v PATH /t REG_SZ /d \"" +
        (empty / L"msinfo32.exe").wstring() + L"\" /f"},
       {Utf8(empty / L"msinfo32.exe")},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteKeys();
    for (const std::wstring& reg : c.regs) ASSERT_TRUE(Reg(reg));
    RecordingSystem system;
    ScriptedDialogs dialogs;
    frmAbout about(system, dialogs);
    about.show();
    QTest::mouseClick(about.cmdSysInfo, Qt::LeftButton);
    EXPECT_EQ(system.launched, c.launched);
    ASSERT_EQ(dialogs.messages.size(), c.message ? 1u : 0u);
    if (c.message) {
      EXPECT_EQ(dialogs.messages[0].text, kUnavailable);
    }
  }
  DeleteKeys();
}

}  // namespace
}  // namespace orbel::ui
