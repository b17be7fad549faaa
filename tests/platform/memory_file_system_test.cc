// The file system in memory must make the POSIX backend behave as it does
// on disk, since fuzz targets judge the library through it: the share
// modes, the byte-range locks, the moves, the streams and the settings
// files, all without a byte reaching the disk.
#if !defined(_WIN32)

#include "platform/testing/posix/memory_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/settings.h"
#include "platform/stdio_file.h"
#include "platform/testing/test_seam.h"

namespace lobbystore::platform {
namespace {

// A folder name no disk of a test machine holds.
constexpr char kFolder[] = "/lobbystore-memory-only";
constexpr char16_t kFile[] = u"/lobbystore-memory-only/Data/a.dat";

class MemoryFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    memory_fs::Install();
    ASSERT_TRUE(memory_fs::MakeFolders(std::string(kFolder) + "/Data"));
  }
  void TearDown() override {
    EXPECT_EQ(0, memory_fs::OpenHandles());
    memory_fs::Uninstall();
    struct stat info;
    EXPECT_NE(0, stat(kFolder, &info)) << "the disk was touched";
  }

  std::vector<uint8_t> Bytes(const char* path) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(memory_fs::GetFile(path, &bytes)) << path;
    return bytes;
  }
};

File OpenFor(Access access, Share share, Disposition disposition,
             const char16_t* path = kFile) {
  return File::Open(path, access, share, disposition);
}

TEST_F(MemoryFileSystemTest, FilesKeepTheirShareModesAndBytes) {
  File writer = OpenFor(Access::kWrite, Share::kNone, Disposition::kCreateNew);
  ASSERT_TRUE(writer.IsOpen());
  uint32_t count = 0;
  ASSERT_TRUE(writer.Write("hello", 5, &count));
  EXPECT_EQ(5u, count);

  // Held without sharing: no second opener, no delete.
  EXPECT_FALSE(OpenFor(Access::kRead, Share::kRead, Disposition::kOpenExisting)
                   .IsOpen());
  EXPECT_EQ(ErrorSharingViolation(), LastError());
  EXPECT_FALSE(DeleteFile(kFile));
  ASSERT_TRUE(writer.Close());

  File first = OpenFor(Access::kRead, Share::kRead, Disposition::kOpenExisting);
  File second =
      OpenFor(Access::kRead, Share::kRead, Disposition::kOpenExisting);
  ASSERT_TRUE(first.IsOpen() && second.IsOpen());
  char text[8] = {};
  ASSERT_TRUE(second.Read(text, sizeof(text), &count));
  EXPECT_EQ(std::string("hello"), std::string(text, count));
  EXPECT_FALSE(OpenFor(Access::kWrite, Share::kNone, Disposition::kOpenExisting)
                   .IsOpen());
  first.Close();
  second.Close();

  EXPECT_FALSE(
      OpenFor(Access::kRead, Share::kRead, Disposition::kCreateNew).IsOpen());
  File emptied =
      OpenFor(Access::kWrite, Share::kNone, Disposition::kCreateAlways);
  uint64_t size = 1;
  ASSERT_TRUE(emptied.IsOpen() && emptied.Size(&size));
  EXPECT_EQ(0u, size);
}

TEST_F(MemoryFileSystemTest, RangeLocksConflictBetweenHandlesOnly) {
  ASSERT_TRUE(memory_fs::PutFile("/lobbystore-memory-only/Data/a.dat",
                                 std::vector<uint8_t>(64, 'x').data(), 64));
  // Readers hold read locks and ask whether another handle holds the range;
  // a writer holds a write lock.
  File a = OpenFor(Access::kRead, Share::kRead, Disposition::kOpenExisting);
  File b = OpenFor(Access::kRead, Share::kRead, Disposition::kOpenExisting);
  ASSERT_TRUE(a.IsOpen() && b.IsOpen());
  ASSERT_TRUE(a.Lock(0, 10));
  EXPECT_FALSE(b.Lock(5, 3));
  EXPECT_TRUE(b.Lock(10, 10)) << "adjacent ranges do not overlap";
  EXPECT_TRUE(a.Lock(20, 4)) << "a handle's own ranges do not conflict";
  ASSERT_TRUE(a.Unlock(0, 10));
  EXPECT_TRUE(b.Lock(0, 5));
  b.Close();
  a.Close();

  File writer =
      OpenFor(Access::kReadWrite, Share::kNone, Disposition::kOpenExisting);
  ASSERT_TRUE(writer.Lock(0, 8));
  EXPECT_TRUE(writer.Unlock(0, 8));
}

