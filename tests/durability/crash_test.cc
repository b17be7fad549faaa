// Each rewriting operation, ended at every change it makes to the disk: what
// was stored before stays whole and readable, and the interrupted operation
// is either whole or absent. The account list is updated in place, so there
// only the account being saved may be affected.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "frame/paths.h"
#include "lobbystore/interfaces.h"
#include "module/create_object.h"
#include "platform/platform.h"
#include "platform/settings.h"
#include "platform/testing/test_seam.h"
#include "support/crash_driver.h"
#include "support/test_env.h"

namespace lobbystore::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Under Wine each child start is costly, so long operations are sampled
// there; natively every change is a crash point.
#if defined(_WIN32)
constexpr int kLongStride = 3;
#else
constexpr int kLongStride = 1;
#endif

// The cast is not checked at run time, so id must belong to the interface I. The caller owns the
// object and must call Release() on it.
template <typename I>
I* MakeOf(uint32_t id) {
  return static_cast<I*>(CreateObject(id));
}

// Byte i is seed + i, cut to 8 bits, so the values repeat after 256 bytes: Pattern(300, 1) runs 1,
// 2, ... 255, 0, 1 and so on.
Bytes Pattern(size_t size, uint8_t seed) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i);
  return bytes;
}

std::u16string Join(const std::u16string& folder, const char16_t* relative) {
  return folder + u"\\" + relative;
}

// Creates the folder named by relative as well as those above it, so pass a folder here and not
// the path of a file.
void MakeFoldersBelow(const std::u16string& folder, const char16_t* relative) {
  MakeFolderTree(Join(folder, relative).c_str());
}

// --- Block and information files ---------------------------------------------

const Bytes kOldBlock = Pattern(300, 1);
// The seeds and the sizes both differ, so old and new data disagree at every index and in length.
// A file mixed from the two can equal neither.
const Bytes kNewBlock = Pattern(500, 2);

// Used both to store the old block and as the operation that is interrupted; word differs between
// the two so that the header tells them apart as well.
int32_t SaveBlock(const Bytes& data, uint32_t word) {
  auto* store =
      MakeOf<IDirServerBlockDataStorage>(kDirServerBlockDataStorageId);
  DirTreeBlock record = {};
  record.Id = 7;
  record.Word1 = word;
  record.Length = static_cast<uint32_t>(data.size());
  // Data is a pointer to non-const, hence the cast. The record only borrows the bytes of data,
  // which outlive the call.
  record.Data = const_cast<uint8_t*>(data.data());
  const int32_t result = store->SaveDirBlock(&record);
  store->Release();
  return result;
}

