// Buddies.dat: every operation on the last of 10, 100 and 1000 users' sections
// beside a baseline that walks the section heads with positioned reads and
// reads or writes the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>

#include "lobbystore/interfaces.h"
#include "lobbystore/records.h"
#include "support/bench_env.h"

namespace lobbystore::bench {
namespace {

// A section is 120807 bytes: a 4-byte length, then the owner's uin, then the rest of the list. The
// two offsets below count from the start of a section, not of the file or of BuddyList.
constexpr uint32_t kSection = 120807;
constexpr uint32_t kRelationsAt = 17819;
constexpr uint32_t kCountAt = 14;
constexpr uint32_t kFirstUin = 10001;
constexpr int kStoredRelations = 100;
constexpr const char16_t* kBuddyFile = u"config\\Dynamic\\Buddies.dat";

uint32_t LastUin(int users) {
  // Owners run from 10001 without gaps, so 10 users end at 10010. The last one needs the longest
  // walk.
  return kFirstUin + static_cast<uint32_t>(users) - 1;
}

// Relation i holds uin 500000 + i and the word i. Later benchmarks depend on that: Relations[50]
// is the 500050 that RemoveBuddy takes out, and 500099 must yield 99. The memset leaves the
// entries after the first hundred at zero.
std::unique_ptr<BuddyList> MakeList(uint32_t owner) {
  auto list = std::make_unique<BuddyList>();
  std::memset(list.get(), 0, sizeof(BuddyList));
  list->OwnerUin = owner;
  list->RelationCount = kStoredRelations;
  for (int i = 0; i < kStoredRelations; ++i) {
    list->Relations[i].BuddyUin = 500000 + static_cast<uint32_t>(i);
    list->Relations[i].DetailWord = static_cast<uint32_t>(i);
  }
  return list;
}

// A file of users sections, laid anew whenever the user count changes.
void PutBuddyFile(int users) {
  // The benchmarks here share one file, rebuilt only on a change of user count, so one that writes
  // must leave the same buddies behind. 1000 users make 120,807,000 bytes, built in memory first.
  static int laid = 0;
  if (laid == users) return;
  std::vector<uint8_t> bytes(size_t{kSection} * users);
  for (int u = 0; u < users; ++u) {
    uint8_t* section = bytes.data() + size_t{kSection} * u;
    const auto list = MakeList(kFirstUin + static_cast<uint32_t>(u));
    // The first 2 bytes of BuddyList are not stored and a 4-byte length goes in front, so a field
    // at struct offset n lands at section offset n + 2. The owner has to come out at section
    // offset 4, where FindSection looks for it.
    std::memcpy(section + 4, reinterpret_cast<const uint8_t*>(list.get()) + 2,
                sizeof(BuddyList) - 2);
    std::memcpy(section, &kSection, 4);
  }
  PutFile(DataFolder::Get().Native(kBuddyFile), bytes);
  laid = users;
}

using Buddies = Object<IBuddyServerDataStorage>;

// The baseline's walk: one positioned read of each section head.
bool FindSection(BareFile& file, uint32_t uin, uint64_t* at) {
  // Each head is two words, the section length and the owner. For the last of 1000 users the walk
  // reads 1000 heads and stops at offset 999 * 120807 = 120,686,193. The result is written only on
  // a match; a failed read or the end of the file gives false.
  const uint64_t size = file.Size();
  // The + 8 ends the walk when fewer than 8 bytes remain, too few for a head.
  for (uint64_t offset = 0; offset + 8 <= size;) {
    uint32_t head[2];
    if (!file.ReadAt(head, 8, offset)) return false;
    if (head[1] == uin) {
      *at = offset;
      return true;
    }
    // A length of 0 would leave offset where it is and loop without end, so a length that does not
    // go beyond the head stops the walk.
    if (head[0] <= 8) return false;
    offset += head[0];
  }
  return false;
}

// The baselines' file and the last user's section in it, found by the walk.
struct BaselineSection {
  BaselineSection(int users, BareFile::Mode mode) {
    // The path made once: the baselines time the file calls only.
    static const auto path = DataFolder::Get().Native(kBuddyFile);
    Require(file.Open(path, mode) && FindSection(file, LastUin(users), &at),
            "baseline open and walk");
  }
  BareFile file;
  uint64_t at = 0;
};

// The relation table and its count, read and written back in place, as an
// update or a removal of the library does.
struct BaselineTable {
  std::unique_ptr<RelationRecord[]> records =
      std::make_unique<RelationRecord[]>(kMaxRelations);
  static constexpr uint32_t kBytes = kMaxRelations * sizeof(RelationRecord);

  void Rewrite(int users) {
    BaselineSection section(users, BareFile::Mode::kReadWrite);
    BareFile& file = section.file;
    const uint64_t at = section.at;
    uint16_t count = 0;
    Require(file.ReadAt(&count, 2, at + kCountAt) &&
                file.ReadAt(records.get(), kBytes, at + kRelationsAt) &&
                file.WriteAt(records.get(), kBytes, at + kRelationsAt) &&
                file.WriteAt(&count, 2, at + kCountAt),
            "baseline rewrite of the table");
  }
};

// The argument is the user count; if it has changed, the file is laid anew outside the timed loop.
// The owner check at the end shows that the last user's section was loaded and not another.
void LoadBuddyList_Library(benchmark::State& state) {
  const int users = static_cast<int>(state.range(0));
  PutBuddyFile(users);
  Buddies buddies(kBuddyServerDataStorageId);
  auto list = std::make_unique<BuddyList>();
  for (auto _ : state) {
    Require(buddies->LoadBuddyList(LastUin(users), list.get()) == 1, "load");
  }
  Require(list->OwnerUin == LastUin(users), "loaded the last user");
}
BENCHMARK(LoadBuddyList_Library)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);

void LoadBuddyList_Baseline(benchmark::State& state) {
  const int users = static_cast<int>(state.range(0));
  PutBuddyFile(users);
  auto bytes = std::make_unique<uint8_t[]>(kSection);
  for (auto _ : state) {
    BaselineSection section(users, BareFile::Mode::kRead);
    Require(section.file.ReadAt(bytes.get(), kSection, section.at),
            "baseline load");
    benchmark::DoNotOptimize(bytes[100]);
  }
}
BENCHMARK(LoadBuddyList_Baseline)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);

