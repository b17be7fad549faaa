// Account.cfg: listing, getting, deleting and saving accounts, byte by byte.
#include <gtest/gtest.h>

#include <cstring>

#include "account/account_data_storage.h"
#include "account/account_test_util.h"
#include "platform/platform.h"
#include "platform/testing/test_seam.h"
#include "support/fault_injection.h"
#include "support/other_process.h"

namespace lobbystore::test {
namespace {

class AccountListTest : public AccountTest {
 protected:
  // A fixed clock, so that saved slots carry a known time.
  static constexpr uint32_t kNow = 1700000000u;
  void SetUp() override {
    AccountTest::SetUp();
    platform::seam::FreezeClock(kNow);
  }
  std::vector<uint8_t> Cfg() const { return Bytes(kAccountCfg); }
  void PutCfg(const std::vector<uint8_t>& bytes) { Put(kAccountCfg, bytes); }

  std::vector<uint32_t> ListedUins() {
    AccountList list = {};
    EXPECT_EQ(1, storage()->LoadAccountList(&list));
    std::vector<uint32_t> uins;
    for (int i = 0; i < list.Count; ++i) uins.push_back(list.Records[i].Uin);
    return uins;
  }
};

TEST_F(AccountListTest, ListingWithoutFileCreatesAnEmptyOne) {
  AccountList list = {};
  list.Reserved = 0xBEEF;
  list.Count = 7;
  EXPECT_EQ(1, storage()->LoadAccountList(&list));
  EXPECT_EQ(0, list.Count);
  EXPECT_EQ(0xBEEF, list.Reserved);
  EXPECT_TRUE(FileExists(PathOf(kAccountCfg)));
  EXPECT_TRUE(Cfg().empty());
}

TEST_F(AccountListTest, ListingSkipsEmptySlotsAndFillsRecords) {
  PutCfg(
      Join({SlotBytes(10001, 0xAA, 0, 5, 2), SlotBytes(0, 0, 0, 99, 0),
            SlotBytes(10000, 0, 0, 98, 0), SlotBytes(20000, 0xBB, 1, 7, 0)}));
  PutUserIni(20000, Utf16File(u"[LoginSet]\r\nAccountName=second\r\n"
                              u"AccType=4\r\nIfIncog=9\r\n"));
  AccountList list;
  std::memset(&list, 0x5A, sizeof(list));
  ASSERT_EQ(1, storage()->LoadAccountList(&list));
  ASSERT_EQ(2, list.Count);
  const AccountRecord& first = list.Records[0];  // LastTime 7
  EXPECT_EQ(300, first.Size);
  EXPECT_EQ(20000u, first.Uin);
  EXPECT_EQ(7u, first.LastTime);
  EXPECT_EQ(1, first.SaveDataFlag);
  EXPECT_EQ(0, first.SecondFlag);
  EXPECT_EQ(0xBB, first.SavedData[15]);
  EXPECT_EQ(u"second", std::u16string(first.AccountName));
  EXPECT_EQ(4, first.AccType);
  EXPECT_EQ(1, first.IfIncog);

  const AccountRecord& second = list.Records[1];
  EXPECT_EQ(10001u, second.Uin);
  EXPECT_EQ(2, second.SecondFlag);
  EXPECT_EQ(0, second.SaveDataFlag);
  // Listing copies the saved data whatever the flag says.
  EXPECT_EQ(0xAA, second.SavedData[0]);
  // No settings file: the name is emptied, the other settings stay.
  EXPECT_EQ(u"", std::u16string(second.AccountName));
  EXPECT_EQ(0x5A5A5A5A, second.AccType);
  EXPECT_EQ(0x5A5A5A5A, second.IfIncog);
}

TEST_F(AccountListTest, ListHoldsTheFirstTwentyOfTheFileNewestFirst) {
  std::vector<uint8_t> file;
  for (uint32_t i = 0; i < 25; ++i) {
    // Times rise and fall so that file order and time order differ.
    const uint32_t time = (i * 7) % 25 + 100;
    const auto slot = SlotBytes(20000 + i, 0, 0, time, 0);
    file.insert(file.end(), slot.begin(), slot.end());
  }
  PutCfg(file);
  AccountList list = {};
  ASSERT_EQ(1, storage()->LoadAccountList(&list));
  ASSERT_EQ(20, list.Count);
  for (int i = 0; i < 20; ++i) {
    EXPECT_LT(list.Records[i].Uin, 20020u) << i;
    if (i > 0) {
      EXPECT_GE(list.Records[i - 1].LastTime, list.Records[i].LastTime);
    }
  }
}

TEST_F(AccountListTest, SortExchangesWithEveryLaterPosition) {
  PutCfg(Join({SlotBytes(20001, 0, 0, 5, 0), SlotBytes(20002, 0, 0, 9, 0),
               SlotBytes(20003, 0, 0, 7, 0)}));
  EXPECT_EQ((std::vector<uint32_t>{20002, 20003, 20001}), ListedUins());

  // Equal times: the exchanges, not a stable sort, decide their order.
  PutCfg(Join({SlotBytes(20001, 0, 0, 5, 0), SlotBytes(20002, 0, 0, 9, 0),
               SlotBytes(20003, 0, 0, 5, 0), SlotBytes(20004, 0, 0, 9, 0)}));
  EXPECT_EQ((std::vector<uint32_t>{20002, 20004, 20003, 20001}), ListedUins());
}

TEST_F(AccountListTest, GetAccountFillsFromItsSlot) {
  PutCfg(Join({SlotBytes(500, 0x11, 1, 3, 1), SlotBytes(20000, 0x22, 0, 8, 2),
               SlotBytes(30000, 0x33, 1, 9, 0)}));
  AccountRecord record;
  std::memset(&record, 0x77, sizeof(record));
  ASSERT_EQ(1, storage()->GetAccount(30000, &record));
  EXPECT_EQ(300, record.Size);
  EXPECT_EQ(30000u, record.Uin);
  EXPECT_EQ(9u, record.LastTime);
  EXPECT_EQ(0x33, record.SavedData[0]);

  // A slot whose flag is 0 leaves the record's saved data alone.
  std::memset(&record, 0x77, sizeof(record));
  ASSERT_EQ(1, storage()->GetAccount(20000, &record));
  EXPECT_EQ(2, record.SecondFlag);
  EXPECT_EQ(0x77, record.SavedData[0]);

  // Getting skips no slot, whatever its number.
  ASSERT_EQ(1, storage()->GetAccount(500, &record));
  EXPECT_EQ(500u, record.Uin);
  EXPECT_EQ(0x11, record.SavedData[0]);
}

TEST_F(AccountListTest, GetAccountOfAMissingNumberFillsOnlyTheSettings) {
  PutCfg(SlotBytes(20000, 0, 0, 8, 0));
  PutUserIni(40000, Utf16File(u"[LoginSet]\r\nAccountName=ghost\r\n"));
  AccountRecord record;
  std::memset(&record, 0x77, sizeof(record));
  ASSERT_EQ(1, storage()->GetAccount(40000, &record));
  EXPECT_EQ(0x7777, record.Size);
  EXPECT_EQ(0x77777777u, record.Uin);
  EXPECT_EQ(0x77777777u, record.LastTime);
  EXPECT_EQ(u"ghost", std::u16string(record.AccountName));
}

TEST_F(AccountListTest, GetAccountZeroFailsButReadsFolderZero) {
  PutUserIni(0, Utf16File(u"[LoginSet]\r\nAccountName=zero\r\n"));
  AccountRecord record = Record(1, u"before");
  EXPECT_EQ(0, storage()->GetAccount(0, &record));
  EXPECT_EQ(u"zero", std::u16string(record.AccountName));
  EXPECT_EQ(1u, record.Uin);
}

TEST_F(AccountListTest, DeleteZeroesTheSlotInPlace) {
  const auto first = SlotBytes(20001, 0x11, 1, 3, 1);
  const auto third = SlotBytes(20003, 0x33, 1, 9, 0);
  PutCfg(Join({first, SlotBytes(20002, 0x22, 1, 8, 2), third}));
  PutUserIni(20002, Utf16File(u"[LoginSet]\r\nAccountName=b\r\n"));
  EXPECT_EQ(1, storage()->DeleteAccount(20002));
  EXPECT_EQ(Hex(Join({first, std::vector<uint8_t>(26, 0), third})), Hex(Cfg()));
  EXPECT_FALSE(FileExists(PathOf(u"Config\\Users\\20002")));
  EXPECT_EQ(0, storage()->DeleteAccount(20002));
  // Numbers of 10000 or less name no account, not even the zeroed slots.
  EXPECT_EQ(0, storage()->DeleteAccount(0));
  EXPECT_EQ(78u, Cfg().size());
}

TEST_F(AccountListTest, DeletingTheLastAccountClearsTheLastNumber) {
  PutCfg(Join({SlotBytes(20001, 0, 0, 3, 0), SlotBytes(20002, 0, 0, 4, 0)}));
  Put(kInfoIni, Utf16File(u"[Public]\r\nLastLumoUin=20002\r\n"));
  EXPECT_EQ(1, storage()->DeleteAccount(20001));
  EXPECT_EQ(Hex(Utf16File(u"[Public]\r\nLastLumoUin=20002\r\n")),
            Hex(Bytes(kInfoIni)));
  EXPECT_EQ(1, storage()->DeleteAccount(20002));
  EXPECT_EQ(Hex(Utf16File(u"[Public]\r\nLastLumoUin=0\r\n")),
            Hex(Bytes(kInfoIni)));

  // The last account now reads as account 0: a failure, with the name of
  // folder 0, which is empty.
  AccountRecord record = Record(5, u"stale");
  EXPECT_EQ(0, storage()->GetLastAccount(&record));
  EXPECT_EQ(u"", std::u16string(record.AccountName));
}

TEST_F(AccountListTest, SavingAKnownAccountRewritesItsSlotInPlace) {
  const auto keeps = SlotBytes(20001, 0x11, 1, 3, 1);
  PutCfg(Join({keeps, SlotBytes(20002, 0x22, 0, 4, 0),
               SlotBytes(20003, 0x33, 0, 5, 2)}));
  AccountRecord record = Record(20003, u"third");
  record.SaveDataFlag = 0x101;  // only the low byte is stored
  std::memset(record.SavedData, 0x44, 16);
  record.SecondFlag = 2;
  ASSERT_EQ(1, storage()->SaveAccount(&record));
  // The other slot without its flag loses its saved data; the length stays.
  EXPECT_EQ(Hex(Join({keeps, SlotBytes(20002, 0, 0, 4, 0),
                      SlotBytes(20003, 0x44, 1, kNow, 2)})),
            Hex(Cfg()));
}

// A long list is read a block of slots at a time: slots on both sides of a
// block's edge, and a piece after the last block, are found and changed in
// place like any other.
TEST_F(AccountListTest, SlotsPastTheFirstBlocksAreFoundAndChangedInPlace) {
  std::vector<std::vector<uint8_t>> slots;
  for (uint32_t i = 0; i < 130; ++i) {
    slots.push_back(SlotBytes(20000 + i, static_cast<uint8_t>(i), 1, i, 0));
  }
  slots.push_back({0x10, 0x27});  // a piece: account 10000, no account
  PutCfg(Join(slots));

  AccountRecord record;
  std::memset(&record, 0x77, sizeof(record));
  ASSERT_EQ(1, storage()->GetAccount(20128, &record));
  EXPECT_EQ(128u, record.LastTime);
  EXPECT_EQ(128, record.SavedData[0]);

  EXPECT_EQ(1, storage()->DeleteAccount(20064));
  slots[64] = std::vector<uint8_t>(26, 0);
  AccountRecord saved = Record(20063, u"edge");
  saved.SaveDataFlag = 1;
  std::memset(saved.SavedData, 0x44, 16);
  ASSERT_EQ(1, storage()->SaveAccount(&saved));
  slots[63] = SlotBytes(20063, 0x44, 1, kNow, 0);
  slots.back() = std::vector<uint8_t>{0x10, 0x27};
  slots.back().resize(26, 0);  // the update scan pads the piece
  EXPECT_EQ(Hex(Join(slots)), Hex(Cfg()));
}

TEST_F(AccountListTest, SavingANewAccountAppendsAtTheEnd) {
  PutCfg(Join({SlotBytes(20001, 0x11, 1, 3, 1), SlotBytes(0, 0, 0, 0, 0)}));
  AccountRecord record = Record(20005, u"new");
  std::memset(record.SavedData, 0x55, 16);
  record.SecondFlag = 2;  // a new slot stores it as a flag
  ASSERT_EQ(1, storage()->SaveAccount(&record));
  EXPECT_EQ(Hex(Join({SlotBytes(20001, 0x11, 1, 3, 1), SlotBytes(0, 0, 0, 0, 0),
                      SlotBytes(20005, 0x55, 0, kNow, 1)})),
            Hex(Cfg()));
  // Saving it again updates the slot and stores the field as it is.
  ASSERT_EQ(1, storage()->SaveAccount(&record));
  const auto file = Cfg();
  ASSERT_EQ(78u, file.size());
  EXPECT_EQ(Hex(SlotBytes(20005, 0x55, 0, kNow, 2)),
            Hex(std::vector<uint8_t>(file.begin() + 52, file.end())));

  AccountRecord last = {};
  ASSERT_EQ(1, storage()->GetLastAccount(&last));
  EXPECT_EQ(20005u, last.Uin);
  EXPECT_EQ(u"new", std::u16string(last.AccountName));
}

TEST_F(AccountListTest, TheEleventhAccountEvictsTheOldest) {
  std::vector<uint8_t> file;
  const uint32_t times[10] = {50, 40, 0xFFFFFFFFu, 30, 60, 30, 70, 80, 90, 100};
  for (uint32_t i = 0; i < 10; ++i) {
    const auto slot = SlotBytes(20000 + i, 0, 1, times[i], 0);
    file.insert(file.end(), slot.begin(), slot.end());
    PutUserIni(20000 + i, Utf16File(u"[LoginSet]\r\nAccountName=x\r\n"));
  }
  PutCfg(file);
  Put(kInfoIni, Utf16File(u"[Public]\r\nLastLumoUin=20003\r\n"));
  AccountRecord record = Record(30000, u"newcomer");
  ASSERT_EQ(1, storage()->SaveAccount(&record));
  // Of the two oldest (time 30) the first in list order goes, with its
  // folder; the new slot lands at the end.
  const auto after = Cfg();
  ASSERT_EQ(11u * 26, after.size());
  EXPECT_EQ(0u, SlotUin(after, 3));
  EXPECT_EQ(20005u, SlotUin(after, 5));
  EXPECT_EQ(30000u, SlotUin(after, 10));
  EXPECT_EQ(kNow, SlotTime(after, 10));
  EXPECT_FALSE(FileExists(PathOf(u"Config\\Users\\20003")));
  EXPECT_TRUE(FileExists(PathOf(u"Config\\Users\\20005")));
  EXPECT_EQ(10u, ListedUins().size());

  // Ten listed again: the next newcomer takes the other time-30 account,
  // and the account stamped 0xFFFFFFFF is never taken.
  AccountRecord another = Record(30001);
  ASSERT_EQ(1, storage()->SaveAccount(&another));
  EXPECT_EQ(0u, SlotUin(Cfg(), 5));
  EXPECT_EQ(20002u, SlotUin(Cfg(), 2));
}

TEST_F(AccountListTest, NineAccountsEvictNothing) {
  std::vector<uint8_t> file;
  for (uint32_t i = 0; i < 9; ++i) {
    const auto slot = SlotBytes(20000 + i, 0, 1, 10 + i, 0);
    file.insert(file.end(), slot.begin(), slot.end());
  }
  PutCfg(file);
  AccountRecord record = Record(30000);
  ASSERT_EQ(1, storage()->SaveAccount(&record));
  EXPECT_EQ(10u, ListedUins().size());
}

TEST_F(AccountListTest, NullPointersTouchNoFile) {
  EXPECT_EQ(0, storage()->LoadAccountList(nullptr));
  EXPECT_EQ(0, storage()->GetAccount(20000, nullptr));
  EXPECT_EQ(0, storage()->GetLastAccount(nullptr));
  EXPECT_EQ(0, storage()->SaveAccount(nullptr));
  EXPECT_EQ(0, storage()->ReadProxySettings(nullptr));
  EXPECT_EQ(0, storage()->WriteProxySettings(nullptr));
  EXPECT_FALSE(FileExists(PathOf(kAccountCfg)));
  EXPECT_FALSE(FileExists(PathOf(kInfoIni)));
}

TEST_F(AccountListTest, WithoutLastNumberGetLastAccountFails) {
  AccountRecord record = Record(7, u"untouched");
  EXPECT_EQ(0, storage()->GetLastAccount(&record));
  EXPECT_EQ(7u, record.Uin);
  EXPECT_EQ(u"untouched", std::u16string(record.AccountName));
}

// Another process holds Account.cfg without sharing. What the list holds
// is unknown, so reads fail rather than show an empty list or a record
// without its slot; a save fails too but still stores the settings and the
// last account.
TEST_F(AccountListTest, ALockedListFailsItsReadsAndKeepsTheAccounts) {
  const auto original = SlotBytes(20001, 0x11, 1, 3, 1);
  PutCfg(original);
  PutUserIni(20001, Utf16File(u"[LoginSet]\r\nAccountName=held\r\n"));
  Put(kInfoIni, Utf16File(u"[Public]\r\nLastLumoUin=20001\r\n"));
  {
    OtherProcessHold hold(PathOf(kAccountCfg));
    ASSERT_TRUE(hold.ok());

    AccountList list = {};
    list.Count = 3;
    EXPECT_EQ(0, storage()->LoadAccountList(&list));
    EXPECT_EQ(0, list.Count);

    AccountRecord record = Record(1, u"mine");
    EXPECT_EQ(0, storage()->GetAccount(20001, &record));
    EXPECT_EQ(0, storage()->GetLastAccount(&record));
    EXPECT_EQ(1u, record.Uin);  // left as it was
    EXPECT_EQ(u"mine", std::u16string(record.AccountName));

    AccountRecord saved = Record(20009, u"later");
    EXPECT_EQ(0, storage()->SaveAccount(&saved));
    // The save still stores the settings and the last account.
    EXPECT_TRUE(FileExists(PathOf(UserIni(20009))));
    EXPECT_EQ(Hex(Utf16File(u"[Public]\r\nLastLumoUin=20009\r\n")),
              Hex(Bytes(kInfoIni)));

    // A list that cannot be opened may hold the account: its folder and
    // the last account stay.
    Put(kInfoIni, Utf16File(u"[Public]\r\nLastLumoUin=20001\r\n"));
    EXPECT_EQ(0, storage()->DeleteAccount(20001));
    EXPECT_TRUE(FileExists(PathOf(u"Config\\Users\\20001")));
    EXPECT_EQ(Hex(Utf16File(u"[Public]\r\nLastLumoUin=20001\r\n")),
              Hex(Bytes(kInfoIni)));
  }
  EXPECT_EQ(Hex(original), Hex(Cfg()));
}

// A settings file that exists but is no file to open (a folder of its
// name) fails every read that needs it, and leaves the caller's record as
// it was; a missing one still reads as empty.
TEST_F(AccountListTest, ASettingsFileThatCannotBeOpenedFailsTheReads) {
  PutCfg(SlotBytes(20001, 0x11, 1, 3, 1));
  MakeFolders(UserIni(20001));
  MakeFolders(kInfoIni);

  AccountList list = {};
  EXPECT_EQ(0, storage()->LoadAccountList(&list));
  EXPECT_EQ(0, list.Count);
  AccountRecord record = Record(7, u"mine");
  EXPECT_EQ(0, storage()->GetAccount(20001, &record));
  EXPECT_EQ(0, storage()->GetLastAccount(&record));
  EXPECT_EQ(7u, record.Uin);
  EXPECT_EQ(u"mine", std::u16string(record.AccountName));
  ProxySettings proxy = {};
  proxy.ProxyPort = 99;
  EXPECT_EQ(0, storage()->ReadProxySettings(&proxy));
  EXPECT_EQ(0, proxy.Size);
  EXPECT_EQ(99, proxy.ProxyPort);

  PutCfg(SlotBytes(20002, 0x11, 1, 3, 1));
  EXPECT_EQ(1, storage()->GetAccount(20002, &record));
  EXPECT_EQ(20002u, record.Uin);
  EXPECT_EQ(u"", std::u16string(record.AccountName));
}

// Another process holds the settings files as a writer does for its change.
// Writes replace a settings file whole, so on POSIX a reader takes no share
// lock and reads what is stored; on Windows the system's read is refused,
// and so is the operation. Never is the held file read as an empty one.
TEST_F(AccountListTest, ASettingsFileHeldByAWriterIsReadOrRefused) {
#if defined(_WIN32)
  constexpr bool kReadersGetThrough = false;
#else
  constexpr bool kReadersGetThrough = true;
#endif
  PutCfg(SlotBytes(20001, 0x11, 1, 3, 1));
  PutUserIni(20001, Utf16File(u"[LoginSet]\r\nAccountName=named\r\n"));
  Put(kInfoIni, Utf16File(u"[ProxySet]\r\nProxyPort=8080\r\n"
                          u"[Public]\r\nLastLumoUin=20001\r\n"));
  OtherProcessHold hold({{PathOf(UserIni(20001))}, {PathOf(kInfoIni)}});
  ASSERT_TRUE(hold.ok());

  AccountList list = {};
  EXPECT_EQ(kReadersGetThrough ? 1 : 0, storage()->LoadAccountList(&list));
  ASSERT_EQ(kReadersGetThrough ? 1 : 0, list.Count);
  if (kReadersGetThrough) {
    EXPECT_EQ(u"named", std::u16string(list.Records[0].AccountName));
  }
  for (const bool last : {false, true}) {
    SCOPED_TRACE(last ? "GetLastAccount" : "GetAccount");
    AccountRecord record = Record(7, u"mine");
    EXPECT_EQ(kReadersGetThrough ? 1 : 0,
              last ? storage()->GetLastAccount(&record)
                   : storage()->GetAccount(20001, &record));
    EXPECT_EQ(kReadersGetThrough ? u"named" : u"mine",
              std::u16string(record.AccountName));
  }
  ProxySettings proxy = {};
  EXPECT_EQ(kReadersGetThrough ? 1 : 0, storage()->ReadProxySettings(&proxy));
  EXPECT_EQ(kReadersGetThrough ? 8080 : 0, proxy.ProxyPort);
}

// A save whose login settings or last account did not reach their file
// reports 0, although its slot and the other file are stored.
TEST_F(AccountListTest, ASaveThatLosesASettingsWriteFails) {
  for (const bool infoHeld : {false, true}) {
    SCOPED_TRACE(infoHeld ? "Info.ini held" : "Config.ini held");
    const std::vector<uint8_t> userIni =
        Utf16File(u"[LoginSet]\r\nAccountName=old\r\n");
    const std::vector<uint8_t> info =
        Utf16File(u"[Public]\r\nLastLumoUin=1\r\n");
    PutUserIni(20001, userIni);
    Put(kInfoIni, info);
    const std::u16string held = infoHeld ? kInfoIni : UserIni(20001);
    {
      OtherProcessHold hold(PathOf(held));
      ASSERT_TRUE(hold.ok());
      AccountRecord record = Record(20001, u"new");
      EXPECT_EQ(0, storage()->SaveAccount(&record));
    }
    EXPECT_EQ(Hex(infoHeld ? info : userIni), Hex(Bytes(held)));
    EXPECT_EQ(std::vector<uint32_t>{20001}, ListedUins());
    AccountRecord back = Record(0);
    ASSERT_EQ(1, storage()->GetAccount(20001, &back));
    EXPECT_EQ(infoHeld ? u"new" : u"old", std::u16string(back.AccountName));
    EXPECT_EQ(
        Hex(infoHeld ? info : Utf16File(u"[Public]\r\nLastLumoUin=20001\r\n")),
        Hex(Bytes(kInfoIni)));
  }
}

// A reader in another process holds a file of the user folder, so the
// folder cannot go: the delete reports 0. Its retry finds no slot, so it
// reports 0 again, but it removes the folder.
TEST_F(AccountListTest, ADeleteThatLeavesTheFolderFailsAndItsRetryEndsIt) {
  PutCfg(SlotBytes(20001, 0x11, 1, 3, 1));
  PutUserIni(20001, Utf16File(u"[LoginSet]\r\nAccountName=gone\r\n"));
  Put(kInfoIni, Utf16File(u"[Public]\r\nLastLumoUin=20001\r\n"));
  {
    OtherProcessHold hold({{PathOf(UserIni(20001)), HeldFile::As::kFile,
                            platform::Access::kRead, platform::Share::kRead}});
    ASSERT_TRUE(hold.ok());
    EXPECT_EQ(0, storage()->DeleteAccount(20001));
    EXPECT_TRUE(FileExists(PathOf(UserIni(20001))));
  }
  EXPECT_EQ(Hex(std::vector<uint8_t>(26, 0)), Hex(Cfg()));
  EXPECT_EQ(Hex(Utf16File(u"[Public]\r\nLastLumoUin=0\r\n")),
            Hex(Bytes(kInfoIni)));
  EXPECT_EQ(0, storage()->DeleteAccount(20001));
  EXPECT_FALSE(FileExists(PathOf(u"Config\\Users\\20001")));
}

// A file whose length is no multiple of 26: the short last piece reads as a
// slot padded with zeros, and both rewriting scans keep every write at or
// after its start.
struct DamagedCase {
  const char* name;
  size_t pieceLength;
};

class DamagedListTest : public AccountListTest,
                        public ::testing::WithParamInterface<DamagedCase> {
 protected:
  std::vector<uint8_t> Head() const {
    return Join(
        {SlotBytes(20001, 0x11, 1, 3, 1), SlotBytes(20002, 0x22, 1, 4, 2)});
  }
  std::vector<uint8_t> Piece(uint32_t uin) const {
    auto piece = SlotBytes(uin, 0x66, 0, 5, 1);
    piece.resize(GetParam().pieceLength);
    return piece;
  }
  // The piece as a whole slot: its bytes, then zeros.
  std::vector<uint8_t> Padded(uint32_t uin) const {
    auto padded = Piece(uin);
    padded.resize(26, 0);
    return padded;
  }
};

TEST_P(DamagedListTest, ListingReadsThePieceAsAPaddedSlot) {
  PutCfg(Join({Head(), Piece(30000)}));
  AccountList list = {};
  ASSERT_EQ(1, storage()->LoadAccountList(&list));
  ASSERT_EQ(3, list.Count);
  const std::vector<uint8_t> padded = Padded(30000);
  uint32_t time = 0;
  std::memcpy(&time, padded.data() + 21, 4);
  EXPECT_EQ(30000u, list.Records[time > 4 ? 0 : 2].Uin);
}

TEST_P(DamagedListTest, DeleteWritesOnlyFromThePieceOn) {
  PutCfg(Join({Head(), Piece(30000)}));
  EXPECT_EQ(1, storage()->DeleteAccount(30000));
  EXPECT_EQ(Hex(Join({Head(), std::vector<uint8_t>(26, 0)})), Hex(Cfg()));
}

TEST_P(DamagedListTest, UpdateRewritesThePieceAtItsStart) {
  PutCfg(Join({Head(), Piece(30000)}));
  AccountRecord record = Record(30000);
  std::memset(record.SavedData, 0x77, 16);
  record.SaveDataFlag = 1;
  ASSERT_EQ(1, storage()->SaveAccount(&record));
  EXPECT_EQ(Hex(Join({Head(), SlotBytes(30000, 0x77, 1, kNow, 0)})),
            Hex(Cfg()));
}

TEST_P(DamagedListTest, ANewAccountLandsOnASlotBoundary) {
  PutCfg(Join({Head(), Piece(30000)}));
  AccountRecord record = Record(40000);
  ASSERT_EQ(1, storage()->SaveAccount(&record));
  auto piece = Padded(30000);
  std::memset(piece.data() + 4, 0, 16);  // its flag is 0: saved data cleared
  EXPECT_EQ(Hex(Join({Head(), piece, SlotBytes(40000, 0, 0, kNow, 0)})),
            Hex(Cfg()));
  EXPECT_EQ(4u, ListedUins().size());
}

INSTANTIATE_TEST_SUITE_P(Pieces, DamagedListTest,
                         ::testing::Values(DamagedCase{"Uin only", 4},
                                           DamagedCase{"Half", 13},
                                           DamagedCase{"All but one byte", 25}),
                         [](const ::testing::TestParamInfo<DamagedCase>& info) {
                           std::string name = info.param.name;
                           for (char& c : name) {
                             if (c == ' ') c = '_';
                           }
                           return name;
                         });

// A read of the list that fails, or comes back short of a slot's edge while
// the file goes on, proves nothing about the slots after it: no operation
// may take it for the end of the list. The list stays byte for byte, and a
// delete keeps the user folder and the last account too.
TEST_F(AccountListTest, AListReadThatFailsOrComesShortChangesNothing) {
  enum class Op { kDelete, kSaveListed, kSaveNew };
  struct Case {
    const char* name;
    uint32_t slots;
    Op op;
    uint32_t uin;
    int failedRead;    // the list's block read that fails, from 1
    uint32_t shortBy;  // or, when not 0, the first comes this many short
  };
  const Case cases[] = {
      {"delete, first read fails", 3, Op::kDelete, 20001, 1, 0},
      {"delete, second block fails", 70, Op::kDelete, 20066, 2, 0},
      {"save of a listed account", 3, Op::kSaveListed, 20001, 1, 0},
      {"save of a new account, full list", 10, Op::kSaveNew, 30000, 1, 0},
      {"save past the first block, short read", 70, Op::kSaveListed, 20068, 0,
       13},
      {"delete past the first block, short read", 70, Op::kDelete, 20068, 0,
       13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<uint8_t>> slots;
    for (uint32_t i = 0; i < c.slots; ++i) {
      slots.push_back(SlotBytes(20000 + i, static_cast<uint8_t>(i), 1, i, 0));
    }
    const std::vector<uint8_t> list = Join(slots);
    PutCfg(list);
    const std::vector<uint8_t> info = Utf16File(
        u"[Public]\r\nLastLumoUin=" + ToU16(std::to_string(c.uin)) + u"\r\n");
    Put(kInfoIni, info);
    PutUserIni(c.uin, Utf16File(u"[LoginSet]\r\nAccountName=kept\r\n"));
    if (c.shortBy != 0) {
      platform::seam::Fault shorten;
      shorten.calls = platform::seam::OfClass(platform::seam::kReadsData,
                                              platform::seam::Group::kFiles);
      shorten.action = platform::seam::Action::kShorten;
      shorten.keepNumerator = 1;
      shorten.keepDenominator = 1;
      shorten.dropBytes = c.shortBy;
      platform::seam::Arm(shorten);
    } else {
      FailReads(c.failedRead);
    }
    AccountRecord record = Record(c.uin);
    record.SaveDataFlag = 1;
    const int32_t result = c.op == Op::kDelete
                               ? storage()->DeleteAccount(c.uin)
                               : storage()->SaveAccount(&record);
    platform::seam::Restore();
    platform::seam::FreezeClock(kNow);
    EXPECT_EQ(0, result);
    EXPECT_EQ(Hex(list), Hex(Cfg()));
    if (c.op == Op::kDelete) {
      EXPECT_TRUE(FileExists(PathOf(UserIni(c.uin))));
      EXPECT_EQ(Hex(info), Hex(Bytes(kInfoIni)));
    }
  }
}

TEST_F(AccountListTest, AnAppendAfterAFailedPaddingRepairStillAligns) {
  // The update scan cannot write: the append pads the piece itself.
  PutCfg(Join({SlotBytes(20001, 0x11, 1, 3, 1), {0x10, 0x27}}));
  FailWrites(1);  // the padding of the piece; the whole slot stays as it is
  AccountRecord record = Record(40000);
  EXPECT_EQ(1, storage()->SaveAccount(&record));
  platform::seam::Restore();
  platform::seam::FreezeClock(kNow);
  const auto file = Cfg();
  ASSERT_EQ(78u, file.size());
  EXPECT_EQ(40000u, SlotUin(file, 2));
}

TEST_F(AccountListTest, WriteFailuresAreReported) {
  PutCfg(Join({SlotBytes(20001, 0x11, 1, 3, 1)}));
  FailWrites(1, kUntilRestored);
  // A delete whose zeros never reached the disk did not delete.
  EXPECT_EQ(0, storage()->DeleteAccount(20001));
  // Neither an update nor an append that wrote nothing saved anything.
  AccountRecord known = Record(20001);
  EXPECT_EQ(0, storage()->SaveAccount(&known));
  AccountRecord fresh = Record(20002);
  EXPECT_EQ(0, storage()->SaveAccount(&fresh));
  platform::seam::Restore();
  platform::seam::FreezeClock(kNow);
  EXPECT_EQ(Hex(SlotBytes(20001, 0x11, 1, 3, 1)), Hex(Cfg()));
}

TEST_F(AccountListTest, AShortAppendIsNoSave) {
  // Half of every write reaches the disk, reported as a failure and, on
  // a second try, as a success with the short count.
  FailWrites(1, kUntilRestored, Lands::kHalf);
  AccountRecord record = Record(20001);
  EXPECT_EQ(0, storage()->SaveAccount(&record));
  HalveWrites(1, kUntilRestored);
  AccountRecord other = Record(20002);
  EXPECT_EQ(0, storage()->SaveAccount(&other));
}

}  // namespace
}  // namespace lobbystore::test
