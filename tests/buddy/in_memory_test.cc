// The buddy storage on the file system in memory, through which the fuzz
// target judges it: a walk that reads the section heads at their offsets
// must find there what it finds on disk, or every save the target checks
// against its model fails.
#if !defined(_WIN32)

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "buddy/buddy_fixture.h"
#include "platform/testing/posix/memory_file_system.h"
#include "platform/testing/test_seam.h"

namespace lobbystore::test {
namespace {

constexpr char kBuddyFile[] = "/game/config/Dynamic/Buddies.dat";

class InMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::memory_fs::Install();
    ASSERT_TRUE(platform::memory_fs::MakeFolders("/game/config/Dynamic"));
    platform::SetExecutablePathForTesting(u"/game/host.exe");
  }
  void TearDown() override {
    EXPECT_EQ(0, platform::memory_fs::OpenHandles());
    platform::SetExecutablePathForTesting(nullptr);
    platform::memory_fs::Uninstall();
  }

  static void PutFile(const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(
        platform::memory_fs::PutFile(kBuddyFile, bytes.data(), bytes.size()));
  }
  static std::vector<uint8_t> FileBytes() {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(platform::memory_fs::GetFile(kBuddyFile, &bytes));
    return bytes;
  }
  static Storage Make() {
    return Storage(static_cast<BuddyServerDataStorage*>(
        static_cast<IBuddyServerDataStorage*>(
            CreateObject(kBuddyServerDataStorageId))));
  }
};

// The fuzz seed that caught the fault, as a fixture: a user saved into a
// file of nothing, of a zero tail shorter than a section (the seed's), or
// after another user's section, loads back whole; an overwrite with no
// records then leaves an empty list, and the other operations find it.
TEST_F(InMemoryTest, SavedListLoadsBackAndMergesAsOnDisk) {
  const std::vector<uint8_t> other = SectionBytes(5, 1, {Record(1)});
  struct Start {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t sectionAt;
  };
  const Start starts[] = {{"an empty file", {}, 0},
                          {"a tail of zeros", std::vector<uint8_t>(64512), 0},
                          {"another user's section", other, kSection}};
  constexpr uint32_t kOwner = 0x3FFF0704;
  for (const Start& start : starts) {
    SCOPED_TRACE(start.name);
    PutFile(start.bytes);
    Storage storage = Make();
    auto list = List(kOwner, 8, 1);
    ASSERT_EQ(1, storage->SaveBuddyList(kOwner, list.get(), 0));
    EXPECT_EQ(start.sectionAt + kSection, FileBytes().size());

    auto loaded = List(0, 0);
    ASSERT_EQ(1, storage->LoadBuddyList(kOwner, loaded.get()));
    EXPECT_EQ(SectionOf(*list), SectionOf(*loaded));
    uint32_t word = 0;
    EXPECT_EQ(1, storage->GetBuddyDetailWord(kOwner, 3, &word));
    EXPECT_EQ(Record(3).DetailWord, word);
    EXPECT_EQ(1, storage->RemoveBuddy(kOwner, 8));

    const RelationRecord none{};
    ASSERT_EQ(1, storage->UpdateBuddies(kOwner, &none, 0, 1));
    ASSERT_EQ(1, storage->LoadBuddyList(kOwner, loaded.get()));
    EXPECT_EQ(0, Val(loaded->RelationCount));
    const std::vector<uint8_t> bytes = FileBytes();
    EXPECT_TRUE(AllZero(bytes, start.sectionAt + kRelationsAt,
                        start.sectionAt + kTrailerAt));
    if (start.sectionAt != 0) {
      EXPECT_TRUE(std::equal(other.begin(), other.end(), bytes.begin()));
    }
  }
}

}  // namespace
}  // namespace lobbystore::test

#endif  // !defined(_WIN32)