// Builds the expected file: four 32-bit numbers, low byte first (the id 7, word, 0 and the data
// size), then the data. For the old block the size 300 is 0x12C, stored as 2C 01 00 00, and the
// file is 16 + 300 = 316 bytes long.
Bytes BlockBytes(const Bytes& data, uint32_t word) {
  Bytes bytes;
  for (uint32_t v : {7u, word, 0u, static_cast<uint32_t>(data.size())}) {
    for (int i = 0; i < 4; ++i)
      bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

// A case holds a name, a step that stores the old data, the operation to be interrupted, which
// returns 1 on success, and a check that is told whether the operation reached its end. The other
// cases below are built the same way.
const CrashCase kSaveDirBlock = {
    "SaveDirBlock", [](const std::u16string&) { SaveBlock(kOldBlock, 1); },
    [] { return SaveBlock(kNewBlock, 2); },
    [](const std::u16string& folder, bool completed) {
      const Bytes got =
          ReadFileBytes(Join(folder, u"Config\\Dynamic\\DirBlock\\7.dat"));
      const Bytes before = BlockBytes(kOldBlock, 1);
      const Bytes after = BlockBytes(kNewBlock, 2);
      if (completed) {
        EXPECT_EQ(after, got);
      } else {
        // The interruption may fall before or after the new file takes the old one's place, so
        // both are right, but each only as a whole. A missing file reads as neither and fails.
        EXPECT_TRUE(got == before || got == after) << got.size();
      }
    }};

// Writes the same data to both information files and reports 1 only if both saves did. The hash is
// derived from the first data byte, so data must not be empty and the old and new hashes differ.
int32_t SaveInfo(const Bytes& data) {
  auto* store =
      MakeOf<IDirServerBlockDataStorage>(kDirServerBlockDataStorageId);
  const Bytes hash = Pattern(16, data[0]);
  const int32_t game = store->SaveGameInfo(hash.data(), 16, data.data(),
                                           static_cast<uint32_t>(data.size()));
  const int32_t server = store->SaveSvrInfo(hash.data(), 16, data.data(),
                                            static_cast<uint32_t>(data.size()));
  store->Release();
  return game == 1 && server == 1 ? 1 : 0;
}

// Repeats the layout written by SaveInfo(): the 16-byte hash, the size low byte first, then the
// data. The old block gives 16 + 4 + 300 = 320 bytes.
Bytes InfoBytes(const Bytes& data) {
  Bytes bytes = Pattern(16, data[0]);
  const auto size = static_cast<uint32_t>(data.size());
  for (int i = 0; i < 4; ++i)
    bytes.push_back(static_cast<uint8_t>(size >> (8 * i)));
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

const CrashCase kSaveInfo = {
    "SaveGameInfoAndSvrInfo",
    [](const std::u16string&) { SaveInfo(kOldBlock); },
    [] { return SaveInfo(kNewBlock); },
    [](const std::u16string& folder, bool completed) {
      // Each file is judged by itself. An interruption between the two saves leaves the first file
      // new and the second old, and that is accepted.
      for (const char16_t* name : {u"Config\\Dynamic\\GameInfo.dat",
                                   u"Config\\Dynamic\\SvrInfo.dat"}) {
        const Bytes got = ReadFileBytes(Join(folder, name));
        if (completed) {
          EXPECT_EQ(InfoBytes(kNewBlock), got);
        } else {
          EXPECT_TRUE(got == InfoBytes(kOldBlock) ||
                      got == InfoBytes(kNewBlock))
              << got.size();
        }
      }
    }};

// --- Family records ----------------------------------------------------------

constexpr uint32_t kStampSize = 8;

// Two files written by one operation, from the same data. The second write is made even if the
// first failed, and the result is 1 only if both returned 1.
int32_t WriteFamily(const Bytes& data) {
  auto* writer = MakeOf<IFamilyInfoWriter>(kFamilyInfoWriterId);
  const int32_t family = writer->WriteFamilyInfo(
      3, data.data(), static_cast<uint32_t>(data.size()));
  const int32_t position = writer->WritePositionInfo(
      data.data(), static_cast<uint32_t>(data.size()));
  writer->Release();
  return family == 1 && position == 1 ? 1 : 0;
}

// The record's data, after the stamp; empty when the file holds no whole
// record.
Bytes FamilyData(const Bytes& file) {
  // A file too short for its stamp gives empty data, which equals neither block, so the check
  // reports it.
  if (file.size() < kStampSize) return {};
  // The stamp is dropped because the checks compare the data alone.
  return Bytes(file.begin() + kStampSize, file.end());
}

const CrashCase kFamily = {
    "WriteFamilyInfoAndPositionInfo",
    [](const std::u16string&) { WriteFamily(kOldBlock); },
    [] { return WriteFamily(kNewBlock); },
    [](const std::u16string& folder, bool completed) {
      for (const char16_t* name :
           {u"config\\Dynamic\\FamilyInfo\\3.data",
            u"config\\Dynamic\\familyinfo\\PositionInfo.data"}) {
        // As with the information files, one record may already be new while the other is still
        // old.
        const Bytes got = FamilyData(ReadFileBytes(Join(folder, name)));
        if (completed) {
          EXPECT_EQ(kNewBlock, got);
        } else {
          EXPECT_TRUE(got == kOldBlock || got == kNewBlock) << got.size();
        }
      }
    }};

// --- The encrypted file and the record queue ---------------------------------

const CrashCase kEncryptFile = {
    "EncryptFileInPlace",
    [](const std::u16string& folder) {
      // Goes right into the folder handed to the case, where the operation finds it by way of the
      // executable's path.
      ASSERT_TRUE(WriteFileBytes(Join(folder, u"ADIndex.dat"), kOldBlock));
    },
    [] {
      auto* encryptor = MakeOf<IAdIndexEncryptor>(kAdIndexEncryptorId);
      char16_t path[300] = {};
      char16_t exe[300] = {};
      platform::ExecutablePath(exe, 300);
      std::u16string full(exe);
      // Takes the last 8 characters off as the executable's own name and keeps the folder with its
      // separator. This works only while that name has exactly 8 characters, such as four letters
      // and ".exe".
      full = full.substr(0, full.size() - 8) + u"ADIndex.dat";
      // Two bytes for each char16_t, plus one more unit for the terminator. The whole path must
      // fit in the 300 units of the buffer.
      std::memcpy(path, full.c_str(), (full.size() + 1) * 2);
      const int32_t result = encryptor->EncryptFileInPlace(path);
      encryptor->Release();
      return result;
    },
    [](const std::u16string& folder, bool completed) {
      const Bytes got = ReadFileBytes(Join(folder, u"ADIndex.dat"));
      // The plain file or its whole encrypted form (28 bytes longer).
      const bool encrypted = got.size() == kOldBlock.size() + 28;
      if (completed) {
        // The encrypted form is recognised by its size alone, 300 + 28 = 328 bytes; the content is
        // not decrypted here.
        EXPECT_TRUE(encrypted);
      } else {
        EXPECT_TRUE(got == kOldBlock || encrypted) << got.size();
      }
    }};

// AppendRecord() is given a count of 1 and a pointer but no size in bytes, so the buffer itself
// must be as long as one entry.
const Bytes kEntry = Pattern(2728, 5);

int32_t Append(uint32_t type) {
  auto* queue = MakeOf<ISiRecordStorage>(kSiRecordStorageId);
  const int32_t result = queue->AppendRecord(type, 1, kEntry.data());
  queue->Release();
  return result;
}

// The record types the queue hands out now.
std::vector<uint32_t> QueuedTypes() {
  // All records are read through one object, because reading takes the queue away: in kReadRecord
  // a new object finds nothing after a single read. Calling this function therefore empties the
  // stored queue, so a check must call it once and keep the result.
  auto* queue = MakeOf<ISiRecordStorage>(kSiRecordStorageId);
  std::vector<uint32_t> types;
  uint32_t type = 0;
  uint32_t count = 0;
  uint8_t* entries = nullptr;
  int32_t remaining = 0;
  while (queue->ReadRecord(&type, &count, &entries, &remaining) == 1) {
    types.push_back(type);
    // Stops as soon as the last record has been handed out, without asking for one more.
    if (remaining <= 0) break;
  }
  queue->Release();
  return types;
}

const CrashCase kAppendRecord = {
    "AppendRecord",
    [](const std::u16string& folder) {
      MakeFoldersBelow(folder, u"config\\Dynamic");
      // The record that must survive the interrupted append of type 2.
      Append(1);
    },
    [] { return Append(2); },
    [](const std::u16string&, bool completed) {
      const std::vector<uint32_t> types = QueuedTypes();
      const std::vector<uint32_t> before = {1};
      const std::vector<uint32_t> after = {1, 2};
      if (completed) {
        EXPECT_EQ(after, types);
      } else {
        // An empty queue is not accepted: the append may be lost, but the record stored before it
        // may not.
        EXPECT_TRUE(types == before || types == after) << types.size();
      }
    }};

const CrashCase kReadRecord = {
    "ReadRecord",
    [](const std::u16string& folder) {
      MakeFoldersBelow(folder, u"config\\Dynamic");
      Append(1);
      Append(2);
    },
    [] {
      auto* queue = MakeOf<ISiRecordStorage>(kSiRecordStorageId);
      uint32_t type = 0;
      uint32_t count = 0;
      uint8_t* entries = nullptr;
      int32_t remaining = 0;
      // Reads the first of the two records only and then lets the object go; the check shows what
      // that leaves on the disk.
      const int32_t result =
          queue->ReadRecord(&type, &count, &entries, &remaining);
      queue->Release();
      return result;
    },
    [](const std::u16string&, bool completed) {
      // The queue is still whole, or it was taken whole by the reader.
      const std::vector<uint32_t> types = QueuedTypes();
      if (completed) {
        EXPECT_TRUE(types.empty());
      } else {
        // Seeing just one of the two records would mean that the queue had been split, so {1} or
        // {2} alone fails.
        EXPECT_TRUE(types.empty() || types == std::vector<uint32_t>({1, 2}))
            << types.size();
      }
    }};

// --- Accounts ----------------------------------------------------------------

int32_t SaveAccount(uint32_t uin) {
  auto* accounts = MakeOf<IAccountDataStorage>(kAccountDataStorageId);
  AccountRecord record = {};
  record.Size = sizeof(AccountRecord);
  record.Uin = uin;
  record.SaveDataFlag = 1;
  // Fills the saved data with the low byte of uin, so each account has its own content: 20001 is
  // 0x4E21 and gives sixteen bytes of 0x21.
  std::memset(record.SavedData, static_cast<int>(uin & 0xFF), 16);
  const int32_t result = accounts->SaveAccount(&record);
  accounts->Release();
  return result;
}

// A multiset, so an account listed twice counts as 2. A plain set would hide a duplicate slot left
// by an interrupted save.
std::multiset<uint32_t> ListedAccounts() {
  auto* accounts = MakeOf<IAccountDataStorage>(kAccountDataStorageId);
  auto* list = new AccountList();
  accounts->LoadAccountList(list);
  std::multiset<uint32_t> uins;
  for (int i = 0; i < list->Count; ++i) uins.insert(list->Records[i].Uin);
  delete list;
  accounts->Release();
  return uins;
}

// The three accounts that must outlive the interrupted operation, apart from the one it deletes.
void PrepareAccounts(const std::u16string& folder) {
  MakeFoldersBelow(folder, u"Config\\Dynamic");
  for (uint32_t uin : {20001u, 20002u, 20003u}) SaveAccount(uin);
}

const CrashCase kSaveAccount = {
    "SaveAccount",
    PrepareAccounts,
    [] { return SaveAccount(20004); },
    [](const std::u16string&, bool completed) {
      std::multiset<uint32_t> uins = ListedAccounts();
      EXPECT_LE(uins.count(20004), 1u);
      if (completed) {
        EXPECT_EQ(1u, uins.count(20004));
      }
      uins.erase(20004);
      EXPECT_EQ((std::multiset<uint32_t>{20001, 20002, 20003}), uins);
    },
    true,
    false};

const CrashCase kDeleteAccount = {
    "DeleteAccount",
    PrepareAccounts,
    [] {
      auto* accounts = MakeOf<IAccountDataStorage>(kAccountDataStorageId);
      // The middle one of the three, so there are accounts on both sides of the slot being
      // cleared.
      const int32_t result = accounts->DeleteAccount(20002);
      accounts->Release();
      return result;
    },
    [](const std::u16string& folder, bool completed) {
      std::multiset<uint32_t> uins = ListedAccounts();
      if (completed) {
        EXPECT_EQ(0u, uins.count(20002));
      }
      // The user folder goes only after the slot.
      if (uins.count(20002) == 1) {
        EXPECT_TRUE(platform::PathExists(
            Join(folder, u"Config\\Users\\20002").c_str()));
      }
      uins.erase(20002);
      EXPECT_EQ((std::multiset<uint32_t>{20001, 20003}), uins);
    },
    true,
    false};

// Ten accounts are listed, so a new one evicts the one saved longest ago:
// the new slot goes in before the old one is cleared, so that the list never
// holds neither, and the evicted user folder goes only after its slot.
int32_t SaveAccountAt(uint32_t uin, uint32_t lastTime) {
  auto* accounts = MakeOf<IAccountDataStorage>(kAccountDataStorageId);
  AccountRecord record = {};
  record.Size = sizeof(AccountRecord);
  record.Uin = uin;
  // The list takes the save time from the clock.
  platform::seam::FreezeClock(lastTime);
  // The frozen clock makes the save time, and with it the choice of the account to evict, the same
  // on every run.
  const int32_t result = accounts->SaveAccount(&record);
  accounts->Release();
  return result;
}

constexpr uint32_t kOldest = 20000;
// Lies outside 20000 to 20009, the ten accounts of the prepared list, so saving it needs a slot of
// its own.
constexpr uint32_t kNewcomer = 20100;

const CrashCase kEviction = {
    "Eviction",
    [](const std::u16string& folder) {
      MakeFoldersBelow(folder, u"Config\\Dynamic");
      // Accounts 20000 to 20009 are saved at times 100 to 109, which makes kOldest the one to be
      // evicted.
      for (uint32_t i = 0; i < 10; ++i) SaveAccountAt(kOldest + i, 100 + i);
    },
    [] { return SaveAccountAt(kNewcomer, 500); },
    [](const std::u16string& folder, bool completed) {
      const std::multiset<uint32_t> uins = ListedAccounts();
      // The nine accounts that are not evicted, 20001 to 20009, must each be listed exactly once
      // wherever the operation ended.
      for (uint32_t uin = kOldest + 1; uin < kOldest + 10; ++uin) {
        EXPECT_EQ(1u, uins.count(uin)) << uin;
      }
      EXPECT_LE(uins.count(kOldest), 1u);
      EXPECT_LE(uins.count(kNewcomer), 1u);
      // Three states are allowed: the old account alone, both together, or the newcomer alone.
      // Only a list with neither is wrong.
      EXPECT_GE(uins.count(kOldest) + uins.count(kNewcomer), 1u);
      const bool folderKept =
          platform::PathExists(Join(folder, u"Config\\Users\\20000").c_str());
      // Checked in one direction only. A listed account must still have its folder, but a folder
      // without a slot is fine, because the operation may end after the slot is cleared and before
      // the folder is removed.
      if (uins.count(kOldest) == 1) {
        EXPECT_TRUE(folderKept);
      }
      if (completed) {
        EXPECT_EQ(0u, uins.count(kOldest));
        EXPECT_EQ(1u, uins.count(kNewcomer));
        EXPECT_FALSE(folderKept);
      }
    },
    false,
    false};

// --- Settings files and the caller's file ------------------------------------

// On Windows each value is written by its own settings call, so each is old
// or new; on POSIX the values go in one rewrite, so all are old or all new.
// What else the file holds stays.
struct LoginValues {
  int32_t ifIncog;
  int32_t accType;
  std::u16string name;
  bool operator==(const LoginValues&) const = default;
};
const LoginValues kOldLogin = {0, 1, u"old name"};
// Differs from kOldLogin in all three values, so each value read back shows which save it came
// from. The longer name also changes the length of the line in the file.
const LoginValues kNewLogin = {1, 2, u"a new and much longer account name"};

// Saves the same account, 20001, each time, so that the second save changes its settings in place
// of adding an account.
int32_t SaveLogin(const LoginValues& values) {
  auto* accounts = MakeOf<IAccountDataStorage>(kAccountDataStorageId);
  AccountRecord record = {};
  record.Size = sizeof(AccountRecord);
  record.Uin = 20001;
  record.IfIncog = values.ifIncog;
  record.AccType = values.accType;
  // Copies no terminator; the zeroed record supplies it. The name must therefore be shorter than
  // the AccountName array.
  std::copy(values.name.begin(), values.name.end(), record.AccountName);
  const int32_t result = accounts->SaveAccount(&record);
  accounts->Release();
  return result;
}

// The result of GetAccount() is not looked at. If the record stays zeroed, the account type 0 and
// the empty name match neither the old nor the new values, so the check fails all the same.
LoginValues StoredLogin() {
  auto* accounts = MakeOf<IAccountDataStorage>(kAccountDataStorageId);
  AccountRecord record = {};
  record.Size = sizeof(AccountRecord);
  accounts->GetAccount(20001, &record);
  accounts->Release();
  return {record.IfIncog, record.AccType, record.AccountName};
}

std::u16string SettingsText(const std::u16string& path, const char16_t* section,
                            const char16_t* key) {
  char16_t out[64] = {};
  // Room for 63 characters and the terminator, enough for the short values compared here, "yes"
  // and "20001".
  platform::ReadSettingsText(path.c_str(), section, key, u"", out, 64);
  return out;
}

// A settings file as a whole write leaves it: every line a section or a
// key=value line, and no key twice in a section. A rewrite cut short would
// leave a piece of a line or a second copy of keys behind.
void ExpectWholeSettingsFile(const std::u16string& path) {
  const Bytes bytes = ReadFileBytes(path);
  std::u16string text;
  // The bytes FF FE mark UTF-16 with the low byte first, so 41 00 becomes the letter A. The loop
  // starts behind the mark, and an odd last byte is ignored.
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    }
  } else {
    // Without the mark each byte is taken as one character. That is enough here, where only
    // brackets, equals signs, line ends and repeated keys matter.
    text.assign(bytes.begin(), bytes.end());
  }
  std::set<std::u16string> keys;
  std::u16string section;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(u"\r\n", start);
    EXPECT_NE(std::u16string::npos, end) << "a line without its end";
    // The missing line end has been reported already. Taking the rest of the text as the line lets
    // it be checked too, and start then lies past the end, so the loop stops.
    if (end == std::u16string::npos) end = text.size();
    const std::u16string line = text.substr(start, end - start);
    start = end + 2;
    if (line.empty()) continue;
    if (line.front() == u'[') {
      EXPECT_EQ(u']', line.back());
      section = line;
      continue;
    }
    const size_t equals = line.find(u'=');
    ASSERT_NE(std::u16string::npos, equals) << "a piece of a line";
    // The section line is part of the entry, so the same key may stand in two sections. insert()
    // reports false for a key that is already there.
    EXPECT_TRUE(keys.insert(section + line.substr(0, equals)).second)
        << "a key twice";
  }
}