TEST_F(MemoryFileSystemTest, MovesFoldersAndReadOnlyFilesAsOnDisk) {
  const char16_t kMoved[] = u"/lobbystore-memory-only/Data/b.dat";
  const char16_t kOther[] = u"/lobbystore-memory-only/Other";
  ASSERT_TRUE(memory_fs::PutFile("/lobbystore-memory-only/Data/a.dat",
                                 reinterpret_cast<const uint8_t*>("ab"), 2));
  ASSERT_TRUE(memory_fs::PutFile("/lobbystore-memory-only/Data/b.dat",
                                 reinterpret_cast<const uint8_t*>("old"), 3));
  EXPECT_FALSE(MoveFile(kFile, kMoved, false));
  ASSERT_TRUE(MoveFile(kFile, kMoved, true));
  EXPECT_FALSE(PathExists(kFile));
  EXPECT_EQ((std::vector<uint8_t>{'a', 'b'}),
            Bytes("/lobbystore-memory-only/Data/b.dat"));

  ASSERT_TRUE(SetReadOnly(kMoved, true));
  EXPECT_TRUE(IsReadOnly(kMoved));
  EXPECT_FALSE(DeleteFile(kMoved));
  ASSERT_TRUE(SetReadOnly(kMoved, false));

  // A folder goes with everything in it; the names are found in any case.
  ASSERT_TRUE(CreateFolder(kOther));
  EXPECT_FALSE(RemoveFolder(u"/lobbystore-memory-only"));
  ASSERT_TRUE(MoveFile(u"/lobbystore-memory-only/DATA/B.dat",
                       u"/lobbystore-memory-only/Other/c.dat", false));
  EXPECT_TRUE(PathExists(u"/lobbystore-memory-only/other/C.DAT"));
  EXPECT_TRUE(DeleteFile(u"/lobbystore-memory-only/Other/c.dat"));
  EXPECT_TRUE(RemoveFolder(kOther));
}

// A sibling whose name extends the folder's with a byte below '/' sorts
// between the folder and what it holds; the folder's contents must still
// be found, kept and removed as a whole.
TEST_F(MemoryFileSystemTest, FolderContentsDoNotStopAtASiblingOfLongerName) {
  const uint8_t byte = 'x';
  for (const char* sibling :
       {"/lobbystore-memory-only/Data.bak", "/lobbystore-memory-only/Data-old",
        "/lobbystore-memory-only/Data a"}) {
    SCOPED_TRACE(sibling);
    ASSERT_TRUE(memory_fs::PutFile(sibling, &byte, 1));
    ASSERT_TRUE(
        memory_fs::PutFile("/lobbystore-memory-only/Data/a.dat", &byte, 1));
    // Found only through a listing of Data, whatever the case asked for.
    EXPECT_TRUE(PathExists(u"/lobbystore-memory-only/DATA/A.DAT"));
    EXPECT_FALSE(RemoveFolder(u"/lobbystore-memory-only/Data"));
    memory_fs::Remove("/lobbystore-memory-only/Data");
    EXPECT_FALSE(memory_fs::Exists("/lobbystore-memory-only/Data/a.dat"));
    EXPECT_TRUE(memory_fs::Exists(sibling));
    memory_fs::Remove(sibling);
    ASSERT_TRUE(memory_fs::MakeFolders("/lobbystore-memory-only/Data"));
  }
}

