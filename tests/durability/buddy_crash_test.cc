// Buddies.dat is updated in place, a section at a time. Ended at any change
// of a writing operation, every other user's section stays byte for byte as
// it was, and the next save of the user being written mends that user.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "buddy/buddy_fixture.h"
#include "frame/paths.h"
#include "lobbystore/interfaces.h"
#include "module/create_object.h"
#include "support/crash_driver.h"
#include "support/test_env.h"

namespace lobbystore::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Under Wine each child start is costly: every other change is a crash
// point there, every change natively.
#if defined(_WIN32)
constexpr int kStride = 2;
#else
constexpr int kStride = 1;
#endif

constexpr uint32_t kUsers[] = {5, 6, 7};
constexpr uint32_t kNewUser = 8;

// What prepare() left; prepare and check both run in the parent.
Bytes& StoredBefore() {
  static auto* bytes = new Bytes();
  return *bytes;
}

std::u16string BuddyFileIn(const std::u16string& folder) {
  return folder + u"\\config\\Dynamic\\Buddies.dat";
}

struct Released {
  void operator()(IBuddyServerDataStorage* s) const { s->Release(); }
};
std::unique_ptr<IBuddyServerDataStorage, Released> Buddies() {
  return std::unique_ptr<IBuddyServerDataStorage, Released>(
      static_cast<IBuddyServerDataStorage*>(
          CreateObject(kBuddyServerDataStorageId)));
}

// Each user's list holds three buddies numbered from uin * 1000.
void PrepareUsers(const std::u16string& folder) {
  MakeFolderTree((folder + u"\\config\\Dynamic").c_str());
  auto buddies = Buddies();
  for (uint32_t uin : kUsers) {
    ASSERT_EQ(1,
              buddies->SaveBuddyList(uin, List(uin, 3, uin * 1000).get(), 0));
  }
  StoredBefore() = ReadFileBytes(BuddyFileIn(folder));
  ASSERT_EQ(3u * kSection, StoredBefore().size());
}

// The buddies stored for uin, in order; empty when it has no readable list.
std::vector<uint32_t> ListedBuddies(uint32_t uin) {
  auto list = std::make_unique<BuddyList>();
  std::memset(list.get(), 0, sizeof(BuddyList));
  std::vector<uint32_t> uins;
  if (Buddies()->LoadBuddyList(uin, list.get()) != 1) return uins;
  if (Val(list->OwnerUin) != uin || list->RelationCount > kMaxRelations) {
    return uins;
  }
  for (int i = 0; i < list->RelationCount; ++i) {
    uins.push_back(Val(list->Relations[i].BuddyUin));
  }
  return uins;
}

// Every section of a user other than affected is as prepare() left it.
void ExpectOthersIntact(const std::u16string& folder, uint32_t affected) {
  const Bytes now = ReadFileBytes(BuddyFileIn(folder));
  ASSERT_GE(now.size(), StoredBefore().size());
  for (size_t i = 0; i < std::size(kUsers); ++i) {
    if (kUsers[i] == affected) continue;
    const auto from = static_cast<std::ptrdiff_t>(i * kSection);
    EXPECT_TRUE(std::equal(StoredBefore().begin() + from,
                           StoredBefore().begin() + from + kSection,
                           now.begin() + from))
        << "section of user " << kUsers[i];
  }
}

// The next save of affected returns 1, makes its list whole and leaves the
// other users and the file's size of whole sections.
void ExpectNextSaveMends(const std::u16string& folder, uint32_t affected) {
  ASSERT_EQ(
      1, Buddies()->SaveBuddyList(affected, List(affected, 2, 77000).get(), 0));
  EXPECT_EQ((std::vector<uint32_t>{77000, 77001}), ListedBuddies(affected));
  ExpectOthersIntact(folder, affected);
  const size_t users = std::size(kUsers) + (affected == kNewUser ? 1 : 0);
  EXPECT_EQ(users * kSection, ReadFileBytes(BuddyFileIn(folder)).size());
}

void CheckAffected(const std::u16string& folder, uint32_t affected,
                   bool completed, const std::vector<uint32_t>& whenDone) {
  ExpectOthersIntact(folder, affected);
  if (completed) {
    EXPECT_EQ(whenDone, ListedBuddies(affected));
  }
  ExpectNextSaveMends(folder, affected);
}

