// The fixture of storectl's tests: a folder of the test's own that the
// library's own operations write.
#ifndef LOBBYSTORE_TESTS_STORECTL_STORECTL_FIXTURE_H_
#define LOBBYSTORE_TESTS_STORECTL_STORECTL_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "lobbystore/interfaces.h"
#include "lobbystore/records.h"
#include "module/create_object.h"
#include "support/test_env.h"

namespace storectl {

template <typename T>
struct Released {
  void operator()(T* object) const { object->Release(); }
};
template <typename T>
std::unique_ptr<T, Released<T>> Make(uint32_t classId) {
  return std::unique_ptr<T, Released<T>>(
      static_cast<T*>(lobbystore::MakeStorageObject(classId)));
}

class StorectlTest : public lobbystore::test::ExeFolderTest {
 protected:
  std::string Dir() const { return lobbystore::test::ToUtf8(Folder()); }
  std::string Sub(const char* name) const { return Dir() + "/" + name; }

  // A folder written by the library's own operations.
  void WriteWithLibrary() {
    MakeFolders(u"config\\Dynamic");
    auto buddies = Make<lobbystore::IBuddyServerDataStorage>(
        lobbystore::kBuddyServerDataStorageId);
    auto list = std::make_unique<lobbystore::BuddyList>();
    list->RelationCount = 1;
    list->Relations[0].BuddyUin = 20001;
    std::memcpy(list->Relations[0].ShortText, u"friend", 12);
    for (uint32_t uin : {10001u, 10002u}) {
      list->OwnerUin = uin;
      ASSERT_EQ(1, buddies->SaveBuddyList(uin, list.get(), 0));
    }

    auto blocks = Make<lobbystore::IDirServerBlockDataStorage>(
        lobbystore::kDirServerBlockDataStorageId);
    uint8_t data[40] = {1, 2, 3};
    lobbystore::DirTreeBlock block = {};
    block.Id = 7;
    block.Length = sizeof(data);
    block.Data = data;
    ASSERT_EQ(1, blocks->SaveDirBlock(&block));
    const uint8_t hash[16] = {9, 9};
    ASSERT_EQ(1, blocks->SaveGameInfo(hash, 16, data, 10));

    auto accounts = Make<lobbystore::IAccountDataStorage>(
        lobbystore::kAccountDataStorageId);
    lobbystore::AccountRecord account = {};
    account.Uin = 10001;
    std::memcpy(account.AccountName, u"someone", 14);
    ASSERT_EQ(1, accounts->SaveAccount(&account));
    lobbystore::ProxySettings proxy = {};
    std::memcpy(proxy.ProxyUserPwd, u"hunter2", 14);
    ASSERT_EQ(1, accounts->WriteProxySettings(&proxy));

    auto queue =
        Make<lobbystore::ISiRecordStorage>(lobbystore::kSiRecordStorageId);
    std::vector<uint8_t> entries(2 * 2728, 0x5A);
    ASSERT_EQ(1, queue->AppendRecord(3, 1, entries.data()));
    ASSERT_EQ(1, queue->AppendRecord(4, 2, entries.data()));

    auto family =
        Make<lobbystore::IFamilyInfoWriter>(lobbystore::kFamilyInfoWriterId);
    ASSERT_EQ(1, family->WriteFamilyInfo(12, data, sizeof(data)));
    ASSERT_EQ(1, family->WritePositionInfo(data, 8));
  }

  Context ctx() const { return Context{cipher_, false}; }

  // A copy of the known files of the folder, so that a subfolder of copies
  // never copies itself.
  void CopyKnownFiles(const std::string& to) const {
    const DataFolder from(Dir());
    for (const std::string& file : from.ListFiles()) {
      const Kind kind = KindOf(file);
      if (kind == Kind::kOther) continue;
      std::string error;
      ASSERT_TRUE(DataFolder(to).Write(
          file, from.Read(file, ShareOf(kind)).bytes, &error))
          << error;
    }
  }

  std::vector<FileReport> CheckOf(const std::string& dir) const {
    return CheckFolder(DataFolder(dir), ctx());
  }

  HostCipher cipher_;
};

}  // namespace storectl

#endif  // LOBBYSTORE_TESTS_STORECTL_STORECTL_FIXTURE_H_
