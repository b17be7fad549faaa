// Two processes on one file for about a second each, both changing it as
// fast as they can: no update that reported success is lost, none shows up
// twice, and an operation that did not take place reports 0 (and never
// anything but 0 or 1).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "buddy/buddy_fixture.h"
#include "frame/paths.h"
#include "lobbystore/interfaces.h"
#include "module/create_object.h"
#include "platform/platform.h"
#include "platform/settings.h"
#include "support/crash_driver.h"
#include "support/other_process.h"
#include "support/temp_folder.h"
#include "support/test_env.h"

namespace lobbystore::test {
namespace {

constexpr auto kRunTime = std::chrono::milliseconds(1000);
constexpr auto kLongestRunTime = std::chrono::seconds(20);

// What one process saw: the ids of operations that reported 1 and 0, the
// records it was handed, and any result that was neither.
struct Outcomes {
  std::vector<uint32_t> done;
  std::vector<uint32_t> failed;
  std::vector<uint32_t> got;
  int odd = 0;
};

// Lines "d <id>", "f <id>", "g <id>", "o <result>" in <folder>/<who>.log.
class Recorder {
 public:
  Recorder(const std::u16string& folder, const char* who)
      : out_(ToFsPath(folder + u"\\" + ToU16(who) + u".log")) {}
  // Whether the operation reported success.
  bool Result(int32_t result, uint32_t id) {
    if (result == 1) {
      out_ << "d " << id << "\n";
    } else if (result == 0) {
      out_ << "f " << id << "\n";
    } else {
      out_ << "o " << result << "\n";
    }
    return result == 1;
  }
  void Got(uint32_t id) { out_ << "g " << id << "\n"; }

