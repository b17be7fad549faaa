#include "frame/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <string>
#include <thread>

#include "frame/log_switch.h"
#include "frame/text.h"
#include "platform/platform.h"
#include "platform/testing/test_seam.h"
#include "support/fault_injection.h"
#include "support/test_env.h"

namespace lobbystore {
namespace {

using test::ExeFolderTest;

class PathsTest : public ExeFolderTest {};

std::u16string Repeat(char16_t c, size_t n) { return std::u16string(n, c); }

#if defined(_WIN32)
const std::u16string kAbsolutePrefix = u"C:\\";
#else
const std::u16string kAbsolutePrefix = u"/";
#endif

TEST_F(PathsTest, RelativePathJoinsExeFolderWithOneSeparator) {
  char16_t out[kPathCapacity];
  ASSERT_EQ(
      1, ResolveDataPath(u"Config\\Dynamic\\Account.cfg", out, kPathCapacity));
  EXPECT_EQ(Folder() + u"\\Config\\Dynamic\\Account.cfg", std::u16string(out));

  ASSERT_EQ(1, ResolveDataPath(u"\\Config\\x.dat", out, kPathCapacity));
  EXPECT_EQ(Folder() + u"\\Config\\x.dat", std::u16string(out));
  char16_t folder[kPathCapacity];
  EXPECT_EQ(Folder(), std::u16string(GetExeFolder(folder)));
}

TEST_F(PathsTest, AbsolutePathsAreUsedUnchanged) {
  char16_t out[kPathCapacity];
#if defined(_WIN32)
  for (const char16_t* path :
       {u"\\\\server\\share\\a.txt", u"C:\\a\\b.txt", u"rel\\with:colon"}) {
#else
  for (const char16_t* path : {u"/srv/a.txt", u"/a\\b.txt"}) {
#endif
    SCOPED_TRACE(test::ToUtf8(path));
    EXPECT_EQ(0, IsRelativeDataPath(path));
    ASSERT_EQ(1, ResolveDataPath(path, out, kPathCapacity));
    EXPECT_EQ(std::u16string(path), std::u16string(out));
  }
  EXPECT_EQ(1, IsRelativeDataPath(nullptr));
  EXPECT_EQ(1, IsRelativeDataPath(u"\\single\\leading"));
  EXPECT_EQ(0, ResolveDataPath(nullptr, out, kPathCapacity));
}

TEST_F(PathsTest, AbsolutePathMustFitItsBuffer) {
  const std::u16string fits =
      kAbsolutePrefix + Repeat(u'a', 259 - kAbsolutePrefix.size());
  const std::u16string tooLong = fits + u"b";
  char16_t out[kPathCapacity];
  ASSERT_EQ(1, ResolveDataPath(fits.c_str(), out, kPathCapacity));
  EXPECT_EQ(fits, std::u16string(out));

  out[0] = u'k';
  out[1] = 0;
  EXPECT_EQ(0, ResolveDataPath(tooLong.c_str(), out, kPathCapacity));
  EXPECT_EQ(u"k", std::u16string(out));
}

// A relative path whose full form does not fit is refused like an absolute
// one, rather than cut to a name that points at another file.
TEST_F(PathsTest, RelativePathWhoseJoinDoesNotFitFails) {
  const size_t room = 259 - Folder().size() - 1;
  const std::u16string fits = Repeat(u'r', room);
  char16_t out[kPathCapacity];
  ASSERT_EQ(1, ResolveDataPath(fits.c_str(), out, kPathCapacity));
  EXPECT_EQ(259u, std::u16string(out).size());

  const std::u16string tooLong = fits + u"x";
  out[0] = u'k';
  out[1] = 0;
  EXPECT_EQ(0, ResolveDataPath(tooLong.c_str(), out, kPathCapacity));
  EXPECT_EQ(u"k", std::u16string(out));
  EXPECT_EQ(0, JoinExeFolder(u"a", out, 1));
}

// An executable path that cannot be had (too long for its buffer) must not
// turn relative data paths into paths at the root of the file system.
TEST_F(PathsTest, NoExecutableFolderResolvesNothing) {
  const std::u16string deep =
      Folder() + u"\\" + Repeat(u'd', 300) + u"\\host.exe";
  platform::SetExecutablePathForTesting(deep.c_str());
  char16_t folder[kPathCapacity];
  EXPECT_EQ(u"", std::u16string(GetExeFolder(folder)));
  char16_t out[kPathCapacity] = {u'k', 0};
  EXPECT_EQ(0, ResolveDataPath(u"\\Config\\x.dat", out, kPathCapacity));
  EXPECT_EQ(u"k", std::u16string(out));
  EXPECT_EQ(0, MakeFolderTree(u"\\config\\Dynamic"));
  EXPECT_EQ(0, MakeFileFolder(u"config\\Dynamic\\x.dat"));
  EXPECT_EQ(0, DataPathExists(u"config"));
}

TEST(TextHelpersTest, CopiesRespectCapacity) {
  char16_t dst[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(0, SafeCopyText(dst, 4, u"abcd"));
  EXPECT_EQ(u'x', dst[0]);
  EXPECT_EQ(1, SafeCopyText(dst, 4, u"abc"));
  EXPECT_EQ(u"abc", std::u16string(dst));
  EXPECT_EQ(0, SafeCopyText(nullptr, 4, u"a"));
  EXPECT_EQ(0, SafeCopyText(dst, 0, u"a"));

  EXPECT_EQ(0, CopyTextCount(dst, 3, u"abc", 3));  // count equal to dstLen
  EXPECT_EQ(1, CopyTextCount(dst, 4, u"a", 3));    // short source is padded
  EXPECT_EQ(u'a', dst[0]);
  EXPECT_EQ(0, dst[1]);
  EXPECT_EQ(0, dst[3]);
  EXPECT_EQ(0, CopyTextCount(dst, 4, u"abc", 0));

  EXPECT_EQ(1, IsShorterThan(u"ab", 3));
  EXPECT_EQ(0, IsShorterThan(u"abc", 3));
  EXPECT_EQ(0, IsShorterThan(nullptr, 3));
}

TEST(TextHelpersTest, ValidFileNames) {
  EXPECT_EQ(1, IsValidFileName(u"C:\\dir/sub\\name.txt"));
  for (const char16_t* bad :
       {u"a<b", u"a>b", u"a\"b", u"a|b", u"a*b", u"a?b"}) {
    EXPECT_EQ(0, IsValidFileName(bad)) << test::ToUtf8(bad);
  }
  EXPECT_EQ(0, IsValidFileName(nullptr));
}

TEST_F(PathsTest, MakeFolderTreeCreatesMissingLevels) {
  EXPECT_NE(0, MakeFolderTree(u"One\\Two"));
  EXPECT_TRUE(test::FileExists(PathOf(u"One\\Two")));
  EXPECT_EQ(1, MakeFolderTree(u"One\\Two"));  // exists: nothing to do
  EXPECT_EQ(1, DataPathExists(u"One"));
  EXPECT_EQ(0, DataPathExists(u""));
  EXPECT_EQ(0, DataPathExists(nullptr));
  EXPECT_EQ(0, DataPathExists(u"Missing"));
}

TEST_F(PathsTest, MakeFileFolderCreatesTheFilesFolder) {
  EXPECT_NE(0, MakeFileFolder(u"A\\B\\file.dat"));
  EXPECT_TRUE(test::FileExists(PathOf(u"A\\B")));
  EXPECT_FALSE(test::FileExists(PathOf(u"A\\B\\file.dat")));

  EXPECT_EQ(0, MakeFileFolder(u"C\\D*\\file.dat"));
  EXPECT_FALSE(test::FileExists(PathOf(u"C")));
  EXPECT_EQ(0, MakeFileFolder(u""));
  EXPECT_EQ(0, MakeFileFolder(nullptr));
#if defined(_WIN32)
  EXPECT_EQ(0, MakeFileFolder(u"C:file.dat"));
#endif
}

class FormatTest : public ExeFolderTest {
 protected:
  struct Owner : LogSwitch {};
};

TEST_F(FormatTest, SmartStringFormatCutsAndLogsOverflow) {
  Owner owner;
  owner.SetLevel(kErrorLevel);
  char16_t buf[10];
  EXPECT_EQ(1, SmartStringFormat(&owner, buf, 10, 0, u"%s", u"123456789"));
  EXPECT_EQ(u"123456789", std::u16string(buf));
  EXPECT_EQ(0u, test::LogLines().size());

  EXPECT_EQ(0, SmartStringFormat(&owner, buf, 10, 0, u"%s%d", u"12345678", 90));
  EXPECT_EQ(u"123456789", std::u16string(buf));
  ASSERT_EQ(1u, test::LogLines().size());
  EXPECT_EQ(u"SmartStringFormat Overflow! Result:123456789",
            test::LogLines()[0].text);
  EXPECT_EQ(kErrorLevel, test::LogLines()[0].level);

  EXPECT_EQ(1, SmartStringFormat(&owner, buf, 10, 1, u"%s", u"0123456789"));
  EXPECT_EQ(u"012345678", std::u16string(buf));
  EXPECT_EQ(1u, test::LogLines().size());

  EXPECT_EQ(0, SmartStringFormat(&owner, nullptr, 10, 0, u"x"));
  EXPECT_EQ(0, SmartStringFormat(&owner, buf, 0, 0, u"x"));
}

TEST(FormatTextTest, Conversions) {
  struct Case {
    const char16_t* format;
    std::u16string expected;
  };
  char16_t out[64];
  const FormatArg args[] = {u"txt", -7, 4294967295u, 12};
  const Case cases[] = {
      {u"%s|%d|%u|%d", u"txt|-7|4294967295|12"},
      {u"100%% %s", u"100% txt"},
      {u"%x stays", u"%x stays"},
  };
  for (const Case& c : cases) {
    const int n = FormatText(out, 64, c.format, args, 4);
    EXPECT_EQ(c.expected, std::u16string(out));
    EXPECT_EQ(static_cast<int>(c.expected.size()), n);
  }
  const FormatArg minimum[] = {INT32_MIN, u"x"};
  FormatText(out, 64, u"%d %u %s", minimum, 1);  // too few arguments
  EXPECT_EQ(u"-2147483648 0 ", std::u16string(out));

  // A result of count characters fills every place without a terminator.
  char16_t small[4] = {1, 1, 1, 1};
  EXPECT_EQ(5, FormatText(small, 4, u"abcde", nullptr, 0));
  EXPECT_EQ(u'd', small[3]);
}

// Whatever the result's length, nothing is written past count: a unit
// guards each buffer's end. A path under a deep folder is the case met.
TEST(FormatTextTest, NothingIsWrittenPastCount) {
  constexpr char16_t kGuard = 0xBEEF;
  const std::u16string deep(300, u'd');
  for (int length : {0, 1, 8, 9, 10, 11, 40}) {
    const std::u16string text(static_cast<size_t>(length), u'x');
    SCOPED_TRACE(length);
    char16_t out[11];
    std::fill(std::begin(out), std::end(out), u'#');
    out[10] = kGuard;
    const FormatArg args[] = {text.c_str()};
    EXPECT_EQ(length, FormatText(out, 10, u"%s", args, 1));
    EXPECT_EQ(kGuard, out[10]);

    struct LogOwner : LogSwitch {
    } owner;
    out[10] = kGuard;
    SmartStringFormat(&owner, out, 10, 1, u"%s", text.c_str());
    EXPECT_EQ(kGuard, out[10]);
  }
  char16_t path[kPathCapacity + 1];
  path[kPathCapacity] = kGuard;
  EXPECT_EQ(0, SmartStringFormat(nullptr, path, kPathCapacity, 0, u"%s\\%s",
                                 deep.c_str(), u"Buddies.dat"));
  EXPECT_EQ(kGuard, path[kPathCapacity]);
  EXPECT_EQ(0, path[kPathCapacity - 1]);
}

// The executable's path is asked of the system until a call finds it, and
// then never again; the test seam makes the process forget it.
TEST_F(PathsTest, ExecutableFolderIsFoundOnce) {
  namespace seam = platform::seam;
  const auto asks = [] {
    int n = 0;
    for (const seam::CallEvent& call : seam::RecordedCalls()) {
      if (call.group == seam::Group::kExecutablePath) ++n;
    }
    return n;
  };
  platform::SetExecutablePathForTesting(nullptr);
  seam::RecordCalls();
  test::FailCalls(seam::InGroup(seam::Group::kExecutablePath),
                  platform::ErrorIo(), 1, 1);
  char16_t folder[kPathCapacity];
  EXPECT_EQ(u"", std::u16string(GetExeFolder(folder)));
  const std::u16string found = GetExeFolder(folder);
  ASSERT_FALSE(found.empty());
  for (int i = 0; i < 3; ++i) {
    char16_t out[kPathCapacity];
    EXPECT_EQ(1, ResolveDataPath(u"a.dat", out, kPathCapacity));
    EXPECT_EQ(found + u"\\a.dat", std::u16string(out));
  }
  EXPECT_EQ(2, asks());

  platform::SetExecutablePathForTesting(nullptr);
  EXPECT_EQ(found, std::u16string(GetExeFolder(folder)));
  EXPECT_EQ(3, asks());
}

// Resolves share nothing: two threads resolving at once each get their own
// full path every time, never one at the root.
TEST_F(PathsTest, TwoThreadsResolveAtOnce) {
  std::atomic<int> wrong{0};
  auto resolveMany = [&](const char16_t* relative) {
    const std::u16string expected = Folder() + u"\\" + relative;
    for (int i = 0; i < 2000; ++i) {
      char16_t out[kPathCapacity];
      if (ResolveDataPath(relative, out, kPathCapacity) != 1 ||
          expected != out) {
        ++wrong;
      }
    }
  };
  std::thread first(resolveMany, u"Config\\Dynamic\\Account.cfg");
  std::thread second(resolveMany, u"Config\\Dynamic\\SIStorg.dat");
  first.join();
  second.join();
  EXPECT_EQ(0, wrong.load());
}

}  // namespace
}  // namespace lobbystore