std::u16string LoginFile(const std::u16string& folder) {
  return Join(folder, u"Config\\Users\\20001\\Config.ini");
}

const CrashCase kLoginSettings = {
    "WriteLoginSettings",
    [](const std::u16string& folder) {
      MakeFoldersBelow(folder, u"Config\\Dynamic");
      SaveLogin(kOldLogin);
      // A value that the login save does not write, placed in the same file. The check requires it
      // to be there still, so a rewrite has to carry over what it does not own.
      ASSERT_TRUE(platform::WriteSettingsText(LoginFile(folder).c_str(),
                                              u"Other", u"Keep", u"yes"));
    },
    [] { return SaveLogin(kNewLogin); },
    [](const std::u16string& folder, bool completed) {
      const LoginValues got = StoredLogin();
      // The rule for every platform: each value by itself is old or new, not something in between.
      EXPECT_TRUE(got.ifIncog == kOldLogin.ifIncog ||
                  got.ifIncog == kNewLogin.ifIncog);
      EXPECT_TRUE(got.accType == kOldLogin.accType ||
                  got.accType == kNewLogin.accType);
      EXPECT_TRUE(got.name == kOldLogin.name || got.name == kNewLogin.name);
#if !defined(_WIN32)
      // The stricter rule for POSIX. A new name beside an old account type passes the checks above
      // but fails here.
      EXPECT_TRUE(got == kOldLogin || got == kNewLogin)
          << "old and new values mixed";
#endif
      EXPECT_EQ(u"yes", SettingsText(LoginFile(folder), u"Other", u"Keep"));
      ExpectWholeSettingsFile(LoginFile(folder));
      if (completed) {
        EXPECT_EQ(kNewLogin, got);
      }
    },
    false};

