// Each rewriting operation of the crash tests, with a power cut before
// every change it makes to the disk and after its end, on the file system in
// memory: what was not flushed is lost, so a save that skips a flush shows
// the old state, or an empty file, where it reported the new one. The checks
// are the crash tests' own.
#if !defined(_WIN32)

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/posix/memory_file_system.h"
#include "support/crash_driver.h"
#include "support/test_env.h"

namespace lobbystore::test {
namespace {

using platform::memory_fs::PowerLoss;

struct PowerCutCase {
  const CrashCase* crashCase;
  PowerLoss loss;
};

std::string LossName(PowerLoss loss) {
  return loss == PowerLoss::kEverythingUnflushed ? "EverythingUnflushedLost"
                                                 : "FolderOperationsKept";
}

void PrintTo(const PowerCutCase& c, std::ostream* out) {
  *out << c.crashCase->name << ", " << LossName(c.loss);
}

std::vector<PowerCutCase> PowerCutCases() {
  std::vector<PowerCutCase> cases;
  for (const CrashCase* crashCase : RegisteredCrashCases()) {
    for (PowerLoss loss :
         {PowerLoss::kEverythingUnflushed, PowerLoss::kUnflushedData}) {
      cases.push_back({crashCase, loss});
    }
  }
  return cases;
}

class PowerCutTest : public ExeFolderTest,
                     public ::testing::WithParamInterface<PowerCutCase> {
 protected:
  void TearDown() override {
    platform::memory_fs::Uninstall();
    ExeFolderTest::TearDown();
  }
};

TEST_P(PowerCutTest, StoredDataSurvivesAPowerCutAtEveryChange) {
  EXPECT_GT(RunPowerCutSweep(*GetParam().crashCase, GetParam().loss), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, PowerCutTest, ::testing::ValuesIn(PowerCutCases()),
    [](const ::testing::TestParamInfo<PowerCutCase>& info) {
      return std::string(info.param.crashCase->name) + "_" +
             LossName(info.param.loss);
    });

}  // namespace
}  // namespace lobbystore::test

#endif
