// A data folder laid out by someone who wants the library to reach outside
// it: names that hold '\', links inside a tree that is removed and on the
// way to it, links at data files to regular files and to devices, and
// files whose modes a replacement must keep. The data folder is "data"
// below the test's folder, and "outside" beside it must come through every
// case untouched.
//
// Wine makes no POSIX names with '\', no devices or FIFOs in a folder and
// no file modes, so those cases are POSIX only; under Wine a data file
// that is a link is made where Wine can make one, and skipped where not.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "account/account_test_util.h"
#include "account/login_settings.h"
#include "frame/whole_file.h"
#include "hostkit.h"
#include "lobbystore/interfaces.h"
#include "platform/platform.h"
#include "platform/stdio_file.h"
#include "platform/testing/test_seam.h"
#include "support/test_env.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace lobbystore::test {
namespace {

namespace fs = std::filesystem;

class HostileFolderTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    fs::create_directories(Fs(u"data\\Config\\Dynamic"));
    fs::create_directories(Fs(u"outside"));
    const std::u16string exe = Folder() + u"\\data\\host.exe";
    platform::SetExecutablePathForTesting(FromFsPath(ToFsPath(exe)).c_str());
  }

 public:
  // A path below the test's folder, backslash separated.
  std::u16string At(std::u16string_view relative) const {
    return Folder() + u"\\" + std::u16string(relative);
  }
  fs::path Fs(std::u16string_view relative) const {
    return ToFsPath(At(relative));
  }
  void Write(std::u16string_view relative,
             const std::vector<uint8_t>& bytes) const {
    ASSERT_TRUE(WriteFileBytes(At(relative), bytes));
  }
  std::vector<uint8_t> Read(std::u16string_view relative) const {
    return ReadFileBytes(At(relative));
  }

  // Files outside the data folder that no case may touch: a 0600 file and
  // a folder with a read-only file.
  void PlantOutside() const {
    platform::SetReadOnly(At(u"outside\\tree\\keep.dat").c_str(), false);
    Write(u"outside\\precious.dat", {1, 2, 3});
    fs::create_directories(Fs(u"outside\\tree"));
    Write(u"outside\\tree\\keep.dat", {4, 5});
    ASSERT_TRUE(
        platform::SetReadOnly(At(u"outside\\tree\\keep.dat").c_str(), true));
#if !defined(_WIN32)
    fs::permissions(Fs(u"outside\\precious.dat"),
                    fs::perms::owner_read | fs::perms::owner_write);
#endif
  }
  void ExpectOutsideUntouched() const {
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), Read(u"outside\\precious.dat"));
    EXPECT_EQ((std::vector<uint8_t>{4, 5}), Read(u"outside\\tree\\keep.dat"));
  }
  void TearDown() override {
    platform::SetReadOnly(At(u"outside\\tree\\keep.dat").c_str(), false);
    AccountTest::TearDown();
  }

  // Ten listed accounts of which uin is the oldest, so that the next new
  // account evicts it with its folder.
  void ListTenWithOldest(uint32_t uin) {
    std::vector<uint8_t> file = SlotBytes(uin, 0, 1, 5, 0);
    for (uint32_t i = 1; i < 10; ++i) {
      const auto slot = SlotBytes(40000 + i, 0, 1, 100 + i, 0);
      file.insert(file.end(), slot.begin(), slot.end());
    }
    Write(u"data\\Config\\Dynamic\\Account.cfg", file);
    Write(u"data\\Config\\Dynamic\\Info.ini",
          Utf16File(u"[Public]\r\nLastLumoUin=40001\r\n"));
  }
};

// The ways a tree of a data folder is removed.
struct Removal {
  const char* name;
  bool keepsFolder;
  int32_t (*run)(HostileFolderTest& test, IAccountDataStorage* storage);
};

#if !defined(_WIN32)