// Saves the same list that PutBuddyFile stored for this user, so the buddies in the file should
// not change however many passes run.
void SaveBuddyList_Library(benchmark::State& state) {
  const int users = static_cast<int>(state.range(0));
  PutBuddyFile(users);
  Buddies buddies(kBuddyServerDataStorageId);
  const auto list = MakeList(LastUin(users));
  for (auto _ : state) {
    Require(buddies->SaveBuddyList(LastUin(users), list.get(), 0) == 1, "save");
  }
}
BENCHMARK(SaveBuddyList_Library)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);

// Reads the stored section (its ExtraBlock stays), writes it whole and
// reads it back, as the library's save does for its log.
void SaveBuddyList_Baseline(benchmark::State& state) {
  const int users = static_cast<int>(state.range(0));
  PutBuddyFile(users);
  const auto list = MakeList(LastUin(users));
  auto bytes = std::make_unique<uint8_t[]>(kSection);
  for (auto _ : state) {
    BaselineSection section(users, BareFile::Mode::kReadWrite);
    BareFile& file = section.file;
    Require(file.ReadAt(bytes.get(), kSection, section.at),
            "baseline read-back");
    std::memcpy(bytes.get() + kRelationsAt, list->Relations,
                sizeof(list->Relations));
    std::memcpy(bytes.get() + kCountAt, &list->RelationCount, 2);
    Require(file.WriteAt(bytes.get(), kSection, section.at) &&
                file.ReadAt(bytes.get(), kSection, section.at),
            "baseline save");
  }
}
BENCHMARK(SaveBuddyList_Baseline)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);

void UpdateBuddies_Library(benchmark::State& state) {
  const int users = static_cast<int>(state.range(0));
  PutBuddyFile(users);
  Buddies buddies(kBuddyServerDataStorageId);
  const auto list = MakeList(LastUin(users));
  for (auto _ : state) {
    // Replaces ten stored buddies: the table keeps its size.
    Require(buddies->UpdateBuddies(LastUin(users), list->Relations, 10, 0) == 1,
            "update");
  }
}
BENCHMARK(UpdateBuddies_Library)
    ->Arg(10)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);

void UpdateBuddies_Baseline(benchmark::State& state) {
  const int users = static_cast<int>(state.range(0));
  PutBuddyFile(users);
  BaselineTable table;
  for (auto _ : state) table.Rewrite(users);
}
BENCHMARK(UpdateBuddies_Baseline)
    ->Arg(10)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);

// RemoveBuddy and the UpdateBuddies that puts the buddy back.
void RemoveBuddy_Library(benchmark::State& state) {
  const int users = static_cast<int>(state.range(0));
  PutBuddyFile(users);
  Buddies buddies(kBuddyServerDataStorageId);
  const auto list = MakeList(LastUin(users));
  for (auto _ : state) {
    // The buddy must be present at the start of each pass, so the two calls belong together;
    // without the second, the next pass would have no 500050 to remove.
    Require(buddies->RemoveBuddy(LastUin(users), 500050) == 1, "remove");
    Require(
        buddies->UpdateBuddies(LastUin(users), &list->Relations[50], 1, 0) == 1,
        "re-add");
  }
}
BENCHMARK(RemoveBuddy_Library)
    ->Arg(10)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);

void RemoveBuddy_Baseline(benchmark::State& state) {
  const int users = static_cast<int>(state.range(0));
  PutBuddyFile(users);
  BaselineTable table;
  // The removal and the update that puts the buddy back.
  for (auto _ : state) {
    table.Rewrite(users);
    table.Rewrite(users);
  }
}
BENCHMARK(RemoveBuddy_Baseline)
    ->Arg(10)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);

// Looks up the last of the hundred stored relations, whose word equals its index, 99.
void GetBuddyDetailWord_Library(benchmark::State& state) {
  const int users = static_cast<int>(state.range(0));
  PutBuddyFile(users);
  Buddies buddies(kBuddyServerDataStorageId);
  uint32_t word = 0;
  for (auto _ : state) {
    Require(buddies->GetBuddyDetailWord(LastUin(users), 500099, &word) == 1,
            "detail word");
  }
  Require(word == 99, "the stored detail word");
}
BENCHMARK(GetBuddyDetailWord_Library)
    ->Arg(10)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);

void GetBuddyDetailWord_Baseline(benchmark::State& state) {
  const int users = static_cast<int>(state.range(0));
  PutBuddyFile(users);
  BaselineTable table;
  for (auto _ : state) {
    BaselineSection section(users, BareFile::Mode::kRead);
    Require(section.file.ReadAt(table.records.get(), BaselineTable::kBytes,
                                section.at + kRelationsAt),
            "baseline detail word");
    uint32_t word = 0;
    for (int i = 0; i < kMaxRelations; ++i) {
      if (table.records[i].BuddyUin == 500099) {
        word = table.records[i].DetailWord;
      }
    }
    benchmark::DoNotOptimize(word);
  }
}
BENCHMARK(GetBuddyDetailWord_Baseline)
    ->Arg(10)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lobbystore::bench
