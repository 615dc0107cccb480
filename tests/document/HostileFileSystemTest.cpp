// Reading and saving when the file system works against the program: files
// renamed during a read, special files, link loops, the longest names,
// extended attributes and signals during a save.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "MadReader.h"
#include "MadWriter.h"
#include "OrdinaryUser.h"
#include "SafeFileWriter.h"
#include "SampleDocuments.h"
#include "TestFolder.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#endif

namespace orbel {
namespace {

namespace fs = std::filesystem;
using test::SampleDocuments;

// Counts the direct entries of `dir` by walking the iterator to its end. "." and ".." are left
// out, subfolders are not entered, and a link counts as one entry, so a leftover temporary file
// raises the count by exactly one. Its callers are all in the part left out on Windows, hence
// `maybe_unused`.
[[maybe_unused]] std::size_t EntriesIn(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// Works on its own copy and returns it with `FileName` set, so the caller has the document just as
// it was saved. A failed save is reported, but the test goes on.
[[maybe_unused]] MadDocument Saved(MadDocument doc, const fs::path& path) {
  doc.FileName = path.string();
  EXPECT_TRUE(SaveMadFile(doc));
  return doc;
}

class HostileFileSystem : public ::testing::Test {
 protected:
  // Several tests check the exact number of entries in this folder, so it has to start out empty
  // for each test.
  void SetUp() override { dir_ = test::FreshTestFolder("orbel_hostile_"); }
  void TearDown() override {
    // With an error code, a failed removal does not throw out of the teardown.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  fs::path dir_;
};

#ifndef _WIN32

// Another file renamed over the path between the open and the read must not
// lend the read its length: each read gives one whole document or the other.
TEST_F(HostileFileSystem, AReadRacingRenamesOverThePathGivesOneWholeFileOrTheOther) {
  MadDocument small = SampleDocuments::Walk();
  MadDocument large = SampleDocuments::Walk();
  // The 40 extra curves make the two files differ in both length and content, so a read that mixes
  // them can be told from either.
  for (int i = 0; i < 40; ++i) SampleDocuments::AddCurve(large, "Extra", 20);
  small = Saved(small, dir_ / "small.MAD");
  large = Saved(large, dir_ / "large.MAD");
  const fs::path path = dir_ / "walk.MAD";
  fs::copy_file(dir_ / "small.MAD", path);

  // Shared with the renaming thread: the test sets `stop` and the thread counts in `renames`, so
  // both must be atomic.
  std::atomic<bool> stop{false};
  std::atomic<int> renames{0};
  std::thread renamer([&] {
    const fs::path staged = dir_ / "staged.MAD";
    // link() gives the source a second name and rename() moves that name over `path` in one step,
    // so `path` exists at every moment and both sources survive. The two sources must alternate:
    // rename() between two names of the same file does nothing and would leave `staged` in place,
    // and the next link() would then fail.
    for (bool big = true; !stop; big = !big) {
      if (::link((dir_ / (big ? "large.MAD" : "small.MAD")).c_str(), staged.c_str()) != 0) continue;
      if (::rename(staged.c_str(), path.c_str()) == 0) ++renames;
    }
  });
  while (renames < 2) std::this_thread::yield();  // the renames have begun
  int failures = 0;
  int wrong = 0;
  std::string example;
  for (int i = 0; i < 2000; ++i) {
    MadDocument doc;
    doc.FileName = path.string();
    const MadStatus status = ReadMadFile(doc);
    if (!status) {
      ++failures;
      example = status.message;
    } else if (doc.Curves != small.Curves && doc.Curves != large.Curves) {
      // The read reported success but gave curves that belong to neither document, which is a
      // mixture. `example` keeps the latest bad case for the message below.
      ++wrong;
      example = "a document of " + std::to_string(doc.Curves.Size()) + " curves";
    }
  }
  // The thread uses local variables of this test by reference, and destroying a thread that was
  // not joined ends the program. So it is stopped and joined before anything is checked.
  stop = true;
  renamer.join();
  EXPECT_EQ(failures, 0) << example;
  EXPECT_EQ(wrong, 0) << example;
}

// What the tests make in their folder besides regular files.
enum class Special { Fifo, Socket, Device };

// The tests also build file names from these texts, as in "FIFO.MAD", so they must differ from
// each other and hold no slash.
const char* NameOf(Special kind) {
  switch (kind) {
    case Special::Fifo:
      return "FIFO";
    case Special::Socket:
      return "socket";
    case Special::Device:
      return "character device";
  }
  return "";
}

// Makes `kind` at `path`; an empty answer when it was made, else why not.
std::string Make(Special kind, const fs::path& path) {
  switch (kind) {
    case Special::Fifo:
      return ::mkfifo(path.c_str(), 0666) == 0 ? "" : std::strerror(errno);
    case Special::Socket: {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      // `sun_path` is a fixed array that must also hold the terminating zero, so a path exactly as
      // long as the array is already too long. With an array of 108 bytes, 107 characters fit. The
      // copy below takes the zero along.
      if (path.native().size() >= sizeof address.sun_path) return "the folder's path is too long for a socket";
      std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
      const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
      if (s < 0) return std::strerror(errno);
      const int bound = ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
      // The error text is taken before close(), which may change `errno`.
      const std::string why = bound == 0 ? "" : std::strerror(errno);
      ::close(s);  // the socket's name stays in the folder
      return why;
    }
    case Special::Device:  // the numbers of /dev/null
      // Making a device node needs a privilege that ordinary users lack, so this failure is an
      // expected reason to skip.
      return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0
                 ? ""
                 : std::string("mknod is not permitted here: ") + std::strerror(errno);
  }
  return "unknown kind";
}

bool IsKind(Special kind, const fs::path& path) {
  struct stat info {};
  // lstat() looks at the entry itself, so a link pointing to such a node would not pass for the
  // node.
  if (::lstat(path.c_str(), &info) != 0) return false;
  switch (kind) {
    case Special::Fifo:
      return S_ISFIFO(info.st_mode);
    case Special::Socket:
      return S_ISSOCK(info.st_mode);
    case Special::Device:
      return S_ISCHR(info.st_mode);
  }
  return false;
}

// Reading a FIFO must not wait for a writer. Should it wait all the same, the
// test writes nothing into it and closes it, which ends the read.
TEST_F(HostileFileSystem, ReadingAnythingButARegularFileIsRefusedWithoutWaiting) {
  for (Special kind : {Special::Fifo, Special::Socket, Special::Device}) {
    const fs::path path = dir_ / (std::string(NameOf(kind)) + ".MAD");
    if (const std::string why = Make(kind, path); !why.empty()) {
      std::cout << "[ SKIPPED  ] reading a " << NameOf(kind) << ": " << why << '\n';
      // Only this kind is passed over; GTEST_SKIP would end the test for the remaining kinds too.
      continue;
    }
    // The read runs in a thread of its own so that the test can time it. The lambda uses `path` by
    // reference, which holds because get() below waits for the thread before `path` goes away.
    auto reading = std::async(std::launch::async, [&] {
      MadDocument doc;
      doc.FileName = path.string();
      return ReadMadFile(doc);
    });
    const bool waited = reading.wait_for(std::chrono::seconds(5)) != std::future_status::ready;
    // O_NONBLOCK keeps this open from waiting itself: with no reader at the other end it fails at
    // once. This must come before get(), which would otherwise wait for a read that never ends.
    if (waited && kind == Special::Fifo) ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK));
    const MadStatus status = reading.get();
    EXPECT_FALSE(waited) << "reading a " << NameOf(kind) << " waited";
    EXPECT_FALSE(status) << NameOf(kind);
    EXPECT_EQ(status.message, "Cannot open \"" + path.string() + "\": it is not a regular file.") << NameOf(kind);
  }
  // This covers a character device even where the test may not make its own node.
  MadDocument doc;
  doc.FileName = "/dev/null";
  EXPECT_EQ(ReadMadFile(doc).message, "Cannot open \"/dev/null\": it is not a regular file.");
}

// As the super-user, a save over /dev/null used to put a regular file in its
// place; the test saves over nodes of its own folder instead, and onto
// /dev/null itself only as an ordinary user.
TEST_F(HostileFileSystem, SavingOntoAnythingButARegularFileIsRefusedAndLeavesItAsItWas) {
  for (Special kind : {Special::Fifo, Special::Socket, Special::Device}) {
    const fs::path path = dir_ / (std::string(NameOf(kind)) + ".MAD");
    if (const std::string why = Make(kind, path); !why.empty()) {
      std::cout << "[ SKIPPED  ] saving onto a " << NameOf(kind) << ": " << why << '\n';
      continue;
    }
    MadDocument doc = SampleDocuments::Walk();
    doc.FileName = path.string();
    const MadStatus status = SaveMadFile(doc);
    EXPECT_EQ(status.message, "Could not save \"" + path.string() + "\": it is not a regular file.") << NameOf(kind);
    EXPECT_TRUE(IsKind(kind, path)) << "the " << NameOf(kind) << " was replaced";
    // With the node itself gone, anything still in the folder was left by the save, hence the
    // expected count of 0.
    fs::remove(path);
    EXPECT_EQ(EntriesIn(dir_), 0u) << "a temporary file was left behind";
  }
  const std::string result = test::AsOrdinaryUser(dir_, [] {
    MadDocument doc = SampleDocuments::Walk();
    doc.FileName = "/dev/null";
    const MadStatus status = SaveMadFile(doc);
    return status.message == "Could not save \"/dev/null\": it is not a regular file." ? std::string() : status.message;
  });
  EXPECT_EQ(result, "");
  EXPECT_TRUE(IsKind(Special::Device, "/dev/null"));
}

TEST_F(HostileFileSystem, ALinkThatCannotBeFollowedIsRefusedAsTheReaderRefusesIt) {
  // Two loops: one link that names itself, and a pair that name each other. The targets are
  // relative, so they are looked up in the folder of the link.
  fs::create_symlink("self.MAD", dir_ / "self.MAD");
  fs::create_symlink("b.MAD", dir_ / "a.MAD");
  fs::create_symlink("a.MAD", dir_ / "b.MAD");
  for (const char* name : {"self.MAD", "a.MAD"}) {
    const fs::path path = dir_ / name;
    MadDocument doc = SampleDocuments::Walk();
    doc.FileName = path.string();
    MadDocument read;
    read.FileName = path.string();
    EXPECT_EQ(ReadMadFile(read).message, "Cannot open \"" + path.string() + "\": too many symbolic links in the path.");
    EXPECT_EQ(SaveMadFile(doc).message,
              "Could not save \"" + path.string() + "\": too many symbolic links in the path.");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path))) << name << " was replaced";
  }
  // The three links made above; a refused save must leave no temporary file next to them.
  EXPECT_EQ(EntriesIn(dir_), 3u) << "nothing was added";

  // A link to a file that does not exist yet is followed: the file is made.
  fs::create_symlink("made.MAD", dir_ / "new.MAD");
  MadDocument doc = SampleDocuments::Walk();
  doc.FileName = (dir_ / "new.MAD").string();
  ASSERT_TRUE(SaveMadFile(doc));
  // The link is still a link and its target now exists, so the save went through the link instead
  // of replacing it.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir_ / "new.MAD")));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / "made.MAD")));
}