// Builds one recognisable set of values: type 1 gives port 1001 and type 2 gives 1002, and the
// host text fills all four string fields. The strings get their terminators from the zeroed
// struct, so host must be shorter than each array.
ProxySettings Proxy(int32_t type, const std::u16string& host) {
  ProxySettings settings = {};
  settings.Size = sizeof(ProxySettings);
  settings.IfUseProxy = 1;
  settings.ProxyType = type;
  settings.ProxyPort = static_cast<uint16_t>(1000 + type);
  std::copy(host.begin(), host.end(), settings.ProxyIP);
  std::copy(host.begin(), host.end(), settings.ProxyUserName);
  std::copy(host.begin(), host.end(), settings.ProxyUserPwd);
  std::copy(host.begin(), host.end(), settings.ProxyDomain);
  return settings;
}

// The new values are shorter, so that a rewrite in place would leave a tail
// of the old file behind the new one.
const ProxySettings kOldProxy = Proxy(1, u"a-much-longer-old-host.example");
// IfUseProxy is 1 in both sets, so that field matches either one; the type, the port and the four
// texts tell old from new.
const ProxySettings kNewProxy = Proxy(2, u"new.example");

int32_t WriteProxy(const ProxySettings& settings) {
  auto* accounts = MakeOf<IAccountDataStorage>(kAccountDataStorageId);
  const int32_t result = accounts->WriteProxySettings(&settings);
  accounts->Release();
  return result;
}

