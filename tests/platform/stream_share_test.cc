// Share modes between File handles and C runtime streams, in both orders,
// in one process and across two. Windows is the reference: a stream shares
// reading and writing with everyone, so an "rb" stream and a File coexist
// exactly when the File shares reading, and a "wb" stream never coexists
// with a File (none shares writing). A refused "wb" open empties nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/stdio_file.h"
#include "platform_test_util.h"
#include "support/other_process.h"

namespace lobbystore::platform {
namespace {

using test::HeldFile;
using test::OtherProcessHold;
using testing::ReadWhole;
using testing::TempFolder;
using testing::WriteWhole;

constexpr char kContent[] = "content";

struct FileMode {
  const char* name;
  Access access;
  Share share;
};

constexpr FileMode kFileModes[] = {
    {"read, no sharing", Access::kRead, Share::kNone},
    {"read, sharing reads", Access::kRead, Share::kRead},
    {"write, no sharing", Access::kWrite, Share::kNone},
    {"write, sharing reads", Access::kWrite, Share::kRead},
    {"read-write, no sharing", Access::kReadWrite, Share::kNone},
    {"read-write, sharing reads", Access::kReadWrite, Share::kRead},
};

struct StreamMode {
  const char* name;
  StdioMode mode;
  HeldFile::As heldAs;
};

constexpr StreamMode kStreamModes[] = {
    {"rb", StdioMode::kReadBinary, HeldFile::As::kReadStream},
    {"wb", StdioMode::kWriteBinary, HeldFile::As::kWriteStream},
};

// The answer of Windows (and Wine), whichever of the two opens first.
bool Coexist(const FileMode& file, const StreamMode& stream) {
  return stream.mode == StdioMode::kReadBinary && file.share == Share::kRead;
}

File OpenFile(const std::u16string& path, const FileMode& mode) {
  return File::Open(path.c_str(), mode.access, mode.share,
                    Disposition::kOpenExisting);
}

StdioFile OpenStream(const std::u16string& path, const StreamMode& mode) {
  return StdioFile::Open(path.c_str(), mode.mode);
}

// One file per pair, so that the pairs can be held at once by another
// process.
std::u16string PairPath(TempFolder& temp, size_t file, size_t stream) {
  return temp.Path(u"pair" + std::u16string(1, u'a' + file) +
                   std::u16string(1, u'a' + stream) + u".dat");
}

std::vector<std::u16string> MakePairFiles(TempFolder& temp) {
  std::vector<std::u16string> paths;
  for (size_t f = 0; f < std::size(kFileModes); ++f) {
    for (size_t s = 0; s < std::size(kStreamModes); ++s) {
      paths.push_back(PairPath(temp, f, s));
      EXPECT_TRUE(WriteWhole(paths.back(), kContent));
    }
  }
  return paths;
}

// The second opener of a pair gets in exactly when Windows lets it; a
// refusal is a sharing violation.
template <typename Handle>
void ExpectSecondOpen(const Handle& second, bool opens) {
  EXPECT_EQ(second.IsOpen(), opens);
  if (!opens) {
    EXPECT_EQ(LastError(), ErrorSharingViolation());
  }
}

// No refused "wb" open emptied a file (read once the holder is gone).
void ExpectContentKept(const std::vector<std::u16string>& paths) {
  for (const std::u16string& path : paths) {
    EXPECT_EQ(ReadWhole(path), kContent) << testing::ToFs(path);
  }
}

TEST(StreamShareTest, FileThenStreamInOneProcess) {
  TempFolder temp;
  const std::vector<std::u16string> paths = MakePairFiles(temp);
  for (size_t f = 0; f < std::size(kFileModes); ++f) {
    for (size_t s = 0; s < std::size(kStreamModes); ++s) {
      SCOPED_TRACE(std::string(kFileModes[f].name) + " then " +
                   kStreamModes[s].name);
      const std::u16string path = PairPath(temp, f, s);
      File first = OpenFile(path, kFileModes[f]);
      ASSERT_TRUE(first.IsOpen()) << LastError();
      ExpectSecondOpen(OpenStream(path, kStreamModes[s]),
                       Coexist(kFileModes[f], kStreamModes[s]));
    }
  }
  ExpectContentKept(paths);
}

TEST(StreamShareTest, StreamThenFileInOneProcess) {
  TempFolder temp;
  MakePairFiles(temp);
  for (size_t f = 0; f < std::size(kFileModes); ++f) {
    for (size_t s = 0; s < std::size(kStreamModes); ++s) {
      SCOPED_TRACE(std::string(kStreamModes[s].name) + " then " +
                   kFileModes[f].name);
      const std::u16string path = PairPath(temp, f, s);
      StdioFile first = OpenStream(path, kStreamModes[s]);
      ASSERT_TRUE(first.IsOpen()) << LastError();
      File second = OpenFile(path, kFileModes[f]);
      EXPECT_EQ(second.IsOpen(), Coexist(kFileModes[f], kStreamModes[s]));
      if (!second.IsOpen()) {
        EXPECT_EQ(LastError(), ErrorSharingViolation());
      }
    }
  }
}

TEST(StreamShareTest, FileThenStreamAcrossProcesses) {
  TempFolder temp;
  const std::vector<std::u16string> paths = MakePairFiles(temp);
  std::vector<HeldFile> held;
  for (size_t f = 0; f < std::size(kFileModes); ++f) {
    for (size_t s = 0; s < std::size(kStreamModes); ++s) {
      held.push_back({PairPath(temp, f, s), HeldFile::As::kFile,
                      kFileModes[f].access, kFileModes[f].share});
    }
  }
  {
    OtherProcessHold other(held);
    ASSERT_TRUE(other.ok());
    for (size_t f = 0; f < std::size(kFileModes); ++f) {
      for (size_t s = 0; s < std::size(kStreamModes); ++s) {
        SCOPED_TRACE(std::string(kFileModes[f].name) + " then " +
                     kStreamModes[s].name);
        ExpectSecondOpen(OpenStream(PairPath(temp, f, s), kStreamModes[s]),
                         Coexist(kFileModes[f], kStreamModes[s]));
      }
    }
  }
  ExpectContentKept(paths);
}

TEST(StreamShareTest, StreamThenFileAcrossProcesses) {
  TempFolder temp;
  MakePairFiles(temp);
  std::vector<HeldFile> held;
  for (size_t f = 0; f < std::size(kFileModes); ++f) {
    for (size_t s = 0; s < std::size(kStreamModes); ++s) {
      held.push_back({PairPath(temp, f, s), kStreamModes[s].heldAs});
    }
  }
  OtherProcessHold other(held);
  ASSERT_TRUE(other.ok());
  for (size_t f = 0; f < std::size(kFileModes); ++f) {
    for (size_t s = 0; s < std::size(kStreamModes); ++s) {
      SCOPED_TRACE(std::string(kStreamModes[s].name) + " then " +
                   kFileModes[f].name);
      File second = OpenFile(PairPath(temp, f, s), kFileModes[f]);
      EXPECT_EQ(second.IsOpen(), Coexist(kFileModes[f], kStreamModes[s]));
      if (!second.IsOpen()) {
        EXPECT_EQ(LastError(), ErrorSharingViolation());
      }
    }
  }
}

}  // namespace
}  // namespace lobbystore::platform