TEST_F(MemoryFileSystemTest, StreamsAndSettingsFilesWorkInMemory) {
  StdioFile out = StdioFile::Open(kFile, StdioMode::kWriteBinary);
  ASSERT_TRUE(out.IsOpen());
  EXPECT_EQ(6u, out.Write("stream", 6));
  uint32_t end = 0;
  EXPECT_TRUE(out.NativeEnd(&end));
  EXPECT_TRUE(out.Lock(0, 6));
  EXPECT_TRUE(out.Unlock(0, 6));
  ASSERT_TRUE(out.Close());

  StdioFile in = StdioFile::Open(kFile, StdioMode::kReadBinary);
  char text[8] = {};
  ASSERT_TRUE(in.IsOpen());
  EXPECT_EQ(6u, in.Read(text, sizeof(text)));
  EXPECT_EQ(std::string("stream"), std::string(text, 6));
  uint64_t position = 0;
  ASSERT_TRUE(in.Seek(2, SeekOrigin::kBegin) && in.Tell(&position));
  EXPECT_EQ(2u, position);
  in.Close();

  const char16_t kIni[] = u"/lobbystore-memory-only/Data/s.ini";
  ASSERT_TRUE(WriteSettingsText(kIni, u"Sec", u"Key", u"value"));
  char16_t value[16] = {};
  EXPECT_EQ(5u, ReadSettingsText(kIni, u"sec", u"KEY", u"", value, 16));
  EXPECT_EQ(std::u16string(u"value"), std::u16string(value));
  const std::string expected = "[Sec]\r\nKey=value\r\n";
  EXPECT_EQ(std::vector<uint8_t>(expected.begin(), expected.end()),
            Bytes("/lobbystore-memory-only/Data/s.ini"));
}

// A read at an offset reads there and leaves the position; past the end it
// brings nothing and succeeds, as pread(2) does.
TEST_F(MemoryFileSystemTest, ReadsAtAnOffsetLeaveThePosition) {
  File file =
      OpenFor(Access::kReadWrite, Share::kNone, Disposition::kCreateAlways);
  ASSERT_TRUE(file.IsOpen());
  uint32_t count = 0;
  ASSERT_TRUE(file.Write("0123456789", 10, &count));
  uint32_t position = 0;
  ASSERT_TRUE(file.Seek(2, SeekOrigin::kBegin, &position));

  char bytes[8] = {};
  ASSERT_TRUE(file.ReadAt(6, bytes, 8, &count));
  EXPECT_EQ(4u, count);
  EXPECT_EQ(0, std::memcmp(bytes, "6789", 4));
  ASSERT_TRUE(file.ReadAt(10, bytes, 8, &count));
  EXPECT_EQ(0u, count);
  ASSERT_TRUE(file.Read(bytes, 2, &count));
  EXPECT_EQ(0, std::memcmp(bytes, "23", 2));

  File writeOnly =
      OpenFor(Access::kWrite, Share::kNone, Disposition::kCreateAlways,
              u"/lobbystore-memory-only/Data/b.dat");
  ASSERT_TRUE(writeOnly.IsOpen());
  EXPECT_FALSE(writeOnly.ReadAt(0, bytes, 1, &count));
}