 private:
  std::ofstream out_;
};

Outcomes ReadOutcomes(const std::u16string& folder, const char* who) {
  std::ifstream in(ToFsPath(folder + u"\\" + ToU16(who) + u".log"));
  Outcomes outcomes;
  char kind = 0;
  int64_t value = 0;
  while (in >> kind >> value) {
    const auto id = static_cast<uint32_t>(value);
    if (kind == 'd') outcomes.done.push_back(id);
    if (kind == 'f') outcomes.failed.push_back(id);
    if (kind == 'g') outcomes.got.push_back(id);
    if (kind == 'o') ++outcomes.odd;
  }
  return outcomes;
}

template <typename I>
struct Released {
  void operator()(I* object) const { object->Release(); }
};
template <typename I>
std::unique_ptr<I, Released<I>> Make(uint32_t id) {
  return std::unique_ptr<I, Released<I>>(static_cast<I*>(CreateObject(id)));
}

// Runs body(n) for n = 1, 2, ... until the run time is over and one of its
// operations has succeeded. A held file makes the other process's operation
// fail rather than wait, so on a loaded machine one process can lose every
// race for a while; the longer bound keeps a process that never wins from
// running on for ever.
template <typename Body>
void ForAWhile(Body body) {
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + kRunTime;
  const auto giveUp = start + kLongestRunTime;
  bool succeeded = false;
  for (uint32_t n = 1;; ++n) {
    const auto now = std::chrono::steady_clock::now();
    if ((now >= end && succeeded) || now >= giveUp) break;
    succeeded = body(n) || succeeded;
  }
}

// The last id of done whose key(id) is key, or 0.
template <typename Key>
uint32_t LastDone(const Outcomes& outcomes, uint32_t key, Key keyOf) {
  uint32_t last = 0;
  for (uint32_t id : outcomes.done) {
    if (keyOf(id) == key) last = id;
  }
  return last;
}

struct Workload {
  const char* name;
  void (*prepare)(const std::u16string& folder);
  // The work of one process: who is 0 in the parent, 1 in the child.
  void (*work)(const std::u16string& folder, int who);
  void (*check)(const std::u16string& folder, const Outcomes& parent,
                const Outcomes& child);
};

// --- Account.cfg: each process saves four accounts of its own ---------------

uint32_t AccountOf(uint32_t id) { return id / 100000; }

void SaveAccountsWork(const std::u16string& folder, int who) {
  Recorder recorder(folder, who == 0 ? "parent" : "child");
  auto accounts = Make<IAccountDataStorage>(kAccountDataStorageId);
  ForAWhile([&](uint32_t n) {
    const uint32_t uin = 30001 + who * 1000 + n % 4;
    AccountRecord record = {};
    record.Size = sizeof(AccountRecord);
    record.Uin = uin;
    record.SaveDataFlag = 1;
    const uint32_t id = uin * 100000 + n;
    std::memcpy(record.SavedData, &id, sizeof(id));
    return recorder.Result(accounts->SaveAccount(&record), id);
  });
}

void CheckAccounts(const std::u16string&, const Outcomes& parent,
                   const Outcomes& child) {
  auto accounts = Make<IAccountDataStorage>(kAccountDataStorageId);
  auto list = std::make_unique<AccountList>();
  ASSERT_EQ(1, accounts->LoadAccountList(list.get()));
  std::multiset<uint32_t> listed;
  for (int i = 0; i < list->Count; ++i) listed.insert(list->Records[i].Uin);
  for (const Outcomes* outcomes : {&parent, &child}) {
    const uint32_t first = outcomes == &parent ? 30001 : 31001;
    for (uint32_t uin = first; uin < first + 4; ++uin) {
      SCOPED_TRACE(uin);
      const uint32_t last = LastDone(*outcomes, uin, AccountOf);
      EXPECT_EQ(last == 0 ? 0u : 1u, listed.count(uin));
      if (last == 0) continue;
      AccountRecord record = {};
      record.Size = sizeof(AccountRecord);
      accounts->GetAccount(uin, &record);
      uint32_t stored = 0;
      std::memcpy(&stored, record.SavedData, sizeof(stored));
      // A save whose slot went in but whose settings or last account did
      // not reports 0: a later such save may be the one stored.
      const std::vector<uint32_t>& failed = outcomes->failed;
      const bool laterFailed =
          stored > last &&
          std::find(failed.begin(), failed.end(), stored) != failed.end();
      EXPECT_TRUE(stored == last || laterFailed)
          << stored << " stored; the last save that reported 1: " << last;
    }
  }
}

// --- Buddies.dat: each process saves two users of its own --------------------

uint32_t BuddyUserOf(uint32_t id) { return id / 100000; }

void SaveBuddiesWork(const std::u16string& folder, int who) {
  Recorder recorder(folder, who == 0 ? "parent" : "child");
  auto buddies = Make<IBuddyServerDataStorage>(kBuddyServerDataStorageId);
  ForAWhile([&](uint32_t n) {
    const uint32_t uin = 5 + who * 2 + n % 2;
    const uint32_t id = uin * 100000 + n;
    return recorder.Result(
        buddies->SaveBuddyList(uin, List(uin, 1, id).get(), 0), id);
  });
}

void CheckBuddies(const std::u16string& folder, const Outcomes& parent,
                  const Outcomes& child) {
  const std::vector<uint8_t> bytes =
      ReadFileBytes(folder + u"\\config\\Dynamic\\Buddies.dat");
  ASSERT_EQ(0u, bytes.size() % kSection);
  std::multiset<uint32_t> owners;
  for (size_t at = 0; at < bytes.size(); at += kSection) {
    owners.insert(Le32(bytes, at + 4));
  }
  auto buddies = Make<IBuddyServerDataStorage>(kBuddyServerDataStorageId);
  for (uint32_t uin = 5; uin <= 8; ++uin) {
    SCOPED_TRACE(uin);
    const uint32_t last = LastDone(uin < 7 ? parent : child, uin, BuddyUserOf);
    EXPECT_EQ(last == 0 ? 0u : 1u, owners.count(uin));
    if (last == 0) continue;
    auto list = std::make_unique<BuddyList>();
    ASSERT_EQ(1, buddies->LoadBuddyList(uin, list.get()));
    EXPECT_EQ(last, Val(list->Relations[0].BuddyUin));
  }
}

// --- SIStorg.dat: both processes append, and read now and then ---------------

void Drain(ISiRecordStorage& queue, Recorder& recorder) {
  uint32_t type = 0;
  uint32_t count = 0;
  uint8_t* entries = nullptr;
  int32_t remaining = 0;
  while (queue.ReadRecord(&type, &count, &entries, &remaining) == 1) {
    recorder.Got(type);
    if (remaining <= 0) break;
  }
}

void QueueWork(const std::u16string& folder, int who) {
  Recorder recorder(folder, who == 0 ? "parent" : "child");
  auto queue = Make<ISiRecordStorage>(kSiRecordStorageId);
  const std::vector<uint8_t> entry(2728, static_cast<uint8_t>(who));
  ForAWhile([&](uint32_t n) {
    const uint32_t type = (who + 1) * 10000000 + n;
    const bool done =
        recorder.Result(queue->AppendRecord(type, 1, entry.data()), type);
    if (n % 4 == 0) Drain(*queue, recorder);
    return done;
  });
}

void CheckQueue(const std::u16string& folder, const Outcomes& parent,
                const Outcomes& child) {
  std::vector<uint32_t> got = parent.got;
  got.insert(got.end(), child.got.begin(), child.got.end());
  {
    Recorder recorder(folder, "rest");
    auto queue = Make<ISiRecordStorage>(kSiRecordStorageId);
    Drain(*queue, recorder);
  }
  const Outcomes rest = ReadOutcomes(folder, "rest");
  got.insert(got.end(), rest.got.begin(), rest.got.end());

  const std::set<uint32_t> delivered(got.begin(), got.end());
  EXPECT_EQ(got.size(), delivered.size()) << "records delivered twice";
  std::set<uint32_t> appended(parent.done.begin(), parent.done.end());
  appended.insert(child.done.begin(), child.done.end());
  EXPECT_EQ(appended, delivered) << "lost or unasked-for records";
}

// --- Info.ini: one process writes the proxy settings, the other saves -------
// --- accounts, which write the last account into the same file --------------

void SettingsWork(const std::u16string& folder, int who) {
  Recorder recorder(folder, who == 0 ? "parent" : "child");
  auto accounts = Make<IAccountDataStorage>(kAccountDataStorageId);
  ForAWhile([&](uint32_t n) {
    if (who == 0) {
      ProxySettings settings = {};
      settings.Size = sizeof(ProxySettings);
      settings.ProxyPort = static_cast<uint16_t>(n);
      return recorder.Result(accounts->WriteProxySettings(&settings), n);
    }
    AccountRecord record = {};
    record.Size = sizeof(AccountRecord);
    record.Uin = 40001 + n % 2;
    return recorder.Result(accounts->SaveAccount(&record), record.Uin);
  });
}

// Each key holds a value one of the writers wrote, and neither writer's
// replacement of the file dropped the other's keys.
void CheckSettings(const std::u16string& folder, const Outcomes& parent,
                   const Outcomes& child) {
  auto accounts = Make<IAccountDataStorage>(kAccountDataStorageId);
  ProxySettings settings = {};
  settings.Size = sizeof(ProxySettings);
  ASSERT_EQ(1, accounts->ReadProxySettings(&settings));
  const std::set<uint32_t> ports(parent.done.begin(), parent.done.end());
  EXPECT_EQ(1u, ports.count(settings.ProxyPort));
  const uint32_t last = platform::ReadSettingsInt(
      (folder + u"\\config\\Dynamic\\Info.ini").c_str(), u"Public",
      u"LastLumoUin", 0);
  const std::set<uint32_t> uins(child.done.begin(), child.done.end());
  EXPECT_EQ(1u, uins.count(last));
}

void PrepareDynamicFolder(const std::u16string& folder) {
  MakeFolderTree((folder + u"\\config\\Dynamic").c_str());
}

const Workload kWorkloads[] = {
    {"AccountList", PrepareDynamicFolder, SaveAccountsWork, CheckAccounts},
    {"BuddyFile", PrepareDynamicFolder, SaveBuddiesWork, CheckBuddies},
    {"RecordQueue", PrepareDynamicFolder, QueueWork, CheckQueue},
    {"SettingsFile", PrepareDynamicFolder, SettingsWork, CheckSettings},
};

const Workload* WorkloadOf(const std::u16string& folder) {
  const size_t plus = folder.rfind(u'+');
  if (plus == std::u16string::npos) return nullptr;
  for (const Workload& workload : kWorkloads) {
    if (folder.substr(plus + 1) == ToU16(workload.name)) return &workload;
  }
  return nullptr;
}

std::u16string ReadyFile(const std::u16string& folder) {
  return folder + u"\\child.ready";
}

// The child says it is ready and works.
void ChildWork(const std::u16string& folder) {
  const Workload* workload = WorkloadOf(folder);
  if (workload == nullptr) return;
  UseFolderAsExecutableFolder(folder);
  WriteFileBytes(ReadyFile(folder), {1});
  workload->work(folder, 1);
}

const ChildStepName kChildWork("two-process-work", ChildWork);

void PrintTo(const Workload& workload, std::ostream* out) {
  *out << workload.name;
}

class TwoProcessTest : public ExeFolderTest,
                       public ::testing::WithParamInterface<Workload> {};

TEST_P(TwoProcessTest, NoUpdateIsLostOrDoubled) {
#if defined(_WIN32)
  // Windows keeps its own profile functions, which promise nothing between
  // two processes writing one file (Wine caches the file in each process
  // and can lose the other's last write).
  if (std::string(GetParam().name) == "SettingsFile") {
    GTEST_SKIP() << "settings files are the system's own on Windows";
  }
#endif
  TempFolder temp;
  const std::u16string folder = temp.Path(u"run+") + ToU16(GetParam().name);
  ASSERT_TRUE(platform::CreateFolder(folder.c_str()));
  UseFolderAsExecutableFolder(folder);
  GetParam().prepare(folder);

  int childExit = -1;
  std::thread child(
      [&] { childExit = RunStepInChild("two-process-work", folder, 0); });
  // Both work at the same time: the parent starts once the child has.
  const auto giveUp =
      std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!FileExists(ReadyFile(folder)) &&
         std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  GetParam().work(folder, 0);
  child.join();
  ASSERT_EQ(0, childExit);

  const Outcomes parent = ReadOutcomes(folder, "parent");
  const Outcomes childOutcomes = ReadOutcomes(folder, "child");
  EXPECT_EQ(0, parent.odd + childOutcomes.odd) << "results other than 0 and 1";
  EXPECT_FALSE(parent.done.empty());
  EXPECT_FALSE(childOutcomes.done.empty());
  GetParam().check(folder, parent, childOutcomes);
}

INSTANTIATE_TEST_SUITE_P(Files, TwoProcessTest, ::testing::ValuesIn(kWorkloads),
                         [](const ::testing::TestParamInfo<Workload>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace lobbystore::test