// Names that climb out when a listed name is joined into a path and split
// again: from Config/Users/10009, four levels up is the test's folder.
TEST_F(HostileFolderTest, TreeRemovalTakesEachListedNameWhole) {
  const Removal removals[] = {
      {"DeleteAccount", false,
       [](HostileFolderTest& test, IAccountDataStorage* storage) {
         test.Write(u"data\\Config\\Dynamic\\Account.cfg",
                    SlotBytes(10009, 0, 0, 1, 0));
         return storage->DeleteAccount(10009);
       }},
      {"eviction by the eleventh account", false,
       [](HostileFolderTest& test, IAccountDataStorage* storage) {
         test.ListTenWithOldest(10009);
         AccountRecord record = AccountTest::Record(30000, u"newcomer");
         return storage->SaveAccount(&record);
       }},
      {"a pattern", true,
       [](HostileFolderTest& test, IAccountDataStorage*) {
         return account::DeleteFolderTree(
             test.At(u"data\\Config\\Users\\10009\\*").c_str());
       }},
  };
  for (const Removal& removal : removals) {
    SCOPED_TRACE(removal.name);
    PlantOutside();
    const fs::path user = Fs(u"data\\Config\\Users\\10009");
    fs::create_directories(user);
    std::ofstream(user / "..\\..\\..\\..\\outside\\precious.dat") << "x";
    fs::create_directories(user / "..\\..\\..\\..\\outside\\tree");
    std::ofstream(user / "..\\..\\..\\..\\outside\\tree" / "x.dat") << "x";
    EXPECT_EQ(1, removal.run(*this, storage()));
    EXPECT_EQ(removal.keepsFolder, fs::exists(user));
    EXPECT_TRUE(!fs::exists(user) || fs::is_empty(user));
    ExpectOutsideUntouched();
    fs::remove_all(user);
  }
}

// A folder of the tree that becomes a link to the outside after the walk
// looked at it and before it enters it is removed as the link.
TEST_F(HostileFolderTest, AFolderSwappedForALinkIsNotEntered) {
  PlantOutside();
  const fs::path user = Fs(u"data\\Config\\Users\\10009");
  fs::create_directories(user / "swap");
  std::ofstream(user / "swap" / "a.dat") << "x";
  static fs::path swapAt;
  static fs::path outside;
  swapAt = user / "swap";
  outside = Fs(u"outside\\tree");
  using FstatatFn = int (*)(int, const char*, struct stat*, int);
  const FstatatFn swapping = [](int folder, const char* name, struct stat* info,
                                int flags) {
    const int result = ::fstatat(folder, name, info, flags);
    if (result == 0 && S_ISDIR(info->st_mode) &&
        fs::path(name).filename() == "swap" && !fs::is_symlink(swapAt)) {
      fs::rename(swapAt, swapAt.string() + ".moved");
      fs::create_directory_symlink(outside, swapAt);
    }
    return result;
  };
  ASSERT_TRUE(platform::seam::SetSystemCall(
      "fstatat", reinterpret_cast<platform::seam::AnyCall>(swapping)));
  Write(u"data\\Config\\Dynamic\\Account.cfg", SlotBytes(10009, 0, 0, 1, 0));
  storage()->DeleteAccount(10009);
  platform::seam::Restore();
  EXPECT_FALSE(fs::is_symlink(swapAt));
  ExpectOutsideUntouched();
}

// The user's own arrangement: Config\Users moved to another place and
// linked back. The link on the way is followed and stays.
TEST_F(HostileFolderTest, ALinkedFolderOnTheWayIsFollowed) {
  fs::create_directories(Fs(u"elsewhere\\Users\\10009\\Sub"));
  Write(u"elsewhere\\Users\\10009\\Sub\\a.dat", {1});
  fs::create_directory_symlink(Fs(u"elsewhere\\Users"),
                               Fs(u"data\\Config\\Users"));
  Write(u"data\\Config\\Dynamic\\Account.cfg", SlotBytes(10009, 0, 0, 1, 0));
  EXPECT_EQ(1, storage()->DeleteAccount(10009));
  EXPECT_FALSE(fs::exists(Fs(u"elsewhere\\Users\\10009")));
  EXPECT_TRUE(fs::is_symlink(Fs(u"data\\Config\\Users")));
  EXPECT_TRUE(fs::exists(Fs(u"elsewhere\\Users")));
}

// Ends the test program when a call hangs or spins, so that the hang fails
// the test rather than the whole run. The bound is far above any call's
// time on a loaded machine.
class HangGuard {
 public:
  HangGuard() { alarm(120); }
  ~HangGuard() { alarm(0); }
};

