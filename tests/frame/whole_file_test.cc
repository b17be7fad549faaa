// The whole-file replacement: the new bytes are flushed before the move,
// the folder after it, and a failure at any step leaves the old file (or
// none, when there was none) and nothing beside it.
#include "frame/whole_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/paths.h"
#include "platform/platform.h"
#include "platform/testing/test_seam.h"
#include "support/crash_driver.h"
#include "support/fault_injection.h"
#include "support/test_env.h"

namespace lobbystore {
namespace {

namespace seam = platform::seam;
using Bytes = std::vector<uint8_t>;
using test::ExeFolderTest;

#if defined(_WIN32)
constexpr char kFileFlush[] = "FlushFileBuffers";
#else
constexpr char kFileFlush[] = "fsync";
#endif

const Bytes kOld = {'o', 'l', 'd'};
const Bytes kNew = {'n', 'e', 'w', ' ', 'b', 'y', 't', 'e', 's'};

class WholeFileTest : public ExeFolderTest {
 protected:
  std::u16string Target() const { return PathOf(u"data.bin"); }
  bool Replace() {
    return ReplaceWholeFile(Target().c_str(), kNew.data(),
                            static_cast<uint32_t>(kNew.size()));
  }
  // The folder holds the target alone, with these bytes, or nothing when
  // before is empty and the target was never made.
  void ExpectOnly(const Bytes& bytes) {
    if (bytes.empty()) {
      EXPECT_TRUE(test::FolderEntries(Folder()).empty());
      return;
    }
    EXPECT_EQ(std::vector<std::u16string>{u"data.bin"},
              test::FolderEntries(Folder()));
    EXPECT_EQ(bytes, test::ReadFileBytes(Target()));
  }
};

size_t FirstAfter(const std::vector<seam::CallEvent>& calls, size_t from,
                  bool (*match)(const seam::CallEvent&)) {
  for (size_t i = from; i < calls.size(); ++i) {
    if (match(calls[i])) return i;
  }
  return calls.size();
}

bool IsWrite(const seam::CallEvent& e) {
  return (e.classes & seam::kWritesData) != 0;
}
bool IsFlush(const seam::CallEvent& e) {
  return std::string(e.name) == kFileFlush;
}
bool IsMove(const seam::CallEvent& e) {
  return (e.classes & seam::kMovesFile) != 0;
}

TEST_F(WholeFileTest, BytesAreFlushedBeforeTheMoveAndTheFolderAfterIt) {
  for (const bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "over a file" : "a new file");
    platform::DeleteFile(Target().c_str());
    if (existed) {
      ASSERT_TRUE(test::WriteFileBytes(Target(), kOld));
    }
    seam::RecordCalls();
    ASSERT_TRUE(Replace());
    const std::vector<seam::CallEvent> calls = seam::RecordedCalls();
    seam::Restore();
    const size_t write = FirstAfter(calls, 0, IsWrite);
    const size_t flush = FirstAfter(calls, write, IsFlush);
    const size_t move = FirstAfter(calls, flush, IsMove);
    ASSERT_LT(move, calls.size()) << "write, flush and move in this order";
    EXPECT_EQ(calls.size(), FirstAfter(calls, flush + 1, IsWrite));
#if !defined(_WIN32)
    // The folder is opened and flushed once the name is moved.
    EXPECT_LT(FirstAfter(calls, move, IsFlush), calls.size());
#endif
    ExpectOnly(kNew);
  }
}

// One step fails at a time; the save fails with the old file left whole,
// except for the folder's flush, which comes once the new file has its name.
TEST_F(WholeFileTest, EachStepThatFailsLeavesTheOldFile) {
  struct Step {
    const char* name;
    void (*arm)();
    bool saved;
  };
  const Step steps[] = {
    {"the side file cannot be made",
     [] {
       test::FailCalls(seam::OfClass(seam::kOpensFile), platform::ErrorIo(), 2,
                       1);
     },
     false},
    {"a write fails", [] { test::FailWrites(1); }, false},
    {"a write lands half", [] { test::HalveWrites(1); }, false},
    {"the flush fails",
     [] { test::FailCalls(seam::Named(kFileFlush), platform::ErrorIo()); },
     false},
    {"the close fails", [] { test::FailCloses(); }, false},
    {"the move fails", [] { test::FailMoves(); }, false},
#if !defined(_WIN32)
    {"the folder's flush fails",
     [] {
       test::FailCalls(seam::Named(kFileFlush), platform::ErrorIo(), 2, 1);
     },
     true},
#endif
  };
  for (const bool existed : {true, false}) {
    for (const Step& step : steps) {
      SCOPED_TRACE(testing::Message()
                   << step.name << (existed ? ", over a file" : ", new file"));
      platform::DeleteFile(Target().c_str());
      if (existed) {
        ASSERT_TRUE(test::WriteFileBytes(Target(), kOld));
      }
      step.arm();
      EXPECT_EQ(step.saved, Replace());
      seam::Restore();
      ExpectOnly(step.saved ? kNew : existed ? kOld : Bytes{});
    }
  }
}

// A replacement given up before its commit removes its side file; one
// whose target cannot be opened for writing makes none.
TEST_F(WholeFileTest, AReplacementNotCommittedLeavesNothingBeside) {
  ASSERT_TRUE(test::WriteFileBytes(Target(), kOld));
  {
    WholeFileReplacement replacement(Target().c_str());
    ASSERT_TRUE(replacement.IsOpen());
    ASSERT_TRUE(replacement.Write(kNew.data(), 4));
    EXPECT_EQ(2u, test::FolderEntries(Folder()).size());
  }
  ExpectOnly(kOld);

  test::FailCalls(seam::OfClass(seam::kOpensForWriting),
                  platform::ErrorAccessDenied(), 1, 1);
  WholeFileReplacement refused(Target().c_str());
  seam::Restore();
  EXPECT_FALSE(refused.IsOpen());
  EXPECT_FALSE(refused.Commit());
  ExpectOnly(kOld);
}

// Every disk change and every write failing in turn: a failure leaves the
// old file, a success the new one, and nothing stays beside either.
TEST_F(WholeFileTest, AFaultAtAnyCallLeavesTheOldFileOrTheNew) {
  for (const test::ErrorKind& kind : test::DiskErrors()) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(testing::Message() << kind.name << " at call " << n);
      ASSERT_TRUE(test::WriteFileBytes(Target(), kOld));
      kind.arm(n);
      const bool saved = Replace();
      const bool met = kind.seen() >= n;
      seam::Restore();
      ExpectOnly(saved ? kNew : kOld);
      if (!met) {
        EXPECT_TRUE(saved);
        break;
      }
      ASSERT_LT(n, 100);
    }
  }
}