// A call left to the system would reach the kernel with a descriptor only
// the memory knows, and fail there as if the file refused it. Every call of
// the table is answered in memory but those that never meet one of its
// files: the clock, random bytes, modules, the user's entry, the
// executable's link and where a link leads (the memory has no links);
// streams go through the memory's own cookie functions.
// A power cut keeps a file's bytes as of its last flush and a folder's
// entries as of the folder's; the reordering keeps every folder operation
// but still only the flushed bytes.
TEST_F(MemoryFileSystemTest, APowerCutKeepsWhatWasFlushed) {
  const std::string data = std::string(kFolder) + "/Data";
  const std::u16string folder = u"/lobbystore-memory-only/Data";
  const auto put = [](const char16_t* path, const char* text, bool flush) {
    File file = File::Open(path, Access::kWrite, Share::kNone,
                           Disposition::kCreateAlways);
    uint32_t count = 0;
    ASSERT_TRUE(
        file.Write(text, static_cast<uint32_t>(std::strlen(text)), &count));
    if (flush) {
      ASSERT_TRUE(file.Flush());
    }
  };
  struct Case {
    const char* name;
    memory_fs::PowerLoss loss;
    bool flushFile;
    bool flushFolder;
    const char* kept;  // null: the file is gone
  };
  using memory_fs::PowerLoss;
  const Case cases[] = {
      {"nothing flushed", PowerLoss::kEverythingUnflushed, false, false,
       nullptr},
      {"the file alone", PowerLoss::kEverythingUnflushed, true, false, nullptr},
      {"the folder alone", PowerLoss::kEverythingUnflushed, false, true, ""},
      {"both", PowerLoss::kEverythingUnflushed, true, true, "new"},
      {"folder operations kept", PowerLoss::kUnflushedData, false, false, ""},
      {"folder operations and the file", PowerLoss::kUnflushedData, true, false,
       "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    memory_fs::Remove(data);
    ASSERT_TRUE(memory_fs::MakeFolders(data));
    memory_fs::FlushEverything();
    put(kFile, "new", c.flushFile);
    if (c.flushFolder) {
      ASSERT_TRUE(FlushFolder(folder.c_str()));
    }
    memory_fs::CutPower(c.loss);
    put(kFile, "later", true);  // after the cut: never kept
    ASSERT_TRUE(FlushFolder(folder.c_str()));
    memory_fs::Reboot();
    std::vector<uint8_t> bytes;
    ASSERT_EQ(c.kept != nullptr, memory_fs::GetFile(data + "/a.dat", &bytes));
    if (c.kept != nullptr) {
      EXPECT_EQ(std::string(c.kept), std::string(bytes.begin(), bytes.end()));
    }
  }

  // A move over a file, its folder not flushed, is undone; kept, the moved
  // file has only its flushed bytes.
  const std::string other = data + "/b.dat";
  for (PowerLoss loss :
       {PowerLoss::kEverythingUnflushed, PowerLoss::kUnflushedData}) {
    memory_fs::Remove(data);
    ASSERT_TRUE(memory_fs::MakeFolders(data));
    put(kFile, "old", true);
    memory_fs::FlushEverything();
    put(u"/lobbystore-memory-only/Data/b.dat", "unflushed", false);
    ASSERT_TRUE(MoveFile(u"/lobbystore-memory-only/Data/b.dat", kFile, true));
    memory_fs::CutPower(loss);
    memory_fs::Reboot();
    const std::vector<uint8_t> bytes = Bytes((data + "/a.dat").c_str());
    EXPECT_EQ(loss == PowerLoss::kEverythingUnflushed ? "old" : "",
              std::string(bytes.begin(), bytes.end()));
    EXPECT_FALSE(memory_fs::Exists(other));
  }
}

TEST_F(MemoryFileSystemTest, EveryFileCallIsAnsweredInMemory) {
  const std::set<std::string> leftToTheSystem = {
      "dlopen",   "dlsym",  "dlclose", "getpwuid",  "readlink",
      "realpath", "fread",  "fwrite",  "fclose",    "fflush",
      "fseeko",   "ftello", "time",    "RAND_bytes"};
  memory_fs::Uninstall();
  std::vector<std::pair<std::string, seam::AnyCall>> own;
  for (const char* name = seam::NextSystemCall(nullptr); name != nullptr;
       name = seam::NextSystemCall(name)) {
    own.emplace_back(name, seam::GetSystemCall(name));
  }
  memory_fs::Install();
  ASSERT_TRUE(memory_fs::MakeFolders(kFolder));
  for (const auto& [name, call] : own) {
    if (leftToTheSystem.count(name) != 0) continue;
    EXPECT_NE(call, seam::GetSystemCall(name.c_str())) << name;
  }
}

}  // namespace
}  // namespace lobbystore::platform

#endif  // !defined(_WIN32)
