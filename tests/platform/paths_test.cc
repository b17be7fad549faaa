// Folders, deleting and moving files, path rules, and the process queries
// (executable path, loaded-module exports, clocks).
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "platform/platform.h"
#include "platform/testing/test_seam.h"
#include "platform_test_util.h"

namespace lobbystore::platform {
namespace {

using testing::Exists;
using testing::kSeparator;
using testing::ReadWhole;
using testing::TempFolder;
using testing::WriteWhole;

// The separator is put in without looking at the ends, so `a` must not already end in one, or the
// path gets two in a row.
std::u16string Join(const std::u16string& a, const std::u16string& b) {
  return a + kSeparator + b;
}

TEST(FolderTest, CreateNeedsParentAndRefusesExisting) {
  TempFolder temp;
  std::u16string folder = temp.Path(u"config");
  EXPECT_FALSE(PathExists(folder.c_str()));
  ASSERT_TRUE(CreateFolder(folder.c_str()));
  EXPECT_TRUE(PathExists(folder.c_str()));
  EXPECT_FALSE(CreateFolder(folder.c_str())) << "an existing folder";

  std::u16string deep = Join(Join(folder, u"missing"), u"child");
  EXPECT_FALSE(CreateFolder(deep.c_str())) << "the parent is missing";
  EXPECT_FALSE(PathExists(deep.c_str()));
}

TEST(FolderTest, RemoveOnlyWhenEmpty) {
  TempFolder temp;
  std::u16string folder = temp.Path(u"Dynamic");
  ASSERT_TRUE(CreateFolder(folder.c_str()));
  std::u16string file = Join(folder, u"Buddies.dat");
  ASSERT_TRUE(WriteWhole(file, "x"));
  EXPECT_FALSE(RemoveFolder(folder.c_str()));
  EXPECT_TRUE(Exists(file));
  ASSERT_TRUE(DeleteFile(file.c_str()));
  EXPECT_TRUE(RemoveFolder(folder.c_str()));
  EXPECT_FALSE(PathExists(folder.c_str()));
  EXPECT_FALSE(RemoveFolder(folder.c_str())) << "already gone";
}

TEST(DeleteTest, MissingFileAndFolderAreRefused) {
  TempFolder temp;
  std::u16string missing = temp.Path(u"missing.dat");
  EXPECT_FALSE(DeleteFile(missing.c_str()));
  std::u16string folder = temp.Path(u"folder");
  ASSERT_TRUE(CreateFolder(folder.c_str()));
  EXPECT_FALSE(DeleteFile(folder.c_str()));
  EXPECT_TRUE(PathExists(folder.c_str()));
}

TEST(DeleteTest, HeldFileCannotBeDeleted) {
  TempFolder temp;
  std::u16string path = temp.Path(u"held.dat");
  ASSERT_TRUE(WriteWhole(path, "data"));
  // Share::kRead lets other readers in, yet it blocks deletion just as Share::kNone does. The
  // holder lives for one pass of the loop, so its handle is closed before the next pass and before
  // the DeleteFile after the loop, which must succeed.
  for (Share share : {Share::kNone, Share::kRead}) {
    File holder = File::Open(path.c_str(), Access::kRead, share,
                             Disposition::kOpenExisting);
    ASSERT_TRUE(holder.IsOpen());
    EXPECT_FALSE(DeleteFile(path.c_str()));
    // The error has to tell a file in use from a read-only one, for which the move test below
    // expects ErrorAccessDenied.
    EXPECT_EQ(LastError(), ErrorSharingViolation());
    EXPECT_TRUE(Exists(path));
  }
  EXPECT_TRUE(DeleteFile(path.c_str()));
  EXPECT_FALSE(Exists(path));
}

// One row of the move table. A move fails only with a target present and `replace` off, so
// `succeeds` equals !targetExists || replace in the four rows.
struct MoveCase {
  const char* name;
  bool targetExists;
  bool replace;
  bool succeeds;
};

class MoveTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MoveTest, ReplacesOnlyWhenAsked) {
  const MoveCase& c = GetParam();
  TempFolder temp;
  std::u16string from = temp.Path(u"ADIndexT.tmp");
  std::u16string to = temp.Path(u"ADIndex.dat");
  ASSERT_TRUE(WriteWhole(from, "new bytes"));
  if (c.targetExists) {
    ASSERT_TRUE(WriteWhole(to, "old"));
  }