// A stretch of ProxySettings, given by its byte offset and its size in bytes.
struct ProxyField {
  size_t at;
  size_t size;
};
// The fields that the checks compare. The Size member is left out, since StoredProxy() sets it
// itself. The sizes must agree with the struct, and a field missing from this table would go
// unchecked.
constexpr ProxyField kProxyFields[] = {
    {offsetof(ProxySettings, IfUseProxy), 4},
    {offsetof(ProxySettings, ProxyType), 4},
    {offsetof(ProxySettings, ProxyPort), 2},
    {offsetof(ProxySettings, ProxyIP), 256},
    {offsetof(ProxySettings, ProxyUserName), 256},
    {offsetof(ProxySettings, ProxyUserPwd), 256},
    {offsetof(ProxySettings, ProxyDomain), 256},
};

// Compares raw bytes over the full size of the field. In a text field the bytes behind the
// terminator count too, so both sides must have zeros there.
bool SameField(const ProxySettings& x, const ProxySettings& y,
               const ProxyField& field) {
  return std::memcmp(reinterpret_cast<const uint8_t*>(&x) + field.at,
                     reinterpret_cast<const uint8_t*>(&y) + field.at,
                     field.size) == 0;
}

// Each field of what is stored now equals the same field of one of the two.
void ExpectEachFieldOneOf(const ProxySettings& got, const ProxySettings& a,
                          const ProxySettings& b, bool onlyB) {
  for (const ProxyField& field : kProxyFields) {
    const bool isB = SameField(got, b, field);
    // With onlyB set, as after a completed write, the values of a are no longer accepted.
    // Otherwise the choice is made anew for each field, so a mix of old and new fields passes
    // here.
    EXPECT_TRUE(isB || (!onlyB && SameField(got, a, field)))
        << "field at " << field.at;
  }
}

