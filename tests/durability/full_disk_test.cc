// Each rewriting operation on a real disk that is full, or nearly so: a
// small tmpfs of this test's own, in a mount namespace of its own, so that
// nobody else sees it. The seam sweeps stand for a full disk everywhere;
// this one shows that the system's own full disk agrees with them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/crash_driver.h"
#include "support/test_env.h"

#if defined(__linux__)
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/platform.h"
#include "support/temp_folder.h"
#endif

namespace lobbystore::test {
namespace {

#if defined(__linux__)

class RealFullDiskTest : public ExeFolderTest {
 protected:
  void SetUp() override {
    ExeFolderTest::SetUp();
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      GTEST_SKIP() << "no mount namespace of our own here (" << strerror(errno)
                   << "); the seam sweeps stand for a full disk";
    }
    disk_ = ToFsPath(temp_.Path(u"disk")).string();
    ASSERT_EQ(0, mkdir(disk_.c_str(), 0755));
    if (mount("lobbystore-test", disk_.c_str(), "tmpfs", 0, "size=2m") != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs (" << strerror(errno)
                   << "); the seam sweeps stand for a full disk";
    }
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) umount2(disk_.c_str(), MNT_DETACH);
    ExeFolderTest::TearDown();
  }

  std::u16string Disk() { return temp_.Path(u"disk"); }

  // Fills the disk and then gives back `free` bytes of the filler.
  void LeaveFree(off_t free) {
    const std::string filler = disk_ + "/filler";
    const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    off_t size = 0;
    for (;;) {
      const ssize_t n = write(fd, block.data(), block.size());
      if (n <= 0) break;
      size += n;
    }
    ASSERT_EQ(0, ftruncate(fd, size > free ? size - free : 0));
    close(fd);
  }
  void RemoveFiller() { unlink((disk_ + "/filler").c_str()); }

 private:
  TempFolder temp_;
  std::string disk_;
  bool mounted_ = false;
};

TEST_F(RealFullDiskTest, EachOperationFailsWholeOrSucceedsWhole) {
  int run = 0;
  for (const CrashCase* crashCase : RegisteredCrashCases()) {
    for (off_t free : {0, 4096, 16384, 65536, 262144}) {
      SCOPED_TRACE(testing::Message()
                   << crashCase->name << " with " << free << " bytes free");
      const std::u16string folder =
          Disk() + u"/run" + ToU16(std::to_string(run++));
      ASSERT_TRUE(platform::CreateFolder(folder.c_str()));
      UseFolderAsExecutableFolder(folder);
      crashCase->prepare(folder);
      LeaveFree(free);
      const int32_t result = crashCase->operation();
      RemoveFiller();
      crashCase->check(folder, crashCase->resultTellsCompletion && result == 1);
      std::filesystem::remove_all(ToFsPath(folder));
    }
  }
}

#else

TEST(RealFullDiskTest, EachOperationFailsWholeOrSucceedsWhole) {
  GTEST_SKIP() << "a small disk of the test's own is made on Linux only; "
                  "the seam sweeps stand for a full disk here";
}

#endif

}  // namespace
}  // namespace lobbystore::test