  EXPECT_EQ(MoveFile(from.c_str(), to.c_str(), c.replace), c.succeeds)
      << LastError();
  if (c.succeeds) {
    EXPECT_FALSE(Exists(from));
    EXPECT_EQ(ReadWhole(to), "new bytes");
  } else {
    EXPECT_EQ(ReadWhole(from), "new bytes");
    EXPECT_EQ(ReadWhole(to), "old");
  }
}

INSTANTIATE_TEST_SUITE_P(
    All, MoveTest,
    ::testing::Values(MoveCase{"ToFreeName", false, false, true},
                      MoveCase{"ToFreeNameReplacing", false, true, true},
                      MoveCase{"OntoExisting", true, false, false},
                      MoveCase{"OntoExistingReplacing", true, true, true}),
    [](const ::testing::TestParamInfo<MoveCase>& info) {
      // gtest appends this name to the test's, as in
      // All/MoveTest.ReplacesOnlyWhenAsked/ToFreeName, so it must be unique among the rows and
      // made of letters, digits or underscores.
      return std::string(info.param.name);
    });

TEST(MoveTest, HeldOrReadOnlyFilesAreNotMovedOver) {
  TempFolder temp;
  std::u16string from = temp.Path(u"from.dat");
  std::u16string to = temp.Path(u"to.dat");
  ASSERT_TRUE(WriteWhole(from, "source"));
  ASSERT_TRUE(WriteWhole(to, "target"));
  {
    // `replace` is true in every move of this test, so a refusal cannot come from the target's
    // mere existence. Here it is the source that is held; the braces close the holder before the
    // next step.
    File holder = File::Open(from.c_str(), Access::kRead, Share::kRead,
                             Disposition::kOpenExisting);
    ASSERT_TRUE(holder.IsOpen());
    EXPECT_FALSE(MoveFile(from.c_str(), to.c_str(), true));
  }
  {
    File holder = File::Open(to.c_str(), Access::kRead, Share::kRead,
                             Disposition::kOpenExisting);
    ASSERT_TRUE(holder.IsOpen());
    EXPECT_FALSE(MoveFile(from.c_str(), to.c_str(), true));
  }
  ASSERT_TRUE(SetReadOnly(to.c_str(), true));
  EXPECT_FALSE(MoveFile(from.c_str(), to.c_str(), true));
  EXPECT_EQ(LastError(), ErrorAccessDenied());
  EXPECT_EQ(ReadWhole(from), "source");
  EXPECT_EQ(ReadWhole(to), "target");

  // A read-only source moves, and stays read-only.
  ASSERT_TRUE(SetReadOnly(to.c_str(), false));
  ASSERT_TRUE(SetReadOnly(from.c_str(), true));
  EXPECT_TRUE(MoveFile(from.c_str(), to.c_str(), true)) << LastError();
  // `to` was made writable just before the move, so the mark seen here came along with the source.
  EXPECT_TRUE(IsReadOnly(to.c_str()));
  EXPECT_EQ(ReadWhole(to), "source");
}

TEST(MoveTest, MissingSourceFails) {
  TempFolder temp;
  std::u16string from = temp.Path(u"nothing.dat");
  std::u16string to = temp.Path(u"to.dat");
  EXPECT_FALSE(MoveFile(from.c_str(), to.c_str(), true));
  EXPECT_FALSE(Exists(to));
}

TEST(MoveTest, FoldersMoveToo) {
  TempFolder temp;
  std::u16string from = temp.Path(u"old");
  std::u16string to = temp.Path(u"new");
  ASSERT_TRUE(CreateFolder(from.c_str()));
  ASSERT_TRUE(WriteWhole(Join(from, u"inside.txt"), "in"));
  ASSERT_TRUE(MoveFile(from.c_str(), to.c_str(), false)) << LastError();
  EXPECT_EQ(ReadWhole(Join(to, u"inside.txt")), "in");
  EXPECT_FALSE(Exists(from));
}

TEST(PathRuleTest, SeparatorsAndAbsolutePaths) {
  // The backslash separates on both platforms, while the slash is judged per platform below. Null
  // and empty paths get a plain false from IsAbsolutePath, so a caller needs no check of its own.
  EXPECT_TRUE(IsPathSeparator(u'\\'));
  EXPECT_FALSE(IsPathSeparator(u'a'));
  EXPECT_FALSE(IsPathSeparator(u':'));
  EXPECT_FALSE(IsAbsolutePath(nullptr));
  EXPECT_FALSE(IsAbsolutePath(u""));
  EXPECT_FALSE(IsAbsolutePath(u"config\\Dynamic\\Buddies.dat"));
  EXPECT_FALSE(IsAbsolutePath(u"\\config\\Dynamic"));
#if defined(_WIN32)
  EXPECT_FALSE(IsPathSeparator(u'/'));
  EXPECT_TRUE(IsAbsolutePath(u"C:\\data\\x.dat"));
  EXPECT_TRUE(IsAbsolutePath(u"x:y"));
  EXPECT_TRUE(IsAbsolutePath(u"\\\\server\\share\\x.dat"));
  EXPECT_FALSE(IsAbsolutePath(u"/tmp/x.dat"));
#else
  EXPECT_TRUE(IsPathSeparator(u'/'));
  EXPECT_TRUE(IsAbsolutePath(u"/tmp/x.dat"));
  // Drive letters and share names mean nothing here; MapPath turns such paths into relative ones
  // as well.
  EXPECT_FALSE(IsAbsolutePath(u"C:\\data\\x.dat"));
  EXPECT_FALSE(IsAbsolutePath(u"\\\\server\\share\\x.dat"));
#endif
  // Our temporary folders are absolute by the backend's own rule.
  TempFolder temp;
  EXPECT_TRUE(IsAbsolutePath(temp.Path().c_str()));
}

TEST(ProcessTest, ExecutablePathNamesThisProgram) {
  char16_t path[1024];
  uint32_t length = ExecutablePath(path, 1024);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(std::u16string(path).size(), length);
  EXPECT_TRUE(IsAbsolutePath(path));
  EXPECT_TRUE(PathExists(path));
  // Ties the test to the program's file name: building these tests under a name without
  // "platform_tests" in its path makes this fail.
  EXPECT_NE(std::u16string(path).find(u"platform_tests"), std::u16string::npos);

  // Too small a buffer gets nothing rather than a cut path.
  char16_t small[4] = {u'x', u'x', u'x', u'x'};
  // The buffer starts full of 'x', so the zero checked next proves that the call wrote an empty
  // string and did not leave the buffer alone.
  EXPECT_EQ(ExecutablePath(small, 4), 0u);
  EXPECT_EQ(small[0], 0);
  // The size counts the terminating zero and the result does not: with a path of 30 characters, a
  // buffer of 30 gives 0 and one of 31 gives 30.
  EXPECT_EQ(ExecutablePath(path, length), 0u);
  EXPECT_EQ(ExecutablePath(path, length + 1), length);
}

TEST(ProcessTest, ExecutablePathCanBeRedirectedForTests) {
  char16_t real[1024];
  uint32_t realLength = ExecutablePath(real, 1024);
  ASSERT_GT(realLength, 0u);
  TempFolder temp;
  std::u16string fake = temp.Path(u"host.exe");
  // The path is taken as given; no file named host.exe is created in the folder. The setting
  // outlasts this call, so the test has to take it back with null, or later tests would see the
  // false path.
  SetExecutablePathForTesting(fake.c_str());
  char16_t path[1024];
  EXPECT_EQ(ExecutablePath(path, 1024), fake.size());
  EXPECT_EQ(std::u16string(path), fake);
  EXPECT_EQ(ExecutablePath(path, static_cast<uint32_t>(fake.size())), 0u);
  SetExecutablePathForTesting(nullptr);
  EXPECT_EQ(ExecutablePath(path, 1024), realLength);
  EXPECT_EQ(std::u16string(path), std::u16string(real));
}

TEST(ProcessTest, ModuleExportsAreFoundOnlyInLoadedModules) {
  EXPECT_EQ(FindLoadedModuleExport(u"NoSuchModule.dll", "GetLog"), nullptr);
  // Test programs load the host kit at start.
  EXPECT_NE(FindLoadedModuleExport(u"Utility.dll", "GetLog"), nullptr);
  EXPECT_NE(FindLoadedModuleExport(u"factory.dll", "GetFactory"), nullptr);
  // Null stands both for a module that is not loaded and for an export it lacks, so a caller
  // cannot tell the two apart by the result.
  EXPECT_EQ(FindLoadedModuleExport(u"Utility.dll", "NoSuchExport"), nullptr);
#if defined(_WIN32)
  EXPECT_NE(FindLoadedModuleExport(u"kernel32.dll", "GetTickCount"), nullptr);
  EXPECT_NE(FindLoadedModuleExport(u"KERNEL32.DLL", "GetTickCount"), nullptr);
  EXPECT_EQ(FindLoadedModuleExport(u"kernel32.dll", "NoSuchExport"), nullptr);
#endif
}

TEST(ClockTest, UnixAndFileTimeSecondsAgree) {
  uint32_t before = static_cast<uint32_t>(std::time(nullptr));
  // The two std::time readings enclose both calls, so the test holds even when the second turns
  // over midway: each result has to fall between them, ends included.
  uint32_t unixNow = UnixTime();
  uint64_t fileTime = 0;
  ASSERT_TRUE(FileTimeSeconds(&fileTime));
  uint32_t after = static_cast<uint32_t>(std::time(nullptr));
  EXPECT_GE(unixNow, before);
  EXPECT_LE(unixNow, after);
  // 1601-01-01 lies 11644473600 seconds before 1970-01-01.
  EXPECT_GE(fileTime, before + 11644473600ull);
  // The ull suffix makes the sum 64 bits wide; the offset alone exceeds what 32 bits hold. For
  // `after` = 1700000000 the limit is 13344473600.
  EXPECT_LE(fileTime, after + 11644473600ull);
}

}  // namespace
}  // namespace lobbystore::platform
