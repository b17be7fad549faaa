// What the POSIX settings writer promises beyond the Windows functions'
// bytes: a write that fails at any call, comes back short or is ended by a
// crash leaves the old file or the new one, whole; a read that fails or
// comes back short gives the default, never a part of a value. (On Windows
// the system's own functions answer for this.)
#if !defined(_WIN32)

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/settings.h"
#include "platform_test_util.h"
#include "support/other_process.h"
#include "support/test_env.h"

namespace lobbystore::platform {
namespace {

using testing::ReadWhole;
using testing::SeamGuard;
using testing::TempFolder;
using testing::WriteWhole;

// A settings file of a few sections, just under 4 KiB; the write below makes
// it grow past that block.
std::string OldFile() {
  std::string text = "[Proxy]\r\nProxyType=2\r\nProxyDomain=proxy.example\r\n";
  text += "[Public]\r\nLastLumoUin=20001\r\n[Fill]\r\n";
  for (int i = 0; i < 58; ++i) {
    text += "Key" + std::to_string(i) + "=" + std::string(60, 'a' + i % 26) +
            "\r\n";
  }
  return text;
}

constexpr char16_t kNewValue[] =
    u"a proxy user name long enough to move every later byte of the file";

std::string NewFile() {
  std::string text = OldFile();
  const std::string after = "ProxyDomain=proxy.example\r\n";
  text.insert(text.find(after) + after.size(),
              "ProxyUserName=a proxy user name long enough to move every "
              "later byte of the file\r\n");
  return text;
}

bool WriteNewValue(const std::u16string& path) {
  return WriteSettingsText(path.c_str(), u"Proxy", u"ProxyUserName", kNewValue);
}

std::vector<std::string> Names(const std::u16string& folder) {
  std::vector<std::string> names;
  for (const auto& entry :
       testing::fs::directory_iterator(testing::ToFs(folder))) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct FaultCase {
  const char* name;
  seam::Calls calls;
  seam::Action action;
  uint32_t error;
};

const FaultCase kFaultCases[] = {
    {"full disk at a write", seam::OfClass(seam::kWritesData),
     seam::Action::kFail, ENOSPC},
    {"short write, then a full disk", seam::OfClass(seam::kWritesData),
     seam::Action::kShortenThenFail, ENOSPC},
    {"I/O error at a write", seam::OfClass(seam::kWritesData),
     seam::Action::kFail, EIO},
    {"I/O error at a read", seam::OfClass(seam::kReadsData),
     seam::Action::kFail, EIO},
    {"short read", seam::OfClass(seam::kReadsData), seam::Action::kShorten, 0},
    {"full disk at a change", seam::OfClass(seam::kChangesDisk),
     seam::Action::kFail, ENOSPC},
    {"I/O error at a change", seam::OfClass(seam::kChangesDisk),
     seam::Action::kFail, EIO},
    {"I/O error at any call of a file", seam::InGroup(seam::Group::kFiles),
     seam::Action::kFail, EIO},
};

// Each fault at each position in turn, until the write gets past the last:
// a failed write leaves the old bytes and nothing beside them, a write that
// reports success the new bytes.
TEST(SettingsDurabilityTest, AFaultAtAnyCallLeavesTheOldFileOrTheNew) {
  TempFolder temp;
  const std::u16string path = temp.Path(u"Info.ini");
  for (const FaultCase& c : kFaultCases) {
    for (int position = 1;; ++position) {
      SCOPED_TRACE(std::string(c.name) + " #" + std::to_string(position));
      ASSERT_TRUE(WriteWhole(path, OldFile()));
      SeamGuard guard;
      seam::Fault fault;
      fault.calls = c.calls;
      fault.action = c.action;
      fault.first = position;
      fault.error = c.error;
      const int id = seam::Arm(fault);
      const bool written = WriteNewValue(path);
      const uint32_t error = LastError();
      const bool hit = seam::Seen(id) >= position;
      seam::Restore();
      if (!written) {
        EXPECT_EQ(error, c.error == 0 ? uint32_t{EIO} : c.error);
      }
      EXPECT_EQ(ReadWhole(path), written ? NewFile() : OldFile());
      EXPECT_EQ(Names(temp.Path()), std::vector<std::string>{"Info.ini"});
      if (!hit) {
        EXPECT_TRUE(written);
        break;
      }
      ASSERT_LT(position, 100) << "the write never got past the fault";
    }
  }
}

TEST(SettingsDurabilityTest, AFailedOrShortReadGivesTheDefault) {
  TempFolder temp;
  const std::u16string path = temp.Path(u"r.ini");
  ASSERT_TRUE(WriteWhole(path, "[S]\r\nKey=0123456789abcdef\r\n"));
  for (seam::Action action : {seam::Action::kFail, seam::Action::kShorten}) {
    SeamGuard guard;
    seam::Fault fault;
    fault.calls = seam::OfClass(seam::kReadsData);
    fault.action = action;
    fault.error = EIO;
    seam::Arm(fault);
    char16_t out[32];
    ReadSettingsText(path.c_str(), u"S", u"Key", u"def", out, 32);
    EXPECT_EQ(std::u16string(out), u"def");
  }
}

TEST(SettingsDurabilityTest, AReplacedFileKeepsItsMode) {
  TempFolder temp;
  const std::u16string path = temp.Path(u"m.ini");
  ASSERT_TRUE(WriteWhole(path, OldFile()));
  const std::string name = testing::ToFs(path).string();
  ASSERT_EQ(chmod(name.c_str(), 0640), 0);
  ASSERT_TRUE(WriteNewValue(path));
  struct stat info;
  ASSERT_EQ(stat(name.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadWhole(path), NewFile());

  // A read-only file still refuses the write.
  ASSERT_EQ(chmod(name.c_str(), 0444), 0);
  EXPECT_FALSE(WriteSettingsText(path.c_str(), u"Proxy", u"ProxyType", u"0"));
  EXPECT_EQ(LastError(), ErrorAccessDenied());
  EXPECT_EQ(ReadWhole(path), NewFile());
}

// A settings file reached through a symbolic link: the link stays, and the
// file it leads to gets the new text.
TEST(SettingsDurabilityTest, ALinkedFileIsReplacedWhereTheLinkLeads) {
  TempFolder temp;
  ASSERT_TRUE(CreateFolder(temp.Path(u"real").c_str()));
  const std::u16string real = temp.Path(u"real") + u"/Info.ini";
  const std::u16string link = temp.Path(u"Info.ini");
  ASSERT_TRUE(WriteWhole(real, OldFile()));
  testing::fs::create_symlink(testing::ToFs(real), testing::ToFs(link));
  ASSERT_TRUE(WriteNewValue(link));
  EXPECT_TRUE(testing::fs::is_symlink(testing::ToFs(link)));
  EXPECT_EQ(ReadWhole(real), NewFile());
  EXPECT_EQ(Names(temp.Path(u"real")), std::vector<std::string>{"Info.ini"});
}

TEST(SettingsDurabilityTest, AFileHeldByAnotherProcessIsNotWritten) {
  TempFolder temp;
  const std::u16string path = temp.Path(u"h.ini");
  ASSERT_TRUE(WriteWhole(path, OldFile()));
  {
    test::OtherProcessHold hold(path);
    ASSERT_TRUE(hold.ok());
    EXPECT_FALSE(WriteNewValue(path));
    EXPECT_EQ(LastError(), ErrorSharingViolation());
  }
  EXPECT_EQ(ReadWhole(path), OldFile());
}

// A real full disk: a small tmpfs of this test's own, mounted in a mount
// namespace of its own so that nobody else sees it.
class SmallDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      GTEST_SKIP() << "no mount namespace of our own here (" << strerror(errno)
                   << "); the seam tests stand for a full disk";
    }
    disk_ = testing::ToFs(temp_.Path(u"disk")).string();
    ASSERT_EQ(mkdir(disk_.c_str(), 0755), 0);
    if (mount("lobbystore-test", disk_.c_str(), "tmpfs", 0, "size=64k") != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs (" << strerror(errno)
                   << "); the seam tests stand for a full disk";
    }
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) umount2(disk_.c_str(), MNT_DETACH);
  }
  std::u16string OnDisk(const char16_t* name) {
    return temp_.Path(u"disk") + u"/" + name;
  }
  // Fills what is left of the disk.
  void Fill() {
    FILE* filler = fopen((disk_ + "/filler").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    const std::string block(4096, 'f');
    while (fwrite(block.data(), 1, block.size(), filler) == block.size() &&
           fflush(filler) == 0) {
    }
    fclose(filler);
  }

 private:
  TempFolder temp_;
  std::string disk_;
  bool mounted_ = false;
};

TEST_F(SmallDiskTest, AFullDiskLeavesTheOldFile) {
  ASSERT_LT(OldFile().size(), 4096u);
  ASSERT_GT(NewFile().size(), 4096u);
  const std::u16string path = OnDisk(u"Info.ini");
  ASSERT_TRUE(WriteWhole(path, OldFile()));
  Fill();
  EXPECT_FALSE(WriteNewValue(path));
  EXPECT_EQ(LastError(), uint32_t{ENOSPC});
  EXPECT_EQ(ReadWhole(path), OldFile());
  EXPECT_EQ(Names(OnDisk(u"")),
            (std::vector<std::string>{"Info.ini", "filler"}));

  ASSERT_TRUE(DeleteFile(OnDisk(u"filler").c_str()));
  EXPECT_TRUE(WriteNewValue(path));
  EXPECT_EQ(ReadWhole(path), NewFile());
}

void WriteNewValueStep(const std::u16string& folder) {
  WriteNewValue(folder + u"/Info.ini");
}

const test::ChildStepName kWriteSettings("write-settings", WriteNewValueStep);

// A child is ended at each change of the write in turn, until it runs to
// its end: the file is always the old one or the new one.
TEST(SettingsDurabilityTest, ACrashAtAnyChangeLeavesTheOldFileOrTheNew) {
  TempFolder temp;
  const std::u16string path = temp.Path(u"Info.ini");
  int crashAt = 1;
  for (;; ++crashAt) {
    SCOPED_TRACE(crashAt);
    ASSERT_TRUE(WriteWhole(path, OldFile()));
    const int exitCode =
        test::RunStepInChild("write-settings", temp.Path(), crashAt);
    const std::string bytes = ReadWhole(path);
    if (exitCode == 0) {
      EXPECT_EQ(bytes, NewFile());
      break;
    }
    ASSERT_EQ(exitCode, seam::kCrashExitCode);
    EXPECT_TRUE(bytes == OldFile() || bytes == NewFile());
    ASSERT_LT(crashAt, 100) << "the write never ran to its end";
  }
  EXPECT_GT(crashAt, 3);
}

// Writes keys prefix0.. of one file, each until it reports success (a held
// file fails the write), and gives the count that got in.
constexpr int kKeysPerWriter = 100;
constexpr int kTriesPerKey = 100000;

int WriteOwnKeys(const std::u16string& path, const std::u16string& prefix) {
  int written = 0;
  for (int i = 0; i < kKeysPerWriter; ++i) {
    const std::u16string key = prefix + test::ToU16(std::to_string(i));
    for (int tries = 0; tries < kTriesPerKey; ++tries) {
      if (WriteSettingsText(path.c_str(), u"S", key.c_str(), u"1")) {
        ++written;
        break;
      }
    }
  }
  return written;
}

void WriteChildKeysStep(const std::u16string& folder) {
  WriteOwnKeys(folder + u"/Shared.ini", u"child");
}

const test::ChildStepName kWriteChildKeys("write-child-keys",
                                          WriteChildKeysStep);

// Two processes write their own keys of one file at once: no write that
// reported success is lost to the other's replacement.
TEST(SettingsDurabilityTest, TwoProcessesLoseNoUpdate) {
  TempFolder temp;
  const std::u16string path = temp.Path(u"Shared.ini");
  int childExit = -1;
  std::thread child([&] {
    childExit = test::RunStepInChild("write-child-keys", temp.Path(), 0);
  });
  const int written = WriteOwnKeys(path, u"parent");
  child.join();
  ASSERT_EQ(childExit, 0);
  EXPECT_EQ(written, kKeysPerWriter);
  for (const char16_t* prefix : {u"parent", u"child"}) {
    for (int i = 0; i < kKeysPerWriter; ++i) {
      const std::u16string key = prefix + test::ToU16(std::to_string(i));
      EXPECT_EQ(ReadSettingsInt(path.c_str(), u"S", key.c_str(), 0), 1u)
          << testing::ToFs(key);
    }
  }
  EXPECT_EQ(Names(temp.Path()), std::vector<std::string>{"Shared.ini"});
}

// Another process replaces the file between the writer's open and its lock:
// the writer must see that it holds an old copy and start again on the new
// file, or it writes back the old text and drops the other's key.
TEST(SettingsDurabilityTest, AFileReplacedAfterTheOpenIsReadAgain) {
  TempFolder folder;
  const std::u16string path = folder.Path(u"s.ini");
  const std::u16string other = folder.Path(u"other.ini");
  ASSERT_TRUE(WriteWhole(path, "[A]\r\nx=1\r\n"));
  SeamGuard guard;
  seam::Fault replace;
  replace.calls = seam::Named("flock");
  replace.action = seam::Action::kRunFirst;
  replace.run = [&] {
    ASSERT_TRUE(WriteWhole(other, "[A]\r\nx=1\r\nz=3\r\n"));
    testing::fs::rename(testing::ToFs(other), testing::ToFs(path));
  };
  const int id = seam::Arm(replace);
  ASSERT_TRUE(WriteSettingsText(path.c_str(), u"A", u"y", u"2"));
  EXPECT_GE(seam::Seen(id), 1) << "the other writer never came between";
  EXPECT_EQ("[A]\r\nx=1\r\nz=3\r\ny=2\r\n", ReadWhole(path));
}

}  // namespace
}  // namespace lobbystore::platform

#endif  // !defined(_WIN32)