bool AnyLineHolds(std::u16string_view text) {
  for (const LogLine& line : LogLines()) {
    if (line.text.find(text) != std::u16string::npos) return true;
  }
  return false;
}

// A data file that leads to a device or a FIFO is refused at once, as a
// file that cannot be opened: the operation gives the result of a failed
// open (a file there that cannot be had is never an empty list), the
// classes that log one log it, and nothing hangs or spins.
TEST_F(HostileFolderTest, ADataFileThatIsADeviceIsRefused) {
  HangGuard guard;
  for (const char16_t* channel :
       {u"DirServerBlockDataStorage", u"BuddyServerDataStorage"}) {
    hostkit_log_set_level(reinterpret_cast<const uint16_t*>(channel), 512);
  }
  auto* blocks = static_cast<IDirServerBlockDataStorage*>(
      CreateObject(kDirServerBlockDataStorageId));
  auto* buddies = static_cast<IBuddyServerDataStorage*>(
      CreateObject(kBuddyServerDataStorageId));
  ASSERT_NE(nullptr, blocks);
  ASSERT_NE(nullptr, buddies);
  fs::create_directories(Fs(u"data\\Config\\Dynamic\\DirBlock"));
  ASSERT_EQ(0, mkfifo(Fs(u"outside\\fifo").c_str(), 0600));
  AccountList list = {};
  list.Count = 5;
  DirTreeBlock block = {};
  auto buddyList = std::make_unique<BuddyList>();
  AccountRecord record = AccountTest::Record(10009);
  struct Case {
    const char16_t* file;
    const char* device;
    int32_t result;
    const char16_t* logged;  // a failed open's line, for the classes that log
    std::function<int32_t()> run;
  };
  const Case cases[] = {
      {u"Account.cfg", "/dev/zero", 0, nullptr,
       [&] { return storage()->LoadAccountList(&list); }},
      {u"Account.cfg", "/dev/zero", 0, nullptr,
       [&] { return storage()->SaveAccount(&record); }},
      {u"DirBlock\\7.dat", "/dev/ptmx", 0, u"打开文件进行读取出错",
       [&] { return blocks->LoadDirBlock(7, &block); }},
      {u"Buddies.dat", "fifo", 0, u"ErrorCode",
       [&] { return buddies->LoadBuddyList(7, buddyList.get()); }},
      {u"Buddies.dat", "fifo", 0, u"Failed to open file",
       [&] { return buddies->SaveBuddyList(7, buddyList.get(), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.file));
    SCOPED_TRACE(c.device);
    const fs::path file =
        Fs(u"data\\Config\\Dynamic\\" + std::u16string(c.file));
    const std::string device = c.device;
    fs::remove(file);
    fs::create_symlink(
        device[0] == '/' ? fs::path(device) : Fs(u"outside\\fifo"), file);
    hostkit_log_clear_lines();
    EXPECT_EQ(c.result, c.run());
    if (c.logged != nullptr) {
      EXPECT_TRUE(AnyLineHolds(c.logged)) << "no failed open logged";
    }
    EXPECT_TRUE(fs::is_symlink(file));
  }
  EXPECT_EQ(0, list.Count);
  blocks->Release();
  buddies->Release();
}

#endif  // !defined(_WIN32)

// Opening a device by name: every open of the platform layer refuses what
// is not a regular file on a disk.
TEST_F(HostileFolderTest, DevicesDoNotOpen) {
#if defined(_WIN32)
  const std::u16string devices[] = {u"NUL", u"CONIN$"};
#else
  ASSERT_EQ(0, mkfifo(Fs(u"outside\\fifo").c_str(), 0600));
  const std::u16string devices[] = {u"/dev/null", u"/dev/zero",
                                    At(u"outside\\fifo")};
#endif
  for (const std::u16string& device : devices) {
    SCOPED_TRACE(ToUtf8(device));
    for (const platform::Access access :
         {platform::Access::kRead, platform::Access::kReadWrite}) {
      EXPECT_FALSE(platform::File::Open(device.c_str(), access,
                                        platform::Share::kRead,
                                        platform::Disposition::kOpenExisting)
                       .IsOpen());
    }
    EXPECT_FALSE(platform::StdioFile::Open(device.c_str(),
                                           platform::StdioMode::kReadBinary)
                     .IsOpen());
  }
}

// A whole-file replacement reached through a link writes beside the link's
// target and moves over the target: the link stays a link, the target gets
// the new bytes and keeps its mode. Also when config\Dynamic itself is a
// link.
TEST_F(HostileFolderTest, AReplacementThroughALinkKeepsTheLinkAndTheMode) {
  auto* blocks = static_cast<IDirServerBlockDataStorage*>(
      CreateObject(kDirServerBlockDataStorageId));
  ASSERT_NE(nullptr, blocks);
  const uint8_t hash[16] = {9, 9, 9};
  const uint8_t data[3] = {7, 8, 9};
  struct Case {
    const char* name;
    const char16_t* file;  // below config\Dynamic
    std::function<bool()> save;
  };
  const Case cases[] = {
      {"ReplaceWholeFile", u"Plain.dat",
       [&] {
         return ReplaceWholeFile(
             At(u"data\\Config\\Dynamic\\Plain.dat").c_str(), data, 3);
       }},
      {"SaveGameInfo", u"GameInfo.dat",
       [&] { return blocks->SaveGameInfo(hash, 16, data, 3) == 1; }},
      {"SaveDirBlock", u"DirBlock\\7.dat",
       [&] {
         DirTreeBlock block = {};
         block.Id = 7;
         block.Length = 3;
         block.Data = const_cast<uint8_t*>(data);
         return blocks->SaveDirBlock(&block) == 1;
       }},
  };
  for (const bool linkedFolder : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(linkedFolder ? "config\\Dynamic a link" : "file a link");
      fs::remove_all(Fs(u"data\\Config\\Dynamic"));
      fs::remove_all(Fs(u"outside"));
      fs::create_directories(Fs(u"outside\\Dynamic\\DirBlock"));
      const std::u16string name(c.file);
      const fs::path real = Fs(u"outside\\Dynamic\\" + name);
      Write(u"outside\\Dynamic\\" + name, {1});
#if !defined(_WIN32)
      fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
#endif
      const fs::path link = Fs(u"data\\Config\\Dynamic\\" + name);
      std::error_code error;
      if (linkedFolder) {
        fs::create_directory_symlink(Fs(u"outside\\Dynamic"),
                                     Fs(u"data\\Config\\Dynamic"), error);
      } else {
        fs::create_directories(link.parent_path());
        fs::create_symlink(real, link, error);
      }
      if (error) GTEST_SKIP() << "no links here: " << error.message();
      ASSERT_TRUE(c.save());
      EXPECT_TRUE(
          fs::is_symlink(linkedFolder ? Fs(u"data\\Config\\Dynamic") : link));
      EXPECT_NE(std::vector<uint8_t>{1}, Read(u"outside\\Dynamic\\" + name));
      EXPECT_EQ(Read(u"outside\\Dynamic\\" + name),
                Read(u"data\\Config\\Dynamic\\" + name));
#if !defined(_WIN32)
      EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write,
                fs::status(real).permissions());
#endif
    }
  }
  blocks->Release();
}

#if !defined(_WIN32)
// A replacement keeps the permission bits of the file it replaces; a new
// file is created as before.
TEST_F(HostileFolderTest, AReplacementKeepsTheModeOfTheFileItReplaces) {
  const std::u16string path = At(u"data\\Config\\Dynamic\\Mode.dat");
  for (const fs::perms mode :
       {fs::perms::owner_read | fs::perms::owner_write,
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
        fs::perms::owner_all | fs::perms::others_read}) {
    Write(u"data\\Config\\Dynamic\\Mode.dat", {1});
    fs::permissions(ToFsPath(path), mode);
    const uint8_t data[2] = {2, 3};
    ASSERT_TRUE(ReplaceWholeFile(path.c_str(), data, 2));
    EXPECT_EQ(mode, fs::status(ToFsPath(path)).permissions());
  }
  fs::remove(ToFsPath(path));
  const mode_t mask = umask(022);
  umask(mask);
  const uint8_t data[1] = {4};
  ASSERT_TRUE(ReplaceWholeFile(path.c_str(), data, 1));
  EXPECT_EQ(static_cast<fs::perms>(0666 & ~mask),
            fs::status(ToFsPath(path)).permissions());
}
#endif

}  // namespace
}  // namespace lobbystore::test
