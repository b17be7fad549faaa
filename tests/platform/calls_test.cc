// Fault injection through the system-call table: a replaced entry is what
// File and the path functions reach, and its error is what the caller sees.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "platform_test_util.h"
#include "support/fault_injection.h"

namespace lobbystore::platform {
namespace {

using testing::CallsGuard;
using testing::ReadWhole;
using testing::TempFolder;

TEST(CallsTest, LiveTableStartsAsTheBackendsOwn) {
  const SystemCalls& live = Calls();
  const SystemCalls& real = DefaultCalls();
  EXPECT_EQ(live.open, real.open);
  EXPECT_EQ(live.write, real.write);
  EXPECT_EQ(live.close, real.close);
  EXPECT_EQ(live.moveFile, real.moveFile);
  EXPECT_EQ(live.fileTimeSeconds, real.fileTimeSeconds);
}

TEST(CallsTest, FailingWriteReachesTheCallerWithItsError) {
  TempFolder temp;
  std::u16string path = temp.Path(u"out.dat");
  File file = File::Open(path.c_str(), Access::kWrite, Share::kNone,
                         Disposition::kCreateAlways);
  ASSERT_TRUE(file.IsOpen());
  {
    CallsGuard guard;
    test::FailWrites(1, test::kUntilRestored);
    uint32_t written = 77;
    EXPECT_FALSE(file.Write("abc", 3, &written));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(LastError(), ErrorDiskFull());
  }
  // Restored: the real write goes through again.
  EXPECT_EQ(Calls().write, DefaultCalls().write);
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
  File file = File::Open(path.c_str(), Access::kWrite, Share::kNone,
                         Disposition::kCreateAlways);
  ASSERT_TRUE(file.IsOpen());
  CallsGuard guard;
  test::FailWrites(3, 1, test::Lands::kHalf);
  uint32_t written = 0;
  EXPECT_TRUE(file.Write("1111", 4, &written));
  EXPECT_TRUE(file.Write("2222", 4, &written));
  EXPECT_FALSE(file.Write("3333", 4, &written));
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(LastError(), ErrorDiskFull());
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(ReadWhole(path), "1111222233");
}

TEST(CallsTest, ShortReadAndFailingCloseAreReported) {
  TempFolder temp;
  std::u16string path = temp.Path(u"in.dat");
  ASSERT_TRUE(testing::WriteWhole(path, "0123456789"));
  File file = File::Open(path.c_str(), Access::kRead, Share::kNone,
                         Disposition::kOpenExisting);
  ASSERT_TRUE(file.IsOpen());
  CallsGuard guard;
  Calls().read = [](NativeHandle f, void* buffer, uint32_t size,
                    uint32_t* got) {
    return DefaultCalls().read(f, buffer, size < 3 ? size : 3, got);
  };
  char buffer[10];
  uint32_t got = 0;
  EXPECT_TRUE(file.Read(buffer, 10, &got));
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(std::string(buffer, 3), "012");

  // The handle is given up even when the close reports failure.
  static NativeHandle closedHandle = kInvalidHandle;
  Calls().close = [](NativeHandle f) {
    closedHandle = f;
    DefaultCalls().close(f);
    SetLastError(ErrorIo());
    return false;
  };
  NativeHandle native = file.Native();
  EXPECT_FALSE(file.Close());
  EXPECT_EQ(LastError(), ErrorIo());
  EXPECT_EQ(closedHandle, native);
  EXPECT_FALSE(file.IsOpen());
}

TEST(CallsTest, PathCallsGoThroughTheTable) {
  TempFolder temp;
  std::u16string from = temp.Path(u"a.dat");
  std::u16string to = temp.Path(u"b.dat");
  ASSERT_TRUE(testing::WriteWhole(from, "a"));
  CallsGuard guard;
  Calls().moveFile = [](const char16_t*, const char16_t*, bool) {
    SetLastError(ErrorIo());
    return false;
  };
  Calls().deleteFile = [](const char16_t*) {
    SetLastError(ErrorAccessDenied());
    return false;
  };
  Calls().open = [](const char16_t*, Access, Share, Disposition) {
    SetLastError(ErrorSharingViolation());
    return kInvalidHandle;
  };
  Calls().unixTime = [] { return 1234u; };
  EXPECT_FALSE(MoveFile(from.c_str(), to.c_str(), true));
  EXPECT_EQ(LastError(), ErrorIo());
  EXPECT_FALSE(DeleteFile(from.c_str()));
  EXPECT_EQ(LastError(), ErrorAccessDenied());
  File file = File::Open(from.c_str(), Access::kRead, Share::kRead,
                         Disposition::kOpenExisting);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(LastError(), ErrorSharingViolation());
  EXPECT_EQ(UnixTime(), 1234u);
  EXPECT_EQ(ReadWhole(from), "a");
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

}  // namespace
}  // namespace lobbystore::platform
