// Many threads of one host, each with its own objects: their first calls
// all at one moment, then a mixed load on files of their own and on shared
// ones for a bounded time. Every call answers 0 or 1, and every success is
// checked against what is stored. The tsan preset runs it under
// ThreadSanitizer, where a report fails the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "account/account_test_util.h"
#include "lobbystore/interfaces.h"
#include "module/create_object.h"
#include "support/test_env.h"

namespace lobbystore::test {
namespace {

constexpr int kThreads = 8;
// Bounded by time and by rounds, so that a slow machine ends as soon.
constexpr auto kRunTime = std::chrono::milliseconds(800);
constexpr int kMaxRounds = 150;
constexpr uint32_t kFirstUin = 50001;
constexpr uint32_t kPortsPerThread = 1000;

// Lets the threads go at one moment.
class StartLine {
 public:
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (++waiting_ == kThreads) {
      open_.notify_all();
      return;
    }
    open_.wait(lock, [this] { return waiting_ == kThreads; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable open_;
  int waiting_ = 0;
};

template <typename I>
struct Released {
  void operator()(I* object) const { object->Release(); }
};
template <typename I>
using Owned = std::unique_ptr<I, Released<I>>;
template <typename I>
Owned<I> Make(uint32_t id) {
  return Owned<I>(static_cast<I*>(CreateObject(id)));
}

// The successes and failures of one kind of write, in order: the stored
// value must be the last success, or a failure after it that got part way.
struct Writes {
  std::vector<uint32_t> done;
  std::vector<uint32_t> failed;
  bool Stored(uint32_t value) const {
    const uint32_t last = done.empty() ? 0 : done.back();
    return value == last ||
           (value > last &&
            std::find(failed.begin(), failed.end(), value) != failed.end());
  }
};

// What the threads share: the ports they asked to store, so that every
// proxy read that succeeds can be checked.
struct Shared {
  std::array<std::atomic<bool>, kThreads * kPortsPerThread> portWritten{};
  std::atomic<bool> anyPortStored{false};
  // Set once a thread's account was saved with its name.
  std::array<std::atomic<bool>, kThreads> named{};
};

// Everything one thread saw. Problems are kept as text and reported by the
// main thread.
struct Seen {
  Writes accounts;        // SavedData of the own account, also its name
  Writes buddies;         // HeaderWord of the own buddy section
  Writes family;          // data of the own family record
  Writes files;           // contents of the own file
  uint32_t appended = 0;  // 4-byte records appended to the shared file
  std::vector<std::string> problems;
  void Problem(const std::string& what) {
    if (problems.size() < 20) problems.push_back(what);
  }
  // Keeps a result that is neither 0 nor 1 as a problem.
  bool Result(const char* call, int32_t result) {
    if (result != 0 && result != 1) {
      Problem(std::string(call) + " gave " + std::to_string(result));
    }
    return result == 1;
  }
};

std::u16string NameOf(uint32_t n) { return u"n" + ToU16(std::to_string(n)); }

// The number in a name that NameOf made; false for any other text.
bool NumberOf(const char16_t* name, uint32_t* n) {
  if (name[0] != u'n' || name[1] == 0) return false;
  uint64_t value = 0;
  for (const char16_t* c = name + 1; *c != 0; ++c) {
    if (*c < u'0' || *c > u'9' || value > UINT32_MAX / 10) return false;
    value = value * 10 + static_cast<uint32_t>(*c - u'0');
  }
  *n = static_cast<uint32_t>(value);
  return value <= UINT32_MAX;
}

AccountRecord RecordOf(uint32_t uin, uint32_t n) {
  AccountRecord record = {};
  record.Uin = uin;
  const std::u16string name = NameOf(n);
  std::copy(name.begin(), name.end(), record.AccountName);
  record.SaveDataFlag = 1;
  std::memcpy(record.SavedData, &n, sizeof(n));
  return record;
}

std::u16string OwnFile(int t) {
  return u"writers\\" + ToU16(std::to_string(t)) + u".bin";
}

class Worker {
 public:
  Worker(int t, Shared* shared, Seen* seen)
      : t_(t),
        uin_(kFirstUin + static_cast<uint32_t>(t)),
        shared_(shared),
        seen_(seen),
        accounts_(Make<IAccountDataStorage>(kAccountDataStorageId)),
        buddies_(Make<IBuddyServerDataStorage>(kBuddyServerDataStorageId)),
        family_(Make<IFamilyInfoWriter>(kFamilyInfoWriterId)),
        writer_(Make<IFileWriter>(kFileWriterId)),
        strings_(Make<IAsFileReader>(kAsFileReaderId)) {}

  // The first call of each kind: the host services, the key area and the
  // folders are all met for the first time here.
  void First() {
    seen_->Result("Initialize", strings_->Initialize());
    uint32_t length = 0;
    strings_->GetChnData(&length);
    strings_->Uninitialize();
    Round(1);
  }

  void Round(uint32_t n) {
    SaveAccount(n);
    ListAccounts();
    Proxy(n);
    SaveBuddies(n);
    WriteFamily(n);
    WriteOwnFile(n);
    AppendShared(n);
  }

  void Check() {
    AccountRecord record = {};
    if (seen_->Result("GetAccount", accounts_->GetAccount(uin_, &record))) {
      uint32_t stored = 0;
      std::memcpy(&stored, record.SavedData, sizeof(stored));
      if (!seen_->accounts.Stored(stored)) {
        seen_->Problem("account slot holds " + std::to_string(stored));
      }
      uint32_t named = 0;
      if (!seen_->accounts.done.empty() &&
          (!NumberOf(record.AccountName, &named) ||
           !seen_->accounts.Stored(named))) {
        seen_->Problem("account name " +
                       ToUtf8(std::u16string(record.AccountName)));
      }
    } else {
      seen_->Problem("GetAccount failed with nobody else at work");
    }
    auto list = std::make_unique<BuddyList>();
    const bool loaded = buddies_->LoadBuddyList(uin_, list.get()) == 1;
    if ((!loaded && !seen_->buddies.done.empty()) ||
        (loaded && !seen_->buddies.Stored(list->HeaderWord))) {
      seen_->Problem("buddy section");
    }
    const auto family = ReadFileBytes(family_path_);
    uint32_t data = 0;
    if (family.size() == 12) std::memcpy(&data, family.data() + 8, 4);
    if (!seen_->family.Stored(data)) seen_->Problem("family record");
    const auto own = ReadFileBytes(own_path_);
    data = 0;
    if (own.size() == 4) std::memcpy(&data, own.data(), 4);
    if (!seen_->files.Stored(data)) seen_->Problem("own file");
  }

  void SetPaths(const std::u16string& family, const std::u16string& own) {
    family_path_ = family;
    own_path_ = own;
  }

 private:
  void SaveAccount(uint32_t n) {
    AccountRecord record = RecordOf(uin_, n);
    const bool saved =
        seen_->Result("SaveAccount", accounts_->SaveAccount(&record));
    (saved ? seen_->accounts.done : seen_->accounts.failed).push_back(n);
    if (saved) shared_->named[t_].store(true);
  }

  // Every listed account that was saved with its name before the listing
  // shows a name: a name being rewritten is never read as none.
  void ListAccounts() {
    std::array<bool, kThreads> named;
    for (int t = 0; t < kThreads; ++t) named[t] = shared_->named[t].load();
    auto list = std::make_unique<AccountList>();
    if (!seen_->Result("LoadAccountList",
                       accounts_->LoadAccountList(list.get()))) {
      return;
    }
    for (int i = 0; i < list->Count; ++i) {
      const AccountRecord& record = list->Records[i];
      uint32_t n = 0;
      if (record.Uin >= kFirstUin && record.Uin < kFirstUin + kThreads &&
          named[record.Uin - kFirstUin] && !NumberOf(record.AccountName, &n)) {
        seen_->Problem("listed without its name: " +
                       std::to_string(record.Uin));
      }
    }
  }

  // A proxy read that succeeds gives a port that some thread stored, or
  // the default before any was.
  void Proxy(uint32_t n) {
    const uint32_t port = static_cast<uint32_t>(t_) * kPortsPerThread + 1 +
                          n % (kPortsPerThread - 1);
    ProxySettings settings = {};
    settings.ProxyPort = static_cast<uint16_t>(port);
    // Sealed under the user's key, which the first of them makes.
    std::copy_n(u"pw", 3, settings.ProxyUserPwd);
    shared_->portWritten[port].store(true);
    if (seen_->Result("WriteProxySettings",
                      accounts_->WriteProxySettings(&settings))) {
      shared_->anyPortStored.store(true);
    }
    const bool before = shared_->anyPortStored.load();
    ProxySettings read = {};
    if (!seen_->Result("ReadProxySettings",
                       accounts_->ReadProxySettings(&read))) {
      return;
    }
    const bool known = read.ProxyPort < shared_->portWritten.size() &&
                       shared_->portWritten[read.ProxyPort].load();
    if (read.ProxyPort == 0 ? before : !known) {
      seen_->Problem("proxy port " + std::to_string(read.ProxyPort));
    }
    if (read.ProxyPort != 0 && std::u16string(read.ProxyUserPwd) != u"pw") {
      seen_->Problem("proxy password");
    }
  }

  void SaveBuddies(uint32_t n) {
    auto list = std::make_unique<BuddyList>();
    std::memset(list.get(), 0, sizeof(BuddyList));
    list->OwnerUin = uin_;
    list->HeaderWord = n;
    const bool saved = seen_->Result(
        "SaveBuddyList", buddies_->SaveBuddyList(uin_, list.get(), 0));
    (saved ? seen_->buddies.done : seen_->buddies.failed).push_back(n);
  }

  void WriteFamily(uint32_t n) {
    const bool written = seen_->Result(
        "WriteFamilyInfo", family_->WriteFamilyInfo(
                               t_, reinterpret_cast<uint8_t*>(&n), sizeof(n)));
    (written ? seen_->family.done : seen_->family.failed).push_back(n);
  }

  void WriteOwnFile(uint32_t n) {
    bool written = seen_->Result("Open", writer_->Open(OwnFile(t_).c_str(), 1));
    if (written) {
      written = seen_->Result(
          "Write", writer_->Write(reinterpret_cast<uint8_t*>(&n), sizeof(n)));
      writer_->Close();
    }
    (written ? seen_->files.done : seen_->files.failed).push_back(n);
  }

  // The shared file is held from Open to Close: the others' opens fail.
  void AppendShared(uint32_t n) {
    if (!seen_->Result("Open", writer_->Open(u"writers\\shared.bin", 2))) {
      return;
    }
    if (seen_->Result("WriteAtEnd",
                      writer_->WriteAtEnd(reinterpret_cast<uint8_t*>(&n), 4))) {
      ++seen_->appended;
    }
    writer_->Close();
  }

  const int t_;
  const uint32_t uin_;
  Shared* shared_;
  Seen* seen_;
  Owned<IAccountDataStorage> accounts_;
  Owned<IBuddyServerDataStorage> buddies_;
  Owned<IFamilyInfoWriter> family_;
  Owned<IFileWriter> writer_;
  Owned<IAsFileReader> strings_;
  std::u16string family_path_;
  std::u16string own_path_;
};

class ThreadsTest : public AccountTest {};

TEST_F(ThreadsTest, ObjectsOfTheirOwnOnManyThreadsLoseNothing) {
  Shared shared;
  std::array<Seen, kThreads> seen;
  StartLine start;
  std::vector<std::thread> threads;
  const auto end = std::chrono::steady_clock::now() + kRunTime;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.Wait();
      // Making an object is a first use too (of the log sink).
      Worker worker(t, &shared, &seen[t]);
      worker.First();
      for (uint32_t n = 2;
           n <= kMaxRounds && std::chrono::steady_clock::now() < end; ++n) {
        worker.Round(n);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  uint32_t appended = 0;
  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE(t);
    Shared unused;
    Worker worker(t, &unused, &seen[t]);
    worker.SetPaths(PathOf(u"config\\Dynamic\\FamilyInfo\\" +
                           ToU16(std::to_string(t)) + u".data"),
                    PathOf(OwnFile(t)));
    worker.Check();
    EXPECT_EQ(std::vector<std::string>{}, seen[t].problems);
    // A thread's own file is held by nobody else: it was written.
    EXPECT_FALSE(seen[t].files.done.empty());
    appended += seen[t].appended;
  }
  EXPECT_EQ(4u * appended,
            ReadFileBytes(PathOf(u"writers\\shared.bin")).size());
  EXPECT_TRUE(shared.anyPortStored.load());
}

}  // namespace
}  // namespace lobbystore::test