TEST_F(HostileFileSystem, AFileWithTheLongestNameTheFolderTakesCanBeSavedAndReplaced) {
  const long longest = ::pathconf(dir_.c_str(), _PC_NAME_MAX);
  // pathconf() answers -1 when it fails or knows no limit. Less 4 and cast to an unsigned size,
  // that would ask for an enormous string.
  ASSERT_GE(longest, 16);
  // The four characters of ".MAD" count towards the limit: for 255, the name is 251 times "w" plus
  // the ending. A temporary name formed by adding to such a name would be refused by the file
  // system.
  const std::string name = std::string(static_cast<std::size_t>(longest) - 4, 'w') + ".MAD";
  const fs::path path = dir_ / name;
  MadDocument doc = SampleDocuments::Walk();
  doc.FileName = path.string();
  ASSERT_TRUE(SaveMadFile(doc)) << "a new file";
  // A changed value shows that the file read back comes from the second save and not the first.
  doc.Version = 999;
  ASSERT_TRUE(SaveMadFile(doc)) << "over the file";
  MadDocument back;
  back.FileName = path.string();
  ASSERT_TRUE(ReadMadFile(back));
  EXPECT_EQ(back.Version, 999);
  EXPECT_EQ(EntriesIn(dir_), 1u);
}

// Extended attributes, set or read; errno tells why not.
bool SetAttribute(const fs::path& path, const std::string& name, const std::string& value) {
  return ::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}