#if !defined(_WIN32)
// Unlike ExpectEachFieldOneOf(), this asks that all fields come from the same set. Its one caller
// is compiled for POSIX only, and so is the function.
bool EveryFieldAs(const ProxySettings& got, const ProxySettings& want) {
  for (const ProxyField& field : kProxyFields) {
    if (!SameField(got, want, field)) return false;
  }
  return true;
}
#endif

ProxySettings StoredProxy() {
  auto* accounts = MakeOf<IAccountDataStorage>(kAccountDataStorageId);
  ProxySettings settings = {};
  // The size is filled in before the call, as it is in the settings passed to the write; the rest
  // starts as zeros.
  settings.Size = sizeof(ProxySettings);
  accounts->ReadProxySettings(&settings);
  accounts->Release();
  return settings;
}

std::u16string InfoFile(const std::u16string& folder) {
  return Join(folder, u"config\\Dynamic\\Info.ini");
}

const CrashCase kProxySettings = {
    "WriteProxySettingsToShorterValues",
    [](const std::u16string& folder) {
      MakeFoldersBelow(folder, u"config\\Dynamic");
      // A value in the same file that does not belong to the proxy settings. It is stored first,
      // so both proxy writes have to leave it in place.
      ASSERT_TRUE(platform::WriteSettingsText(
          InfoFile(folder).c_str(), u"Public", u"LastLumoUin", u"20001"));
      WriteProxy(kOldProxy);
    },
    [] { return WriteProxy(kNewProxy); },
    [](const std::u16string& folder, bool completed) {
      const ProxySettings got = StoredProxy();
      // completed is passed on as onlyB: once the operation has finished, old values are wrong.
      ExpectEachFieldOneOf(got, kOldProxy, kNewProxy, completed);
#if !defined(_WIN32)
      // One rewrite for every key: no field new beside one still old.
      EXPECT_TRUE(EveryFieldAs(got, kOldProxy) || EveryFieldAs(got, kNewProxy));
#endif
      EXPECT_EQ(u"20001",
                SettingsText(InfoFile(folder), u"Public", u"LastLumoUin"));
      ExpectWholeSettingsFile(InfoFile(folder));
    },
    false};

