// Each rewriting operation, ended at every change it makes to the disk: what
// was stored before stays whole and readable, and the interrupted operation
// is either whole or absent. The account list is updated in place, so there
// only the account being saved may be affected.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "frame/paths.h"
#include "lobbystore/interfaces.h"
#include "module/create_object.h"
#include "platform/platform.h"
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

template <typename I>
I* MakeOf(uint32_t id) {
  return static_cast<I*>(CreateObject(id));
}

Bytes Pattern(size_t size, uint8_t seed) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i);
  return bytes;
}

std::u16string Join(const std::u16string& folder, const char16_t* relative) {
  return folder + u"\\" + relative;
}

void MakeFoldersBelow(const std::u16string& folder, const char16_t* relative) {
  MakeFolderTree(Join(folder, relative).c_str());
}

// --- Block and information files ---------------------------------------------

const Bytes kOldBlock = Pattern(300, 1);
const Bytes kNewBlock = Pattern(500, 2);

void SaveBlock(const Bytes& data, uint32_t word) {
  auto* store =
      MakeOf<IDirServerBlockDataStorage>(kDirServerBlockDataStorageId);
  DirTreeBlock record = {};
  record.Id = 7;
  record.Word1 = word;
  record.Length = static_cast<uint32_t>(data.size());
  record.Data = const_cast<uint8_t*>(data.data());
  store->SaveDirBlock(&record);
  store->Release();
}