// A value longer than the 256 bytes of the buffer makes getxattr() fail, so it too comes back as
// "(none)". The values used here are far shorter; the ACL takes 44 bytes.
std::string Attribute(const fs::path& path, const std::string& name) {
  char value[256];
  const ssize_t size = ::getxattr(path.c_str(), name.c_str(), value, sizeof value);
  return size < 0 ? "(none)" : std::string(value, static_cast<std::size_t>(size));
}

// The POSIX access ACL "user::rw-, user:nobody:rw-, group::r--, mask::rw-,
// other::---" as the kernel stores it in system.posix_acl_access.
std::string AccessAclGivingNobodyWrite() {
  std::string acl;
  // Low byte first, whatever the byte order of the machine, as the stored form demands. `word32`
  // likewise writes its low half first, so 2 becomes 02 00 00 00.
  auto word16 = [&](unsigned v) {
    acl += static_cast<char>(v & 0xFF);
    acl += static_cast<char>(v >> 8);
  };
  auto word32 = [&](unsigned v) {
    word16(v & 0xFFFF);
    word16(v >> 16);
  };
  // Eight bytes an entry: `entry(0x04, 4, 0xFFFFFFFF)` gives 04 00 04 00 FF FF FF FF. Permissions
  // add up from read 4 and write 2, and the id matters only for the entry that names a user. The
  // entries must stay in this order, or the kernel refuses the list.
  auto entry = [&](unsigned tag, unsigned permissions, unsigned id) {
    word16(tag);
    word16(permissions);
    word32(id);
  };
  word32(2);  // the version
  entry(0x01, 6, 0xFFFFFFFF);
  entry(0x02, 6, test::kNobody);
  entry(0x04, 4, 0xFFFFFFFF);
  entry(0x10, 6, 0xFFFFFFFF);
  entry(0x20, 0, 0xFFFFFFFF);
  return acl;
}

