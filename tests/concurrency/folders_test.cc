// Two calls that make the same folder at the same moment: the one that
// comes second finds the folder made and goes on. The other call is played
// by the seam, which makes the folder just before the system is asked to.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "lobbystore/interfaces.h"
#include "module/create_object.h"
#include "platform/testing/test_seam.h"
#include "support/test_env.h"

namespace lobbystore::test {
namespace {

#if defined(_WIN32)
constexpr char kMakeFolderCall[] = "CreateDirectoryW";
#else
constexpr char kMakeFolderCall[] = "mkdir";
#endif

constexpr uint8_t kData[4] = {1, 2, 3, 4};

int32_t WriteFamily() {
  auto* writer =
      static_cast<IFamilyInfoWriter*>(CreateObject(kFamilyInfoWriterId));
  const int32_t result = writer->WriteFamilyInfo(7, kData, sizeof(kData));
  writer->Release();
  return result;
}

int32_t WritePosition() {
  auto* writer =
      static_cast<IFamilyInfoWriter*>(CreateObject(kFamilyInfoWriterId));
  const int32_t result = writer->WritePositionInfo(kData, sizeof(kData));
  writer->Release();
  return result;
}

int32_t OpenFileWriter() {
  auto* writer = static_cast<IFileWriter*>(CreateObject(kFileWriterId));
  const int32_t result = writer->Open(u"out\\sub\\file.bin", 1);
  writer->Close();
  writer->Release();
  return result;
}

struct FolderRace {
  const char* name;
  const char16_t* parent;  // made before the call
  const char16_t* folder;  // made by "the other call"
  int32_t (*call)();
};

class FolderRaceTest : public ExeFolderTest,
                       public ::testing::WithParamInterface<FolderRace> {
 protected:
  std::filesystem::path FsPathOf(const char16_t* relative) const {
    return ToFsPath(PathOf(relative));
  }
};

TEST_P(FolderRaceTest, AFolderMadeMeanwhileIsUsed) {
  MakeFolders(GetParam().parent);
  const std::filesystem::path folder = FsPathOf(GetParam().folder);
  platform::seam::Fault other;
  other.calls = platform::seam::Named(kMakeFolderCall);
  other.action = platform::seam::Action::kRunFirst;
  other.run = [folder] { std::filesystem::create_directory(folder); };
  platform::seam::Arm(other);
  EXPECT_EQ(1, GetParam().call());
  platform::seam::Restore();
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

// A file of the folder's name is no folder: the call still fails.
TEST_P(FolderRaceTest, AFileInTheFoldersPlaceStillFails) {
  MakeFolders(GetParam().parent);
  ASSERT_TRUE(WriteFileBytes(PathOf(GetParam().folder), {1}));
  EXPECT_EQ(0, GetParam().call());
}

INSTANTIATE_TEST_SUITE_P(
    Creators, FolderRaceTest,
    ::testing::Values(FolderRace{"FamilyInfo", u"config\\Dynamic",
                                 u"config\\Dynamic\\FamilyInfo", WriteFamily},
                      FolderRace{"PositionInfo", u"config\\Dynamic",
                                 u"config\\Dynamic\\FamilyInfo", WritePosition},
                      FolderRace{"FileWriter", u"out", u"out\\sub",
                                 OpenFileWriter}),
    [](const ::testing::TestParamInfo<FolderRace>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace lobbystore::test