const CrashCase kSaveNewUser = {
    "SaveBuddyListOfANewUser",
    PrepareUsers,
    [] {
      return Buddies()->SaveBuddyList(kNewUser, List(kNewUser, 3, 8000).get(),
                                      0);
    },
    [](const std::u16string& folder, bool completed) {
      if (completed) {
        const Bytes now = ReadFileBytes(BuddyFileIn(folder));
        ASSERT_EQ(4u * kSection, now.size());
        EXPECT_TRUE(std::equal(now.begin() + 3 * kSection, now.end(),
                               SectionOf(*List(kNewUser, 3, 8000)).begin()));
      }
      CheckAffected(folder, kNewUser, completed, {8000, 8001, 8002});
    },
    true,
    false};

const CrashCase kSaveOldUser = {
    "SaveBuddyListOfAStoredUser",
    PrepareUsers,
    [] { return Buddies()->SaveBuddyList(6, List(6, 4, 16000).get(), 0); },
    [](const std::u16string& folder, bool completed) {
      CheckAffected(folder, 6, completed, {16000, 16001, 16002, 16003});
    },
    true,
    false};

const CrashCase kUpdateBuddies = {
    "UpdateBuddies",
    PrepareUsers,
    [] {
      const RelationRecord records[] = {Record(6001), Record(6500)};
      return Buddies()->UpdateBuddies(6, records, 2, 0);
    },
    [](const std::u16string& folder, bool completed) {
      CheckAffected(folder, 6, completed, {6000, 6001, 6002, 6500});
    },
    true,
    false};

const CrashCase kRemoveBuddy = {
    "RemoveBuddy",
    PrepareUsers,
    [] { return Buddies()->RemoveBuddy(6, 6001); },
    [](const std::u16string& folder, bool completed) {
      CheckAffected(folder, 6, completed, {6000, 6002});
    },
    true,
    false};

const bool kRegistered = [] {
  for (const CrashCase* c :
       {&kSaveNewUser, &kSaveOldUser, &kUpdateBuddies, &kRemoveBuddy}) {
    RegisterCrashCase(*c);
  }
  return true;
}();

class BuddyCrashTest : public ExeFolderTest,
                       public ::testing::WithParamInterface<const CrashCase*> {
};

TEST_P(BuddyCrashTest, OnlyTheUserWrittenIsAffectedAndItsNextSaveMendsIt) {
  EXPECT_GT(RunCrashSweep(*GetParam(), kStride), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, BuddyCrashTest,
    ::testing::Values(&kSaveNewUser, &kSaveOldUser, &kUpdateBuddies,
                      &kRemoveBuddy),
    [](const ::testing::TestParamInfo<const CrashCase*>& info) {
      return std::string(info.param->name);
    });

// The same writes with a full disk or an I/O error at each write, change
// and read in turn: a failure is reported as 0 and touches no other user.
using ErrorCase = std::tuple<const CrashCase*, const ErrorKind*>;

class BuddyErrorTest : public ExeFolderTest,
                       public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(BuddyErrorTest, FailureIsReportedAndTouchesNoOtherUser) {
  EXPECT_GE(RunErrorSweep(*std::get<0>(GetParam()), *std::get<1>(GetParam()),
                          kStride),
            1);
}

std::vector<const ErrorKind*> Kinds() {
  std::vector<const ErrorKind*> kinds;
  for (const ErrorKind& kind : DiskErrors()) kinds.push_back(&kind);
  return kinds;
}

INSTANTIATE_TEST_SUITE_P(
    Operations, BuddyErrorTest,
    ::testing::Combine(::testing::Values(&kSaveNewUser, &kSaveOldUser,
                                         &kUpdateBuddies, &kRemoveBuddy),
                       ::testing::ValuesIn(Kinds())),
    [](const ::testing::TestParamInfo<ErrorCase>& info) {
      std::string name = std::get<0>(info.param)->name;
      name += "_";
      for (const char* c = std::get<1>(info.param)->name; *c != 0; ++c) {
        name.push_back(*c == ' ' ? '_' : *c);
      }
      return name;
    });

}  // namespace
}  // namespace lobbystore::test