Bytes BlockBytes(const Bytes& data, uint32_t word) {
  Bytes bytes;
  for (uint32_t v : {7u, word, 0u, static_cast<uint32_t>(data.size())}) {
    for (int i = 0; i < 4; ++i)
      bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

const CrashCase kSaveDirBlock = {
    "SaveDirBlock", [](const std::u16string&) { SaveBlock(kOldBlock, 1); },
    [] { SaveBlock(kNewBlock, 2); },
    [](const std::u16string& folder, bool completed) {
      const Bytes got =
          ReadFileBytes(Join(folder, u"Config\\Dynamic\\DirBlock\\7.dat"));
      const Bytes before = BlockBytes(kOldBlock, 1);
      const Bytes after = BlockBytes(kNewBlock, 2);
      if (completed) {
        EXPECT_EQ(after, got);
      } else {
        EXPECT_TRUE(got == before || got == after) << got.size();
      }
    }};

void SaveInfo(const Bytes& data) {
  auto* store =
      MakeOf<IDirServerBlockDataStorage>(kDirServerBlockDataStorageId);
  const Bytes hash = Pattern(16, data[0]);
  store->SaveGameInfo(hash.data(), 16, data.data(),
                      static_cast<uint32_t>(data.size()));
  store->SaveSvrInfo(hash.data(), 16, data.data(),
                     static_cast<uint32_t>(data.size()));
  store->Release();
}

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
    [] { SaveInfo(kNewBlock); },
    [](const std::u16string& folder, bool completed) {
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

void WriteFamily(const Bytes& data) {
  auto* writer = MakeOf<IFamilyInfoWriter>(kFamilyInfoWriterId);
  writer->WriteFamilyInfo(3, data.data(), static_cast<uint32_t>(data.size()));
  writer->WritePositionInfo(data.data(), static_cast<uint32_t>(data.size()));
  writer->Release();
}

// The record's data, after the stamp; empty when the file holds no whole
// record.
Bytes FamilyData(const Bytes& file) {
  if (file.size() < kStampSize) return {};
  return Bytes(file.begin() + kStampSize, file.end());
}

const CrashCase kFamily = {
    "WriteFamilyInfoAndPositionInfo",
    [](const std::u16string&) { WriteFamily(kOldBlock); },
    [] { WriteFamily(kNewBlock); },
    [](const std::u16string& folder, bool completed) {
      for (const char16_t* name :
           {u"config\\Dynamic\\FamilyInfo\\3.data",
            u"config\\Dynamic\\familyinfo\\PositionInfo.data"}) {
        const Bytes got = FamilyData(ReadFileBytes(Join(folder, name)));
        if (completed) {
          EXPECT_EQ(kNewBlock, got);
        } else {
          EXPECT_TRUE(got == kOldBlock || got == kNewBlock) << got.size();
        }
      }
    }};

// --- The encrypted file and the record queue
// -----------------------------------

const CrashCase kEncryptFile = {
    "EncryptFileInPlace",
    [](const std::u16string& folder) {
      ASSERT_TRUE(WriteFileBytes(Join(folder, u"ADIndex.dat"), kOldBlock));
    },
    [] {
      auto* encryptor = MakeOf<IAdIndexEncryptor>(kAdIndexEncryptorId);
      char16_t path[300] = {};
      char16_t exe[300] = {};
      platform::ExecutablePath(exe, 300);
      std::u16string full(exe);
      full = full.substr(0, full.size() - 8) + u"ADIndex.dat";
      std::memcpy(path, full.c_str(), (full.size() + 1) * 2);
      encryptor->EncryptFileInPlace(path);
      encryptor->Release();
    },
    [](const std::u16string& folder, bool completed) {
      const Bytes got = ReadFileBytes(Join(folder, u"ADIndex.dat"));
      // The plain file or its whole encrypted form (28 bytes longer).
      const bool encrypted = got.size() == kOldBlock.size() + 28;
      if (completed) {
        EXPECT_TRUE(encrypted);
      } else {
        EXPECT_TRUE(got == kOldBlock || encrypted) << got.size();
      }
    }};

const Bytes kEntry = Pattern(2728, 5);

void Append(uint32_t type) {
  auto* queue = MakeOf<ISiRecordStorage>(kSiRecordStorageId);
  queue->AppendRecord(type, 1, kEntry.data());
  queue->Release();
}

// The record types the queue hands out now.
std::vector<uint32_t> QueuedTypes() {
  auto* queue = MakeOf<ISiRecordStorage>(kSiRecordStorageId);
  std::vector<uint32_t> types;
  uint32_t type = 0;
  uint32_t count = 0;
  uint8_t* entries = nullptr;
  int32_t remaining = 0;
  while (queue->ReadRecord(&type, &count, &entries, &remaining) == 1) {
    types.push_back(type);
    if (remaining <= 0) break;
  }
  queue->Release();
  return types;
}

const CrashCase kAppendRecord = {
    "AppendRecord",
    [](const std::u16string& folder) {
      MakeFoldersBelow(folder, u"config\\Dynamic");
      Append(1);
    },
    [] { Append(2); },
    [](const std::u16string&, bool completed) {
      const std::vector<uint32_t> types = QueuedTypes();
      const std::vector<uint32_t> before = {1};
      const std::vector<uint32_t> after = {1, 2};
      if (completed) {
        EXPECT_EQ(after, types);
      } else {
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
      queue->ReadRecord(&type, &count, &entries, &remaining);
      queue->Release();
    },
    [](const std::u16string&, bool completed) {
      // The queue is still whole, or it was taken whole by the reader.
      const std::vector<uint32_t> types = QueuedTypes();
      if (completed) {
        EXPECT_TRUE(types.empty());
      } else {
        EXPECT_TRUE(types.empty() || types == std::vector<uint32_t>({1, 2}))
            << types.size();
      }
    }};

// --- Accounts
// ------------------------------------------------------------------

void SaveAccount(uint32_t uin) {
  auto* accounts = MakeOf<IAccountDataStorage>(kAccountDataStorageId);
  AccountRecord record = {};
  record.Size = sizeof(AccountRecord);
  record.Uin = uin;
  record.SaveDataFlag = 1;
  std::memset(record.SavedData, static_cast<int>(uin & 0xFF), 16);
  accounts->SaveAccount(&record);
  accounts->Release();
}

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

void PrepareAccounts(const std::u16string& folder) {
  MakeFoldersBelow(folder, u"Config\\Dynamic");
  for (uint32_t uin : {20001u, 20002u, 20003u}) SaveAccount(uin);
}

const CrashCase kSaveAccount = {
    "SaveAccount", PrepareAccounts, [] { SaveAccount(20004); },
    [](const std::u16string&, bool completed) {
      std::multiset<uint32_t> uins = ListedAccounts();
      EXPECT_LE(uins.count(20004), 1u);
      if (completed) {
        EXPECT_EQ(1u, uins.count(20004));
      }
      uins.erase(20004);
      EXPECT_EQ((std::multiset<uint32_t>{20001, 20002, 20003}), uins);
    }};

const CrashCase kDeleteAccount = {
    "DeleteAccount", PrepareAccounts,
    [] {
      auto* accounts = MakeOf<IAccountDataStorage>(kAccountDataStorageId);
      accounts->DeleteAccount(20002);
      accounts->Release();
    },
    [](const std::u16string&, bool completed) {
      std::multiset<uint32_t> uins = ListedAccounts();
      if (completed) {
        EXPECT_EQ(0u, uins.count(20002));
      }
      uins.erase(20002);
      EXPECT_EQ((std::multiset<uint32_t>{20001, 20003}), uins);
    }};

const bool kRegistered = [] {
  for (const CrashCase* c :
       {&kSaveDirBlock, &kSaveInfo, &kFamily, &kEncryptFile, &kAppendRecord,
        &kReadRecord, &kSaveAccount, &kDeleteAccount}) {
    RegisterCrashCase(*c);
  }
  return true;
}();

struct SweepCase {
  const CrashCase* crashCase;
  int stride;
};

void PrintTo(const SweepCase& c, std::ostream* out) {
  *out << c.crashCase->name;
}

class CrashTest : public ExeFolderTest,
                  public ::testing::WithParamInterface<SweepCase> {};

TEST_P(CrashTest, StoredDataSurvivesACrashAtEveryChange) {
  const int runs = RunCrashSweep(*GetParam().crashCase, GetParam().stride);
  EXPECT_GT(runs, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, CrashTest,
    ::testing::Values(SweepCase{&kSaveDirBlock, 1}, SweepCase{&kSaveInfo, 1},
                      SweepCase{&kFamily, 1}, SweepCase{&kEncryptFile, 1},
                      SweepCase{&kAppendRecord, 1}, SweepCase{&kReadRecord, 1},
                      SweepCase{&kSaveAccount, kLongStride},
                      SweepCase{&kDeleteAccount, kLongStride}),
    [](const ::testing::TestParamInfo<SweepCase>& info) {
      return std::string(info.param.crashCase->name);
    });

}  // namespace
}  // namespace lobbystore::test