// The caller's file, opened keeping its contents and written in three
// calls: each write lands whole or not at all, and in order.
const Bytes kWriterOld = Pattern(64, 1);
// The first write replaces bytes 10 to 17, well inside the 64 old bytes, so it does not change the
// file's length.
constexpr uint32_t kAt = 10;
// The old bytes are 1 to 64, and the three writes use 100 to 107, 150 to 179 and 200 to 204. No
// value occurs twice, so each byte of the result shows which write put it there.
const Bytes kFirst = Pattern(8, 100);
const Bytes kSecond = Pattern(30, 150);
const Bytes kThird = Pattern(5, 200);

// The file after the first `writes` of the three writes.
Bytes WriterFileAfter(int writes) {
  // Applies the writes in the order the operation makes them: over the middle, at the end, over
  // the start. The length is 64 for 0 or 1 writes and 94 for 2 or 3, because only the second one
  // adds bytes.
  Bytes bytes = kWriterOld;
  if (writes >= 1) std::copy(kFirst.begin(), kFirst.end(), bytes.begin() + kAt);
  if (writes >= 2) bytes.insert(bytes.end(), kSecond.begin(), kSecond.end());
  if (writes >= 3) {
    std::copy(kThird.begin(), kThird.end(), bytes.begin());
  }
  return bytes;
}

// True if got can be the file during one write: its length lies between the two, and each byte
// equals the one before or after that write. During the second write, 70 bytes pass if they are
// the 64 earlier ones and the first 6 of the addition. The file after the write must be at least
// as long as the one before it.
bool PartWayBetween(const Bytes& got, const Bytes& before, const Bytes& after) {
  if (got.size() < before.size() || got.size() > after.size()) return false;
  for (size_t i = 0; i < got.size(); ++i) {
    // Past the end of before only the new byte can match. The length check above keeps i inside
    // after.
    const bool asBefore = i < before.size() && got[i] == before[i];
    if (!asBefore && got[i] != after[i]) return false;
  }
  return true;
}

const CrashCase kFileWriter = {
    "FileWriterWrites",
    [](const std::u16string& folder) {
      MakeFoldersBelow(folder, u"out");
      ASSERT_TRUE(WriteFileBytes(Join(folder, u"out\\data.bin"), kWriterOld));
    },
    [] {
      auto* writer = MakeOf<IFileWriter>(kFileWriterId);
      // The calls are joined by &&, so the first one that fails ends the sequence and the result
      // is 0. That keeps the writes in order: a later one is not made without the earlier ones.
      const int32_t result =
          writer->Open(u"out\\data.bin", 2) == 1 &&
                  writer->WriteAt(kFirst.data(),
                                  static_cast<uint32_t>(kFirst.size()),
                                  kAt) == 1 &&
                  writer->WriteAtEnd(kSecond.data(),
                                     static_cast<uint32_t>(kSecond.size())) ==
                      1 &&
                  writer->WriteAtStart(
                      kThird.data(), static_cast<uint32_t>(kThird.size())) == 1
              ? 1
              : 0;
      // Reached on every path, also when Open() or one of the writes has failed.
      writer->Close();
      writer->Release();
      return result;
    },
    [](const std::u16string& folder, bool completed) {
      const Bytes got = ReadFileBytes(Join(folder, u"out\\data.bin"));
      if (completed) {
        EXPECT_EQ(WriterFileAfter(3), got);
        return;
      }
      // Some writes whole, and of the next one at most a part: each byte
      // is as it was before that write or after it.
      bool known = false;
      // Tries the three pairs of neighbouring states: 0 and 1 writes, 1 and 2, 2 and 3. Traces of
      // two unfinished writes at once fit none of them.
      for (int writes = 0; writes < 3 && !known; ++writes) {
        known = PartWayBetween(got, WriterFileAfter(writes),
                               WriterFileAfter(writes + 1));
      }
      EXPECT_TRUE(known) << got.size();
    },
    true,
    false};