TEST_F(HostileFileSystem, TheReplacementKeepsTheExtendedAttributesAndTheAcl) {
  const fs::path path = dir_ / "walk.MAD";
  test::PutFile(path, "old");
  if (!SetAttribute(path, "user.orbel.origin", "rig 7"))
    GTEST_SKIP() << "the file system takes no user attributes here: " << std::strerror(errno);
  const bool acl = SetAttribute(path, "system.posix_acl_access", AccessAclGivingNobodyWrite());
  if (!acl)
    std::cout << "[ SKIPPED  ] the ACL part: the file system takes no ACL here: " << std::strerror(errno) << '\n';
  const std::string aclBefore = Attribute(path, "system.posix_acl_access");
  // Taken after the ACL is set, because setting it also changes the mode: the group bits then show
  // the mask.
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);

  const std::string result = test::AsOrdinaryUser(dir_, [&]() -> std::string {
    MadDocument doc = SampleDocuments::Walk();
    doc.FileName = path.string();
    if (MadStatus status = SaveMadFile(doc); !status) return status.message;
    return "";
  });
  ASSERT_EQ(result, "");

  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  // A new inode number means a new file took over the name, so the attributes checked below can
  // only be there because the save carried them over.
  EXPECT_NE(after.st_ino, before.st_ino) << "the file was replaced, not written in place";
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(Attribute(path, "user.orbel.origin"), "rig 7");
  if (acl) {
    EXPECT_EQ(Attribute(path, "system.posix_acl_access"), aclBefore);
  }
  EXPECT_EQ(EntriesIn(dir_), 1u);
}

// What an ordinary user cannot give a new file keeps the file written in place.
TEST_F(HostileFileSystem, AnAttributeOrGroupTheUserCannotGiveANewFileIsKeptByWritingInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a file the super-user prepared for another user";
  // `what` names the case in messages and is also its folder's name. `prepare` answers false with
  // `errno` set when the case cannot be set up here, and `kept` checks after the save that the
  // special property is still there.
  struct Case {
    const char* what;
    std::function<bool(const fs::path&)> prepare;  // after the file was given to nobody
    std::function<bool(const fs::path&)> kept;
  };
  const Case cases[] = {
      {"a security attribute", [](const fs::path& p) { return SetAttribute(p, "security.orbel", "label"); },
       [](const fs::path& p) { return Attribute(p, "security.orbel") == "label"; }},
      {"a group the user is no member of", [](const fs::path& p) { return ::lchown(p.c_str(), test::kNobody, 0) == 0; },
       [](const fs::path& p) {
         struct stat info {};
         return ::stat(p.c_str(), &info) == 0 && info.st_gid == 0;
       }},
  };
  for (const Case& c : cases) {
    const fs::path folder = dir_ / c.what;
    fs::create_directories(folder);
    const fs::path path = folder / "walk.MAD";
    test::PutFile(path, std::string(3000, 'x'));
    // This sets the group as well, so it must come before `prepare`, whose second case then
    // changes the group to 0.
    ASSERT_EQ(::chown(path.c_str(), test::kNobody, test::kNobody), 0);
    if (!c.prepare(path)) {
      std::cout << "[ SKIPPED  ] " << c.what << ": " << std::strerror(errno) << '\n';
      continue;
    }
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const std::string result = test::AsOrdinaryUser(folder,
                                                    [&]() -> std::string {
                                                      MadDocument doc = SampleDocuments::Walk();
                                                      doc.FileName = path.string();
                                                      if (MadStatus status = SaveMadFile(doc); !status)
                                                        return status.message;
                                                      return "";
                                                    },
                                                    {path});
    EXPECT_EQ(result, "") << c.what;
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // The opposite of the test before: the same inode number shows that the existing file was
    // written and no new one took its place.
    EXPECT_EQ(after.st_ino, before.st_ino) << c.what << ": written in place";
    EXPECT_TRUE(c.kept(path)) << c.what;
    MadDocument back;
    back.FileName = path.string();
    EXPECT_TRUE(ReadMadFile(back)) << c.what << ": the new content is whole";
    EXPECT_EQ(EntriesIn(folder), 1u) << c.what;
  }
}

