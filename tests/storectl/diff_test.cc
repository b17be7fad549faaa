// diff of folders the library wrote: a folder against itself, against a
// copy changed by each of the library's operations, and with a damaged side.
#include "folder_diff.h"
#include "storectl_fixture.h"

namespace storectl {
namespace {

using lobbystore::test::ReadFileBytes;
using lobbystore::test::WriteFileBytes;

std::unique_ptr<lobbystore::BuddyList> OneRelation(uint32_t owner,
                                                   const char16_t* text) {
  auto list = std::make_unique<lobbystore::BuddyList>();
  list->OwnerUin = owner;
  list->RelationCount = 1;
  list->Relations[0].BuddyUin = 20001;
  std::memcpy(list->Relations[0].ShortText, text,
              2 * std::char_traits<char16_t>::length(text));
  return list;
}

auto Buddies() {
  return Make<lobbystore::IBuddyServerDataStorage>(
      lobbystore::kBuddyServerDataStorageId);
}
auto Blocks() {
  return Make<lobbystore::IDirServerBlockDataStorage>(
      lobbystore::kDirServerBlockDataStorageId);
}
auto Accounts() {
  return Make<lobbystore::IAccountDataStorage>(
      lobbystore::kAccountDataStorageId);
}

struct Operation {
  const char* name;
  bool (*apply)();
  const char* diff;  // the text of the diff, exactly
};

const Operation kOperations[] = {
    {"a new user's list",
     [] {
       return Buddies()->SaveBuddyList(10003, OneRelation(10003, u"x").get(),
                                       0) == 1;
     },

     "config/Dynamic/Buddies.dat (buddies): changed\n"
     "  user 10003: added\n"},
    {"a relation's text",
     [] {
       return Buddies()->SaveBuddyList(10001, OneRelation(10001, u"pal").get(),
                                       0) == 1;
     },

     "config/Dynamic/Buddies.dat (buddies): changed\n"
     "  user 10001, relation with 20001: changed: short_text \"friend\" -> "
     "\"pal\"\n"},
    {"a buddy removed",
     [] { return Buddies()->RemoveBuddy(10002, 20001) == 1; },
     "config/Dynamic/Buddies.dat (buddies): changed\n"
     "  user 10002: changed: relation_count 1 -> 0\n"
     "  user 10002, relation with 20001: removed\n"},
    {"a new block",
     [] {
       uint8_t data[4] = {5, 6, 7, 8};
       lobbystore::DirTreeBlock block = {};
       block.Id = 8;
       block.Length = sizeof(data);
       block.Data = data;
       return Blocks()->SaveDirBlock(&block) == 1;
     },

     "config/Dynamic/DirBlock/8.dat (dir-block): only in the second folder\n"},
    {"a block's data",
     [] {
       uint8_t data[4] = {5, 6, 7, 8};
       lobbystore::DirTreeBlock block = {};
       block.Id = 7;
       block.Length = sizeof(data);
       block.Data = data;
       return Blocks()->SaveDirBlock(&block) == 1;
     },

     "config/Dynamic/DirBlock/7.dat (dir-block): changed\n"
     "  content: changed: length 40 -> 4, data "
     "\"0102030000000000000000000000000... (82 characters) -> "
     "\"05060708\"\n"},
    {"the game info",
     [] {
       const uint8_t hash[16] = {1};
       const uint8_t data[2] = {4, 4};
       return Blocks()->SaveGameInfo(hash, 16, data, 2) == 1;
     },

     "config/Dynamic/GameInfo.dat (info): changed\n"
     "  content: changed: hash \"09090000000000000000000000000000\" -> "
     "\"01000000000000000000000000000000\", length 10 -> 2, data "
     "\"01020300000000000000\" -> \"0404\"\n"},
    {"an account deleted", [] { return Accounts()->DeleteAccount(10001) == 1; },

     "config/Dynamic/Account.cfg (accounts): changed\n"
     "  account 10001: removed\n"
     "  empty slot: added\n"
     "config/Dynamic/Info.ini (proxy-settings): changed\n"
     "  [Public] LastLumoUin: changed: value \"10001\" -> \"0\"\n"
     "config/Users/10001/Config.ini (login-settings): only in the first "
     "folder\n"},
    {"the proxy",
     [] {
       lobbystore::ProxySettings proxy = {};
       proxy.IfUseProxy = 1;
       proxy.ProxyPort = 8080;
       std::memcpy(proxy.ProxyIP, u"proxy.example", 26);
       std::memcpy(proxy.ProxyUserPwd, u"hunter2", 14);
       return Accounts()->WriteProxySettings(&proxy) == 1;
     },

     "config/Dynamic/Info.ini (proxy-settings): changed\n"
     "  [ProxySet] IfUseProxy: changed: value \"0\" -> \"1\"\n"
     "  [ProxySet] ProxyIP: changed: value \"\" -> \"proxy.example\"\n"
     "  [ProxySet] ProxyPort: changed: value \"0\" -> \"8080\"\n"},
    {"a record appended",
     [] {
       std::vector<uint8_t> entries(2728, 0x33);
       return Make<lobbystore::ISiRecordStorage>(lobbystore::kSiRecordStorageId)
                  ->AppendRecord(5, 1, entries.data()) == 1;
     },

     "config/Dynamic/SIStorg.dat (record-queue): changed\n"
     "  record 2: added\n"},
    {"a family's file",
     [] {
       const uint8_t data[3] = {1, 2, 3};
       return Make<lobbystore::IFamilyInfoWriter>(
                  lobbystore::kFamilyInfoWriterId)
                  ->WriteFamilyInfo(13, data, sizeof(data)) == 1;
     },

     "config/Dynamic/FamilyInfo/13.data (family-info): only in the second "
     "folder\n"},
};

TEST_F(StorectlTest, DiffOfAFolderWithItselfIsEmpty) {
  WriteWithLibrary();
  const Json entries = DiffFolders(DataFolder(Dir()), DataFolder(Dir()), ctx());
  EXPECT_EQ(Json::array(), entries);
  EXPECT_FALSE(Differ(entries));
}

TEST_F(StorectlTest, DiffShowsExactlyTheChangeOfEachOperation) {
  WriteWithLibrary();
  for (const Operation& op : kOperations) {
    SCOPED_TRACE(op.name);
    const std::string before = Sub(op.name) + " before";
    const std::string after = Sub(op.name) + " after";
    CopyKnownFiles(before);
    ASSERT_TRUE(op.apply());
    CopyKnownFiles(after);
    const Json entries =
        DiffFolders(DataFolder(before), DataFolder(after), ctx());
    EXPECT_TRUE(Differ(entries));
    EXPECT_EQ(op.diff, DiffText(entries));
  }
}

TEST_F(StorectlTest, DiffReportsADamagedSide) {
  WriteWithLibrary();
  CopyKnownFiles(Sub("first"));
  CopyKnownFiles(Sub("second"));
  const std::u16string torn =
      lobbystore::test::ToU16(Sub("second")) + u"/config/Dynamic/Buddies.dat";
  Bytes bytes = ReadFileBytes(torn);
  bytes.resize(bytes.size() + 100, 1);
  ASSERT_TRUE(WriteFileBytes(torn, bytes));

  const Json entries =
      DiffFolders(DataFolder(Sub("first")), DataFolder(Sub("second")), ctx());
  EXPECT_TRUE(Differ(entries));
  EXPECT_EQ(
      "config/Dynamic/Buddies.dat (buddies): damaged\n"
      "  second at 241614: torn section: 100 of 120807 bytes\n",
      DiffText(entries));
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ(Json::array(), entries[0]["first"]);
  EXPECT_FALSE(entries[0]["same_bytes"].get<bool>());

  // The same damage on both sides is reported, and is no difference.
  ASSERT_TRUE(WriteFileBytes(
      lobbystore::test::ToU16(Sub("first")) + u"/config/Dynamic/Buddies.dat",
      bytes));
  const Json same =
      DiffFolders(DataFolder(Sub("first")), DataFolder(Sub("second")), ctx());
  EXPECT_FALSE(Differ(same));
  ASSERT_EQ(1u, same.size());
  EXPECT_TRUE(same[0]["same_bytes"].get<bool>());
  EXPECT_EQ(same[0]["first"], same[0]["second"]);
}

}  // namespace
}  // namespace storectl