#if !defined(_WIN32)
// A power cut before any change of the save, or after it: the old file or
// the new, and the new once the save said so, though all that was not
// flushed is lost, or the folder's operations land without the data.
int32_t ReplaceBelowTheExecutable() {
  char16_t target[kPathCapacity] = {};
  if (!ResolveDataPath(u"data.bin", target, kPathCapacity)) return 0;
  return ReplaceWholeFile(target, kNew.data(),
                          static_cast<uint32_t>(kNew.size()))
             ? 1
             : 0;
}

const test::CrashCase kReplace = {
    "ReplaceWholeFile",
    [](const std::u16string& folder) {
      ASSERT_TRUE(test::WriteFileBytes(folder + u"/data.bin", kOld));
    },
    ReplaceBelowTheExecutable,
    [](const std::u16string& folder, bool completed) {
      // A cut before the move may leave the side file, as a crash would.
      std::vector<std::u16string> entries = test::FolderEntries(folder);
      if (!completed) {
        std::erase_if(entries, [](const std::u16string& entry) {
          return entry.starts_with(u"data.bin.");
        });
      }
      EXPECT_EQ(std::vector<std::u16string>{u"data.bin"}, entries);
      const Bytes got = test::ReadFileBytes(folder + u"/data.bin");
      if (completed) {
        EXPECT_EQ(kNew, got);
      } else {
        EXPECT_TRUE(got == kOld || got == kNew) << got.size();
      }
    }};

TEST_F(WholeFileTest, APowerCutLeavesTheOldFileOrTheNew) {
  using platform::memory_fs::PowerLoss;
  for (PowerLoss loss :
       {PowerLoss::kEverythingUnflushed, PowerLoss::kUnflushedData}) {
    EXPECT_GT(test::RunPowerCutSweep(kReplace, loss), 1);
  }
}
#endif

}  // namespace
}  // namespace lobbystore