// Runs while the file's variables are initialised, before main() and, by the order of definition,
// after the cases above. A new case must be added to this list and also to kSweeps, or it is
// registered without being tested here.
const bool kRegistered = [] {
  for (const CrashCase* c :
       {&kSaveDirBlock, &kSaveInfo, &kFamily, &kEncryptFile, &kAppendRecord,
        &kReadRecord, &kSaveAccount, &kDeleteAccount, &kEviction,
        &kLoginSettings, &kProxySettings, &kFileWriter}) {
    RegisterCrashCase(*c);
  }
  return true;
}();

// A case with the step between its crash points: 1 takes every change, 3 every third.
struct SweepCase {
  const CrashCase* crashCase;
  int stride;
};

void PrintTo(const SweepCase& c, std::ostream* out) {
  *out << c.crashCase->name;
}

// The cases on accounts and on settings take kLongStride, while the rest are tried at every change
// on all platforms.
const SweepCase kSweeps[] = {SweepCase{&kSaveDirBlock, 1},
                             SweepCase{&kSaveInfo, 1},
                             SweepCase{&kFamily, 1},
                             SweepCase{&kEncryptFile, 1},
                             SweepCase{&kAppendRecord, 1},
                             SweepCase{&kReadRecord, 1},
                             SweepCase{&kSaveAccount, kLongStride},
                             SweepCase{&kDeleteAccount, kLongStride},
                             SweepCase{&kEviction, kLongStride},
                             SweepCase{&kLoginSettings, kLongStride},
                             SweepCase{&kProxySettings, kLongStride},
                             SweepCase{&kFileWriter, 1}};

class CrashTest : public ExeFolderTest,
                  public ::testing::WithParamInterface<SweepCase> {};

TEST_P(CrashTest, StoredDataSurvivesACrashAtEveryChange) {
  const int runs = RunCrashSweep(*GetParam().crashCase, GetParam().stride);
  // A count of 1 or less fails, so a sweep that found next to nothing to interrupt does not pass
  // unnoticed.
  EXPECT_GT(runs, 1);
}

INSTANTIATE_TEST_SUITE_P(Operations, CrashTest, ::testing::ValuesIn(kSweeps),
                         [](const ::testing::TestParamInfo<SweepCase>& info) {
                           // The case name ends the test name, so it must be unique and may hold
                           // only letters, digits and underscores.
                           return std::string(info.param.crashCase->name);
                         });

// The same operations with a full disk or an I/O error at each of their
// writes, changes and reads in turn: a failure is reported as 0 and leaves
// what was stored before, and a reported success is the whole operation.
struct ErrorSweepCase {
  // Both pointers are borrowed: one leads into kSweeps, the other into what DiskErrors() returns.
  const SweepCase* sweep;
  const ErrorKind* kind;
};

void PrintTo(const ErrorSweepCase& c, std::ostream* out) {
  *out << c.sweep->crashCase->name << ", " << c.kind->name;
}

// Pairs every sweep with every kind of error, so a new entry in kSweeps is covered here without
// further work.
std::vector<ErrorSweepCase> ErrorSweepCases() {
  std::vector<ErrorSweepCase> cases;
  for (const SweepCase& sweep : kSweeps) {
    // Keeps the address of each kind, so DiskErrors() must refer to objects that live as long as
    // the tests and not to a temporary list.
    for (const ErrorKind& kind : DiskErrors()) cases.push_back({&sweep, &kind});
  }
  return cases;
}

// Joins the case and the error kind, for instance SaveDirBlock_ and the kind's name. Spaces in
// that name become underscores, because GoogleTest does not accept them in a test name.
std::string ErrorSweepName(
    const ::testing::TestParamInfo<ErrorSweepCase>& info) {
  std::string name = std::string(info.param.sweep->crashCase->name) + "_";
  for (const char* c = info.param.kind->name; *c != 0; ++c) {
    name.push_back(*c == ' ' ? '_' : *c);
  }
  return name;
}

class ErrorSweepTest : public ExeFolderTest,
                       public ::testing::WithParamInterface<ErrorSweepCase> {};

TEST_P(ErrorSweepTest, FailureIsReportedAndLosesNothing) {
  const SweepCase& sweep = *GetParam().sweep;
  // Uses the same stride as the crash sweep of this case. At least one run is required, so a sweep
  // that did nothing fails.
  EXPECT_GE(RunErrorSweep(*sweep.crashCase, *GetParam().kind, sweep.stride), 1);
}

INSTANTIATE_TEST_SUITE_P(Operations, ErrorSweepTest,
                         ::testing::ValuesIn(ErrorSweepCases()),
                         ErrorSweepName);

}  // namespace
}  // namespace lobbystore::test
