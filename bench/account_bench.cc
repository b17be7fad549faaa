// Saved accounts and their settings files beside baselines that read each
// file once, parse it in one pass, and write it once.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "lobbystore/interfaces.h"
#include "lobbystore/records.h"
#include "support/baseline_ini.h"
#include "support/bench_env.h"

namespace lobbystore::bench {
namespace {

// Slot buffers below are 26 * kAccounts = 520 bytes long, and the uins run from 20001 to 20020
// without gaps, so the user at index i owns slot i and the uin kFirstUin + i.
constexpr int kAccounts = 20;
constexpr uint32_t kFirstUin = 20001;
constexpr const char16_t* kAccountFile = u"Config\\Dynamic\\Account.cfg";
constexpr const char16_t* kInfoFile = u"config\\Dynamic\\Info.ini";

std::u16string UserFile(uint32_t uin) {
  const std::string number = std::to_string(uin);
  return u"Config\\Users\\" + std::u16string(number.begin(), number.end()) +
         u"\\Config.ini";
}

std::vector<uint8_t> Text(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Twenty 26-byte slots, each user's Config.ini, and Info.ini with the
// proxy settings and the last account.
void PutAccounts() {
  // The benchmark library can call a benchmark function several times to settle on an iteration
  // count, so the files are laid once per process. A benchmark that alters them has to leave them
  // fit for those that run later.
  static bool laid = false;
  if (laid) return;
  std::vector<uint8_t> slots(26 * kAccounts, 0);
  for (int i = 0; i < kAccounts; ++i) {
    const uint32_t uin = kFirstUin + static_cast<uint32_t>(i);
    // 37 and 20 share no factor, so the twenty times all differ and do not follow slot order:
    // slots 0, 1, 2 and 3 get offsets 0, 17, 14 and 11.
    const uint32_t lastTime = 1700000000u + static_cast<uint32_t>(i * 37 % 20);
    // memcpy is used because 26-byte slots leave the 4-byte numbers unaligned. For i = 2 the slot
    // starts at 52, the uin fills 52 to 55, the flag byte is 72 and the time fills 73 to 76; the
    // rest stays zero from the vector.
    std::memcpy(&slots[26 * i], &uin, 4);
    slots[26 * i + 20] = 1;
    std::memcpy(&slots[26 * i + 21], &lastTime, 4);
    PutFile(DataFolder::Get().Native(UserFile(uin)),
            Text("[LoginSet]\r\nIfIncog=0\r\nAccountName=player" +
                 std::to_string(i) + "\r\nAccType=1\r\n"));
  }
  PutFile(DataFolder::Get().Native(kAccountFile), slots);
  // LastLumoUin is kFirstUin + 4, the user whose Config.ini GetLastAccount_Baseline opens by a
  // fixed path, so the two have to change together. ReadProxySettings_Library likewise checks for
  // port 8080.
  PutFile(DataFolder::Get().Native(kInfoFile),
          Text("[Public]\r\nLastLumoUin=20005\r\n[ProxySet]\r\nIfUseProxy=1\r\n"
               "ProxyIP=10.1.2.3\r\nProxyPort=8080\r\nProxyUserName=someone\r\n"
               "ProxyUserPwd=\r\nProxyDomain=example\r\nProxyType=1\r\n"));
  // These copies are read back from the files just laid, so they must come after them. The
  // baselines that write settings work on the copies and leave the library's Info.ini and user
  // files alone.
  PutFile(DataFolder::Get().Native(u"config\\Dynamic\\BaselineInfo.ini"),
          FileBytes(DataFolder::Get().Native(kInfoFile)));
  PutFile(DataFolder::Get().Native(u"Config\\Users\\Baseline.ini"),
          FileBytes(DataFolder::Get().Native(UserFile(kFirstUin))));
  laid = true;
}

using Accounts = Object<IAccountDataStorage>;

// The values that the write baselines hand to Store follow the order of these keys, so reordering
// one list means reordering the other: "0", "player3", "1" stand for IfIncog, AccountName and
// AccType.
const std::vector<std::string_view> kLoginKeys = {"IfIncog", "AccountName",
                                                  "AccType"};
// ProxyPort is at index 2, which is why WriteProxySettings_Baseline changes values[2].
const std::vector<std::string_view> kProxyKeys = {
    "IfUseProxy",   "ProxyIP",     "ProxyPort", "ProxyUserName",
    "ProxyUserPwd", "ProxyDomain", "ProxyType"};

void LoadAccountList_Library(benchmark::State& state) {
  PutAccounts();
  Accounts accounts(kAccountDataStorageId);
  auto list = std::make_unique<AccountList>();
  for (auto _ : state) {
    Require(accounts->LoadAccountList(list.get()) == 1, "load list");
  }
  Require(list->Count == kAccounts, "every account listed");
}
BENCHMARK(LoadAccountList_Library)->Unit(benchmark::kMicrosecond);

// One read fetches the whole slot file, then twenty settings files are loaded in turn. The slots
// are not decoded: the user paths come from the known uin range and are built before the loop,
// untimed.
void LoadAccountList_Baseline(benchmark::State& state) {
  PutAccounts();
  const auto path = DataFolder::Get().Native(kAccountFile);
  std::vector<std::filesystem::path> users;
  for (int i = 0; i < kAccounts; ++i) {
    users.push_back(DataFolder::Get().Native(UserFile(kFirstUin + i)));
  }
  std::vector<std::string> values;
  for (auto _ : state) {
    BareFile file;
    uint8_t slots[26 * kAccounts];
    uint32_t got = 0;
    Require(file.Open(path, BareFile::Mode::kRead) &&
                file.Read(slots, sizeof(slots), &got),
            "baseline slots");
    file.Close();
    for (int i = 0; i < kAccounts; ++i) {
      BaselineIni ini;
      Require(ini.Load(users[i]), "baseline user settings");
      ini.Values("LoginSet", kLoginKeys, &values);
      benchmark::DoNotOptimize(values.data());
    }
  }
}
BENCHMARK(LoadAccountList_Baseline)->Unit(benchmark::kMicrosecond);

void GetAccount_Library(benchmark::State& state) {
  PutAccounts();
  Accounts accounts(kAccountDataStorageId);
  AccountRecord record{};
  for (auto _ : state) {
    Require(accounts->GetAccount(kFirstUin + 10, &record) == 1, "get account");
  }
}
BENCHMARK(GetAccount_Library)->Unit(benchmark::kMicrosecond);

// Reads the full slot file even for one account, then a single Config.ini. The path can be fixed
// up front because slot 10 is known to hold kFirstUin + 10.
void GetAccount_Baseline(benchmark::State& state) {
  PutAccounts();
  const auto path = DataFolder::Get().Native(kAccountFile);
  const auto user = DataFolder::Get().Native(UserFile(kFirstUin + 10));
  std::vector<std::string> values;
  for (auto _ : state) {
    BareFile file;
    uint8_t slots[26 * kAccounts];
    uint32_t got = 0;
    Require(file.Open(path, BareFile::Mode::kRead) &&
                file.Read(slots, sizeof(slots), &got),
            "baseline slots");
    file.Close();
    BaselineIni ini;
    Require(ini.Load(user), "baseline user settings");
    ini.Values("LoginSet", kLoginKeys, &values);
  }
}
BENCHMARK(GetAccount_Baseline)->Unit(benchmark::kMicrosecond);

void GetLastAccount_Library(benchmark::State& state) {
  PutAccounts();
  Accounts accounts(kAccountDataStorageId);
  AccountRecord record{};
  for (auto _ : state) {
    Require(accounts->GetLastAccount(&record) == 1, "last account");
  }
}
BENCHMARK(GetLastAccount_Library)->Unit(benchmark::kMicrosecond);

// Three files are read in each pass: Info.ini for the last uin, the slots, and that user's
// settings. The uin read does not build the path; user is fixed at 20005, the value PutAccounts
// stored.
void GetLastAccount_Baseline(benchmark::State& state) {
  PutAccounts();
  const auto info = DataFolder::Get().Native(kInfoFile);
  const auto path = DataFolder::Get().Native(kAccountFile);
  const auto user = DataFolder::Get().Native(UserFile(kFirstUin + 4));
  std::vector<std::string> values;
  for (auto _ : state) {
    BaselineIni ini;
    Require(ini.Load(info), "baseline info");
    ini.Values("Public", {"LastLumoUin"}, &values);
    BareFile file;
    uint8_t slots[26 * kAccounts];
    uint32_t got = 0;
    Require(file.Open(path, BareFile::Mode::kRead) &&
                file.Read(slots, sizeof(slots), &got),
            "baseline slots");
    file.Close();
    BaselineIni settings;
    Require(settings.Load(user), "baseline user settings");
    settings.Values("LoginSet", kLoginKeys, &values);
  }
}
BENCHMARK(GetLastAccount_Baseline)->Unit(benchmark::kMicrosecond);

void ReadProxySettings_Library(benchmark::State& state) {
  PutAccounts();
  Accounts accounts(kAccountDataStorageId);
  ProxySettings settings{};
  for (auto _ : state) {
    Require(accounts->ReadProxySettings(&settings) == 1, "read proxy");
  }
  // Holds as long as a writer of Info.ini puts 8080 back, as WriteProxySettings_Library does after
  // its loop.
  Require(settings.ProxyPort == 8080, "the stored port");
}
BENCHMARK(ReadProxySettings_Library)->Unit(benchmark::kMicrosecond);

void ReadProxySettings_Baseline(benchmark::State& state) {
  PutAccounts();
  const auto info =
      DataFolder::Get().Native(u"config\\Dynamic\\BaselineInfo.ini");
  std::vector<std::string> values;
  for (auto _ : state) {
    BaselineIni ini;
    Require(ini.Load(info), "baseline info");
    ini.Values("ProxySet", kProxyKeys, &values);
    benchmark::DoNotOptimize(values.data());
  }
}
BENCHMARK(ReadProxySettings_Baseline)->Unit(benchmark::kMicrosecond);

// Mirrors the [ProxySet] section laid by PutAccounts, so that writing it back differs from the
// file in the port alone. The zeroed struct leaves the password empty without a copy.
ProxySettings StoredProxy() {
  ProxySettings settings{};
  settings.Size = sizeof(ProxySettings);
  settings.IfUseProxy = 1;
  settings.ProxyType = 1;
  settings.ProxyPort = 8080;
  // Sizes are in bytes and include the terminating zero: 8 characters and the zero make 9 UTF-16
  // units, 18 bytes; the two 7-character names below take 16.
  std::memcpy(settings.ProxyIP, u"10.1.2.3", 18);
  std::memcpy(settings.ProxyUserName, u"someone", 16);
  std::memcpy(settings.ProxyDomain, u"example", 16);
  return settings;
}

// An empty password: protecting one is the platform's cost, not the
// settings engine's. The port changes every time, so that one key is
// written each time.
void WriteProxySettings_Library(benchmark::State& state) {
  PutAccounts();
  Accounts accounts(kAccountDataStorageId);
  ProxySettings settings = StoredProxy();
  int round = 0;
  for (auto _ : state) {
    // round is raised before the remainder is taken, so the ports go 8081, 8080, 8081 and so on.
    // The first pass already differs from the stored 8080.
    settings.ProxyPort = static_cast<uint16_t>(8080 + ++round % 2);
    Require(accounts->WriteProxySettings(&settings) == 1, "write proxy");
  }
  // The port the read benchmark expects.
  settings.ProxyPort = 8080;
  // After an odd number of passes the file holds 8081, so this write is needed; it stands outside
  // the loop and is not timed.
  Require(accounts->WriteProxySettings(&settings) == 1, "proxy restored");
}
BENCHMARK(WriteProxySettings_Library)->Unit(benchmark::kMicrosecond);

void WriteProxySettings_Baseline(benchmark::State& state) {
  PutAccounts();
  const auto info =
      DataFolder::Get().Native(u"config\\Dynamic\\BaselineInfo.ini");
  std::vector<std::string> values = {"1", "10.1.2.3", "8080", "someone",
                                     "",  "example",  "1"};
  int round = 0;
  for (auto _ : state) {
    values[2] = std::to_string(8080 + ++round % 2);
    BaselineIni ini;
    // Seven values are passed though only the port changes. The && keeps Store from running when
    // the load has failed.
    Require(ini.Load(info) && ini.Store(info, "ProxySet", kProxyKeys, values),
            "baseline write proxy");
  }
}
BENCHMARK(WriteProxySettings_Baseline)->Unit(benchmark::kMicrosecond);

// SaveAccount of a listed account: every slot written back, its Config.ini
// and the last account in Info.ini.
void SaveAccount_Library(benchmark::State& state) {
  PutAccounts();
  Accounts accounts(kAccountDataStorageId);
  AccountRecord record{};
  Require(accounts->GetAccount(kFirstUin + 3, &record) == 1, "get account");
  for (auto _ : state) {
    Require(accounts->SaveAccount(&record) == 1, "save account");
  }
}
BENCHMARK(SaveAccount_Library)->Unit(benchmark::kMicrosecond);

void SaveAccount_Baseline(benchmark::State& state) {
  PutAccounts();
  const auto path = DataFolder::Get().Native(kAccountFile);
  const auto user = DataFolder::Get().Native(u"Config\\Users\\Baseline.ini");
  const auto info =
      DataFolder::Get().Native(u"config\\Dynamic\\BaselineInfo.ini");
  const std::vector<std::string> login = {"0", "player3", "1"};
  for (auto _ : state) {
    BareFile file;
    uint8_t slots[26 * kAccounts];
    uint32_t got = 0;
    Require(file.Open(path, BareFile::Mode::kReadWrite) &&
                file.Read(slots, sizeof(slots), &got),
            "baseline slots");
    // The format writes every slot back (the others' unflagged data
    // cleared), one slot at a time.
    for (uint32_t at = 0; at < sizeof(slots); at += 26) {
      Require(file.WriteAt(slots + at, 26, at), "baseline slot");
    }
    file.Close();
    BaselineIni settings;
    Require(settings.Load(user) &&
                settings.Store(user, "LoginSet", kLoginKeys, login),
            "baseline login settings");
    BaselineIni ini;
    Require(
        ini.Load(info) && ini.Store(info, "Public", {"LastLumoUin"}, {"20004"}),
        "baseline last account");
  }
}
BENCHMARK(SaveAccount_Baseline)->Unit(benchmark::kMicrosecond);

// DeleteAccount of a listed account that is not the last one: its slot
// cleared, the last account read, its user folder removed. The slot and
// the folder are laid again, untimed, before each run.
void PutAccountBack(const std::vector<uint8_t>& slots,
                    const std::filesystem::path& slotFile,
                    const std::filesystem::path& userFile) {
  // The whole slot file is written, not one slot, so the caller must have read slots before
  // anything was deleted. PutFile has to lay the settings file in a folder that the previous pass
  // removed.
  PutFile(slotFile, slots);
  PutFile(userFile, Text("[LoginSet]\r\nIfIncog=0\r\nAccountName=player\r\n"
                         "AccType=1\r\n"));
}

// This is 20008 in slot 7. DeleteAccount_Baseline spells the slot out as 7 * 26, so both must
// change together, and the uin must differ from the last account for the benchmark to measure the
// case described above.
constexpr uint32_t kDeletedUin = kFirstUin + 7;

void DeleteAccount_Library(benchmark::State& state) {
  PutAccounts();
  const auto slotFile = DataFolder::Get().Native(kAccountFile);
  const std::vector<uint8_t> slots = FileBytes(slotFile);
  const auto userFile = DataFolder::Get().Native(UserFile(kDeletedUin));
  Accounts accounts(kAccountDataStorageId);
  for (auto _ : state) {
    state.PauseTiming();
    PutAccountBack(slots, slotFile, userFile);
    state.ResumeTiming();
    Require(accounts->DeleteAccount(kDeletedUin) == 1, "delete account");
  }
  // The last pass leaves the account deleted; this puts it back so that the shared files again
  // list twenty users, the count LoadAccountList_Library requires.
  PutAccountBack(slots, slotFile, userFile);
}
BENCHMARK(DeleteAccount_Library)->Unit(benchmark::kMicrosecond);

// Works on its own slot file and user folder, so nothing shared needs restoring at the end.
// Baseline.cfg is filled from the library's slot file and so has the same size.
void DeleteAccount_Baseline(benchmark::State& state) {
  PutAccounts();
  const auto slotFile =
      DataFolder::Get().Native(u"Config\\Dynamic\\Baseline.cfg");
  const std::vector<uint8_t> slots =
      FileBytes(DataFolder::Get().Native(kAccountFile));
  const auto userFile =
      DataFolder::Get().Native(u"Config\\Users\\Deleted\\Config.ini");
  const auto info =
      DataFolder::Get().Native(u"config\\Dynamic\\BaselineInfo.ini");
  std::vector<std::string> values;
  const uint8_t cleared[26] = {};
  for (auto _ : state) {
    state.PauseTiming();
    PutAccountBack(slots, slotFile, userFile);
    state.ResumeTiming();
    BareFile file;
    uint8_t read[26 * kAccounts];
    uint32_t got = 0;
    // Reads the full file, then clears slot 7 alone, bytes 182 to 207.
    Require(file.Open(slotFile, BareFile::Mode::kReadWrite) &&
                file.Read(read, sizeof(read), &got) &&
                file.WriteAt(cleared, 26, 7 * 26),
            "baseline slot");
    file.Close();
    BaselineIni ini;
    Require(ini.Load(info), "baseline last account");
    ini.Values("Public", {"LastLumoUin"}, &values);
    Require(BareRemoveTree(userFile.parent_path()), "baseline user folder");
  }
}
BENCHMARK(DeleteAccount_Baseline)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lobbystore::bench