// A save interrupted by a signal removes its temporary file and ends the
// process as the signal would. The child stops half-way through the save and
// tells the test, which sends the signal.
TEST_F(HostileFileSystem, ASignalDuringASaveRemovesTheTemporaryFileAndEndsTheProgram) {
  const fs::path path = dir_ / "walk.MAD";
  test::PutFile(path, "the user's old work");
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves only through _exit() or the signal. Returning from here would run the rest
    // of the test and the teardown a second time, in the child. The exit codes 2, 3 and 4 tell in
    // the failure message below how far it got.
    if (child == 0) {
      ::close(ready[0]);
      SafeFileWriter file(path.string());
      if (!file.Open()) ::_exit(2);
      const std::vector<std::uint8_t> block(1 << 20, 0x5A);
      // Eight blocks of 1 MiB are written and the save is left unfinished, so the temporary file
      // is in the folder when the signal arrives.
      for (int i = 0; i < 8; ++i) file.Write(block.data(), block.size());
      if (::write(ready[1], "w", 1) != 1) ::_exit(3);
      // At most 300 times 0.1 s, about 30 seconds, so a child that gets no signal does not stay
      // around for good.
      for (int i = 0; i < 300; ++i) ::usleep(100000);  // the signal comes meanwhile
      ::_exit(4);
    }
    ::close(ready[1]);
    char got = 0;
    // Waits until the child has written its blocks. As the parent has closed its own writing end,
    // a child that ends early makes read() return 0, and the test fails instead of hanging.
    ASSERT_EQ(::read(ready[0], &got, 1), 1) << "the child could not start its save";
    ::close(ready[0]);
    EXPECT_EQ(EntriesIn(dir_), 2u) << "the temporary file is there while the save runs";
    ASSERT_EQ(::kill(child, signal), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // True only if the signal itself ended the child. A handler that cleaned up and then called
    // exit would fail here, and only in that case does the exit status printed have a meaning.
    EXPECT_TRUE(WIFSIGNALED(status)) << "signal " << signal << ": exit status " << WEXITSTATUS(status);
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), signal);
    }
    EXPECT_EQ(EntriesIn(dir_), 1u) << "signal " << signal << " left the temporary file";
    EXPECT_EQ(test::FileContents(path), "the user's old work");
  }
}

// Does nothing; its address is what counts, as a mark that differs from the default handling and
// can be recognised after the save.
void CountSignal(int) {}

TEST_F(HostileFileSystem, ASaveGivesTheSignalsBackToTheHandlersTheyHadBefore) {
  struct sigaction own {};
  own.sa_handler = CountSignal;
  struct sigaction old[3]{};
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  for (int i = 0; i < 3; ++i) ASSERT_EQ(::sigaction(signals[i], &own, &old[i]), 0);
  MadDocument doc = SampleDocuments::Walk();
  doc.FileName = (dir_ / "walk.MAD").string();
  // Not an ASSERT: the loop below must run even after a failed save, or the test program would
  // keep these handlers.
  EXPECT_TRUE(SaveMadFile(doc));
  for (int i = 0; i < 3; ++i) {
    struct sigaction now {};
    // One call does both jobs: it puts back the handler the test program had and reports in `now`
    // the one in force after the save.
    ASSERT_EQ(::sigaction(signals[i], &old[i], &now), 0);
    EXPECT_EQ(now.sa_handler, &CountSignal) << "signal " << signals[i];
  }
}

#endif

}  // namespace
}  // namespace orbel
