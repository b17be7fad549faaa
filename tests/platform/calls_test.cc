// The backend's system-call table through the test seam: a fault reaches
// every group of calls the platform makes, with the error the test chose,
// on both backends; short transfers are what File reports; and a child
// process can be ended at each call that changes the disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/folder_search.h"
#include "platform/platform.h"
#include "platform/protect.h"
#include "platform/settings.h"
#include "platform/stdio_file.h"
#include "platform/testing/test_seam.h"
#include "platform_test_util.h"
#include "support/fault_injection.h"
#include "support/other_process.h"

namespace lobbystore::platform {
namespace {

using testing::ReadWhole;
using testing::SeamGuard;
using testing::TempFolder;
using testing::WriteWhole;

// An error no call of these tests would give by itself.
#if defined(_WIN32)
constexpr uint32_t kChosenError = 1117;  // ERROR_IO_DEVICE
#else
constexpr uint32_t kChosenError = 121;  // EREMOTEIO
#endif

File OpenForWriting(const std::u16string& path) {
  return File::Open(path.c_str(), Access::kWrite, Share::kNone,
                    Disposition::kCreateAlways);
}

TEST(CallsTest, TableIsNamedAndWalksByName) {
  std::set<std::string> names;
  for (const char* name = seam::NextSystemCall(nullptr); name != nullptr;
       name = seam::NextSystemCall(name)) {
    EXPECT_TRUE(names.insert(name).second) << name << " twice";
    EXPECT_NE(seam::GetSystemCall(name), nullptr) << name;
  }
#if defined(_WIN32)
  for (const char* name : {"CreateFileW", "WriteFile", "MoveFileExW"}) {
#else
  for (const char* name : {"open", "write", "fsync"}) {
#endif
    EXPECT_EQ(names.count(name), 1u) << name;
  }
  EXPECT_FALSE(seam::SetSystemCall("no such call", nullptr));
  EXPECT_EQ(seam::GetSystemCall("no such call"), nullptr);
}

TEST(CallsTest, ReplacedEntryIsWhatTheBackendCallsUntilRestored) {
  TempFolder temp;
  const std::u16string path = temp.Path(u"a.dat");
  ASSERT_TRUE(WriteWhole(path, "a"));
  SeamGuard guard;
  seam::FreezeClock(1234);
  EXPECT_EQ(UnixTime(), 1234u);
  uint64_t seconds = 0;
  ASSERT_TRUE(FileTimeSeconds(&seconds));
  EXPECT_EQ(seconds, 1234u + 11644473600u);
  seam::Restore();
  EXPECT_GT(UnixTime(), 1600000000u);
}

TEST(CallsTest, FailingWriteReachesTheCallerWithItsError) {
  TempFolder temp;
  std::u16string path = temp.Path(u"out.dat");
  File file = OpenForWriting(path);
  ASSERT_TRUE(file.IsOpen());
  {
    SeamGuard guard;
    test::FailWrites(1, test::kUntilRestored);
    uint32_t written = 77;
    EXPECT_FALSE(file.Write("abc", 3, &written));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(LastError(), ErrorDiskFull());
  }
  // Restored: the real write goes through again.
  uint32_t written = 0;
  EXPECT_TRUE(file.Write("abc", 3, &written));
  EXPECT_EQ(written, 3u);
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(ReadWhole(path), "abc");
}

// Only the third write fails, after writing part of its bytes: the way a
// disk fills up in the middle of a file.
TEST(CallsTest, NthWriteFailsAfterAPartialWrite) {
  TempFolder temp;
  std::u16string path = temp.Path(u"out.dat");
  File file = OpenForWriting(path);
  ASSERT_TRUE(file.IsOpen());
  SeamGuard guard;
  test::FailWrites(3, 1, test::Lands::kHalf);
  uint32_t written = 0;
  EXPECT_TRUE(file.Write("1111", 4, &written));
  EXPECT_TRUE(file.Write("2222", 4, &written));
  EXPECT_FALSE(file.Write("3333", 4, &written));
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(LastError(), ErrorDiskFull());
  EXPECT_EQ(test::WritesSeen(), 3);
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(ReadWhole(path), "1111222233");
}

// A short write: Windows reports the fewer bytes as done; the POSIX backend
// asks again for the rest and finds the disk full.
TEST(CallsTest, ShortWriteIsReportedAsTheSystemWould) {
  TempFolder temp;
  std::u16string path = temp.Path(u"out.dat");
  File file = OpenForWriting(path);
  ASSERT_TRUE(file.IsOpen());
  SeamGuard guard;
  test::HalveWrites(1);
  uint32_t written = 0;
#if defined(_WIN32)
  EXPECT_TRUE(file.Write("abcd", 4, &written));
#else
  EXPECT_FALSE(file.Write("abcd", 4, &written));
  EXPECT_EQ(LastError(), ErrorDiskFull());
#endif
  EXPECT_EQ(written, 2u);
  EXPECT_TRUE(file.Write("ef", 2, &written));
  EXPECT_EQ(written, 2u);
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(ReadWhole(path), "abef");
}

TEST(CallsTest, ShortReadAndFailingCloseAreReported) {
  TempFolder temp;
  std::u16string path = temp.Path(u"in.dat");
  ASSERT_TRUE(WriteWhole(path, "0123456789"));
  File file = File::Open(path.c_str(), Access::kRead, Share::kNone,
                         Disposition::kOpenExisting);
  ASSERT_TRUE(file.IsOpen());
  SeamGuard guard;
  seam::Fault shortRead;
  shortRead.calls = seam::OfClass(seam::kReadsData);
  shortRead.action = seam::Action::kShorten;
  shortRead.keepNumerator = 3;
  shortRead.keepDenominator = 10;
  seam::Arm(shortRead);
  char buffer[10];
  uint32_t got = 0;
  EXPECT_TRUE(file.Read(buffer, 10, &got));
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(std::string(buffer, 3), "012");

  // The handle is given up even when the close reports failure: nothing
  // holds the file afterwards.
  test::FailCloses();
  EXPECT_FALSE(file.Close());
  EXPECT_EQ(LastError(), ErrorIo());
  EXPECT_FALSE(file.IsOpen());
  seam::Restore();
  EXPECT_TRUE(DeleteFile(path.c_str()));
}

// One case per group of calls the platform makes: the chosen calls fail
// with the chosen error, and the operation reports it.
struct GroupCase {
  const char* name;
  seam::Calls calls;
  // Runs the operation with the fault armed; false when it failed.
  std::function<bool(TempFolder&)> run;
  // Whether the operation passes the system's error on as it stands.
  bool keepsError = true;
};

std::vector<GroupCase> GroupCases(){return {
    {"files: open", seam::OfClass(seam::kOpensFile, seam::Group::kFiles),
     [](TempFolder& temp) {
       return OpenForWriting(temp.Path(u"new.dat")).IsOpen();
     }},
    {"files: seek", seam::OfClass(seam::kMovesPosition, seam::Group::kFiles),
     [](TempFolder& temp) {
       File file = OpenForWriting(temp.Path(u"new.dat"));
       uint32_t position = 0;
       return file.Seek(0, SeekOrigin::kEnd, &position);
     }},
    {"files: lock", seam::OfClass(seam::kLocksRange),
     [](TempFolder& temp) {
       File file = OpenForWriting(temp.Path(u"new.dat"));
       return file.Lock(0, 4);
     }},
    {"streams", seam::InGroup(seam::Group::kStreams),
     [](TempFolder& temp) {
       return StdioFile::Open(temp.Path(u"s.dat").c_str(),
                              StdioMode::kWriteBinary)
           .IsOpen();
     }},
    {"streams: flush", seam::Named("fflush"),
     [](TempFolder& temp) {
       StdioFile stream = StdioFile::Open(temp.Path(u"s.dat").c_str(),
                                          StdioMode::kWriteBinary);
       return stream.Write("abc", 3) == 3 && stream.Flush();
     }},
    {"settings files: a write", seam::OfClass(seam::kChangesDisk),
     [](TempFolder& temp) {
       return WriteSettingsText(temp.Path(u"s.ini").c_str(), u"Section", u"Key",
                                u"value");
     }},
    {"folder search", seam::InGroup(seam::Group::kFolderSearch),
     [](TempFolder& temp) {
       FolderSearch search;
       FoundEntry entry;
       return search.First((temp.Path(u"") + u"*").c_str(), &entry);
     }},
    {"data protection", seam::InGroup(seam::Group::kProtection),
     []([[maybe_unused]] TempFolder& temp) {
#if !defined(_WIN32)
       // The user's key is made in the temporary folder, not at home.
       const char* home = std::getenv("XDG_CONFIG_HOME");
       const std::string saved = home != nullptr ? home : "";
       setenv("XDG_CONFIG_HOME", temp.root().string().c_str(), 1);
#endif
       std::vector<uint8_t> out;
       const bool ok = ProtectForUser("abc", 3, &out);
#if !defined(_WIN32)
       if (home != nullptr) {
         setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
       } else {
         unsetenv("XDG_CONFIG_HOME");
       }
#endif
       return ok;
     },
#if defined(_WIN32)
     true},
#else
     false},  // a failed random source is reported as an I/O error
#endif
    {"paths: move", seam::OfClass(seam::kMovesFile),
     [](TempFolder& temp) {
       WriteWhole(temp.Path(u"from.dat"), "a");
       return MoveFile(temp.Path(u"from.dat").c_str(),
                       temp.Path(u"to.dat").c_str(), true);
     }},
    {"paths: delete", seam::OfClass(seam::kDeletesFile),
     [](TempFolder& temp) {
       WriteWhole(temp.Path(u"gone.dat"), "a");
       return DeleteFile(temp.Path(u"gone.dat").c_str());
     }},
    {"paths: create folder", seam::OfClass(seam::kChangesDisk),
     [](TempFolder& temp) { return CreateFolder(temp.Path(u"sub").c_str()); }},
    {"paths: read-only", seam::OfClass(seam::kChangesDisk),
     [](TempFolder& temp) {
       WriteWhole(temp.Path(u"ro.dat"), "a");
       return SetReadOnly(temp.Path(u"ro.dat").c_str(), true);
     }},
    {"clock", seam::InGroup(seam::Group::kClock),
     [](TempFolder&) {
       uint64_t seconds = 0;
       return FileTimeSeconds(&seconds);
     },
     false},  // POSIX reports a time it cannot convert as an overflow
    {"executable path", seam::InGroup(seam::Group::kExecutablePath),
     [](TempFolder&) {
       char16_t path[1024];
       return ExecutablePath(path, 1024) != 0;
     }},
    {"modules", seam::InGroup(seam::Group::kModules),
     [](TempFolder&) {
       return FindLoadedModuleExport(u"factory.dll", "GetFactory") != nullptr;
     },
     false},  // a module that cannot be had is reported as not found
};
}  // namespace

TEST(CallsTest, EveryGroupFailsWithTheChosenError) {
  for (const GroupCase& c : GroupCases()) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    ASSERT_TRUE(c.run(temp)) << "works without the fault";
    TempFolder faulty;
    SeamGuard guard;
    test::FailCalls(c.calls, kChosenError);
    SetLastError(0);
    EXPECT_FALSE(c.run(faulty));
    if (c.keepsError) {
      EXPECT_EQ(LastError(), kChosenError);
    }
  }
}

TEST(CallsTest, FailedSettingsWriteLeavesTheFile) {
  TempFolder temp;
  const std::u16string path = temp.Path(u"s.ini");
  ASSERT_TRUE(WriteSettingsText(path.c_str(), u"A", u"k", u"1"));
  const std::string before = ReadWhole(path);
  SeamGuard guard;
  test::FailCalls(seam::OfClass(seam::kChangesDisk), kChosenError);
  EXPECT_FALSE(WriteSettingsText(path.c_str(), u"A", u"k", u"2"));
  seam::Restore();
  EXPECT_EQ(ReadWhole(path), before);
}

TEST(CallsTest, HiddenModuleIsNotFoundAndOthersAre) {
  ASSERT_NE(FindLoadedModuleExport(u"factory.dll", "GetFactory"), nullptr);
  SeamGuard guard;
  seam::HideLoadedModule(u"Factory.DLL");
  EXPECT_EQ(FindLoadedModuleExport(u"factory.dll", "GetFactory"), nullptr);
  EXPECT_NE(FindLoadedModuleExport(u"Utility.dll", "GetLog"), nullptr);
}

#if !defined(_WIN32)
// A move between file systems copies beside the target; the copy's flush
// goes through the table, and its failure leaves no copy behind.
TEST(CallsTest, CrossDeviceCopyFailsAtItsFlush) {
  TempFolder temp;
  const std::u16string from = temp.Path(u"from.dat");
  const std::u16string to = temp.Path(u"to.dat");
  ASSERT_TRUE(WriteWhole(from, "source"));
  ASSERT_TRUE(WriteWhole(to, "target"));
  SeamGuard guard;
  test::FailCalls(seam::Named("rename"), 18 /* EXDEV */, 1, 1);
  test::FailCalls(seam::Named("fsync"), kChosenError);
  EXPECT_FALSE(MoveFile(from.c_str(), to.c_str(), true));
  EXPECT_EQ(LastError(), kChosenError);
  seam::Restore();
  EXPECT_EQ(ReadWhole(from), "source");
  EXPECT_EQ(ReadWhole(to), "target");
  FolderSearch search;
  FoundEntry entry;
  int names = 0;
  for (bool more = search.First((temp.Path(u"") + u"*").c_str(), &entry); more;
       more = search.Next(&entry)) {
    ++names;
  }
  EXPECT_EQ(names, 4);  // ".", "..", and the two files
}
#endif

TEST(CallsTest, ChangesAreCountedAndReadsAreNot) {
  TempFolder temp;
  const std::u16string path = temp.Path(u"a.dat");
  ASSERT_TRUE(WriteWhole(path, "abc"));
  SeamGuard guard;
  test::FailCalls(seam::OfClass(seam::kChangesDisk), kChosenError);
  EXPECT_EQ(ReadWhole(path), "abc");  // the standard library, not the table
  File reader = File::Open(path.c_str(), Access::kRead, Share::kRead,
                           Disposition::kOpenExisting);
  ASSERT_TRUE(reader.IsOpen()) << "an open for reading changes nothing";
  char buffer[3];
  uint32_t got = 0;
  EXPECT_TRUE(reader.Read(buffer, 3, &got));
  EXPECT_EQ(got, 3u);
  reader.Close();
  seam::Restore();

  seam::CountChanges();
  File writer = OpenForWriting(temp.Path(u"b.dat"));
  uint32_t written = 0;
  ASSERT_TRUE(writer.Write("xy", 2, &written));
  ASSERT_TRUE(writer.Close());
  EXPECT_EQ(test::ChangesSeen(), 2);  // the create, the write
}

TEST(CallsTest, CloseAtScopeEndKeepsTheCallersError) {
  TempFolder temp;
  std::u16string path = temp.Path(u"a.dat");
  {
    File file = File::Open(path.c_str(), Access::kWrite, Share::kNone,
                           Disposition::kCreateNew);
    ASSERT_TRUE(file.IsOpen());
    SetLastError(ErrorDiskFull());
  }
  EXPECT_EQ(LastError(), ErrorDiskFull());
}

// The child's step: three files, each created and then written.
constexpr int kFiles = 3;
constexpr int kChangesPerFile = 2;

std::u16string NumberedFile(const std::u16string& folder, int i) {
  return folder + TempFolder::kSeparator + u"f" +
         static_cast<char16_t>(u'0' + i) + u".dat";
}

void WriteThreeFiles(const std::u16string& folder) {
  for (int i = 1; i <= kFiles; ++i) {
    File file = OpenForWriting(NumberedFile(folder, i));
    uint32_t written = 0;
    if (!file.Write("abc", 3, &written)) return;
  }
}

const test::ChildStepName kWriteThreeFiles("write-three-files",
                                           WriteThreeFiles);

// The child is ended at each change in turn, until it runs to its end; the
// files it left are those of the changes before the crash, and none after.
TEST(CallsTest, ChildEndsAtTheNthChange) {
  TempFolder temp;
  int crashAt = 1;
  for (;; ++crashAt) {
    SCOPED_TRACE(crashAt);
    const std::u16string folder =
        temp.Path(u"run") + static_cast<char16_t>(u'a' + crashAt);
    ASSERT_TRUE(CreateFolder(folder.c_str()));
    const int exitCode =
        test::RunStepInChild("write-three-files", folder, crashAt);
    if (exitCode == 0) break;
    ASSERT_EQ(exitCode, seam::kCrashExitCode);
    const int changesMade = crashAt - 1;
    for (int i = 1; i <= kFiles; ++i) {
      const int changesOfFile =
          std::min(std::max(changesMade - (i - 1) * kChangesPerFile, 0),
                   kChangesPerFile);
      const std::u16string path = NumberedFile(folder, i);
      EXPECT_EQ(testing::Exists(path), changesOfFile >= 1) << i;
      if (changesOfFile >= 1) {
        EXPECT_EQ(ReadWhole(path), changesOfFile == 2 ? "abc" : "") << i;
      }
    }
    ASSERT_LT(crashAt, 20) << "the step never ran to its end";
  }
  EXPECT_EQ(crashAt, kFiles * kChangesPerFile + 1);
}

}  // namespace lobbystore::platform
}  // namespace lobbystore::platform
