// Per-user folders and Config.ini: the bytes a save writes, reading them
// back, the settings-file routines, and removing a user folder.
#include "account/login_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "account/account_test_util.h"
#include "frame/paths.h"
#include "platform/platform.h"
#include "support/other_process.h"

namespace lobbystore::test {
namespace {

using account::DeleteFolderTree;
using account::EnsureUnicodeSettingsFile;
using account::ReadSettingsInt;
using account::ReadSettingsText;
using account::WriteSettingsInt;
using account::WriteSettingsText;

// Checks what account saves, loads and deletes leave on disk, by calling the storage object and
// the settings-file routines underneath it. File contents are compared as hex of the raw bytes, so
// byte order mark, line ends, key order and encoding all count. The fixture's SetUp has to run
// first, since it makes Config\Dynamic and the storage; user folders come from a save or from the
// test itself. Later tests build a folder tree for one account and check that deletion takes it
// all and nothing outside it.
class LoginSettingsTest : public AccountTest {};

// The bytes below are what the Windows build writes (checked under Wine);
// the POSIX settings engine must write the same.
TEST_F(LoginSettingsTest, FirstSaveWritesAUnicodeConfigIni) {
  AccountRecord record = Record(10001, u"abc");
  // IfIncog is stored as a flag, so 7 is written as 1, while AccType keeps its value and sign and
  // is written as -3.
  record.IfIncog = 7;
  record.AccType = -3;
  ASSERT_EQ(1, storage()->SaveAccount(&record));
  EXPECT_EQ(Hex(Utf16File(u"[LoginSet]\r\nIfIncog=1\r\nAccountName=abc\r\n"
                          u"AccType=-3\r\n")),
            Hex(Bytes(UserIni(10001))));
  // A save also records the account as the last one used, in Info.ini beside the user's own file.
  EXPECT_EQ(Hex(Utf16File(u"[Public]\r\nLastLumoUin=10001\r\n")),
            Hex(Bytes(kInfoIni)));

  // A second save replaces the values where they stand.
  record.IfIncog = 0;
  record.AccType = 12;
  const std::u16string name = u"\u5f20\u4e09 Zh\u00e4ng";
  std::copy(name.begin(), name.end() + 1, record.AccountName);
  ASSERT_EQ(1, storage()->SaveAccount(&record));
  EXPECT_EQ(Hex(Utf16File(u"[LoginSet]\r\nIfIncog=0\r\nAccountName=" + name +
                          u"\r\nAccType=12\r\n")),
            Hex(Bytes(UserIni(10001))));

  AccountRecord back = Record(10001);
  // Starts from a value that is neither stored nor a flag, so the 0 expected below can only have
  // come from the file.
  back.IfIncog = 5;
  ASSERT_EQ(1, storage()->GetAccount(10001, &back));
  EXPECT_EQ(name, std::u16string(back.AccountName));
  EXPECT_EQ(0, back.IfIncog);
  EXPECT_EQ(12, back.AccType);
}

TEST_F(LoginSettingsTest, AnEightBitFileIsUpdatedInPlace) {
  PutUserIni(10002, AnsiFile("; written by an older client\r\n\r\n"
                             "[LoginSet]\r\n  AccountName = old name \r\n"
                             "\r\nIfIncog=0\r\n[Other]\r\nx=1\r\n"));
  // The file has AccountName before IfIncog, the reverse of a first save, and keeps that order.
  // AccType is new and lands at the end of [LoginSet], before [Other]. The accented letter must
  // come out as the single byte E9, not as UTF-16.
  AccountRecord record = Record(10002, u"caf\u00e9");
  record.IfIncog = 1;
  record.AccType = 5;
  ASSERT_EQ(1, storage()->SaveAccount(&record));
  // Still 8-bit: blank lines and the blanks around names and values go, as
  // the Windows writer drops them; the new key ends its section.
  EXPECT_EQ(Hex(AnsiFile("; written by an older client\r\n[LoginSet]\r\n"
                         "AccountName=caf\xe9\r\nIfIncog=1\r\nAccType=5\r\n"
                         "[Other]\r\nx=1\r\n")),
            Hex(Bytes(UserIni(10002))));
}

struct IncogCase {
  const char* stored;  // null: no key
  int32_t expected;
};

TEST_F(LoginSettingsTest, IfIncogReadsAsAFlag) {
  // Nonzero numbers, negative ones included, read as 1; text without digits counts as 0. With no
  // key the caller's 33 must survive, which tells an absent key from a stored 0.
  const IncogCase cases[] = {
      {"5", 1}, {"0", 0}, {"letters", 0}, {"-2", 1}, {nullptr, 33}};
  for (const IncogCase& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(absent)");
    // The section and another key are there in every case, so the null case tests a missing key
    // and not a missing section.
    std::string text = "[LoginSet]\r\nAccountName=n\r\n";
    if (c.stored) text += std::string("IfIncog=") + c.stored + "\r\n";
    PutUserIni(10003, AnsiFile(text));
    AccountRecord record = Record(10003);
    record.IfIncog = 33;
    storage()->GetAccount(10003, &record);
    EXPECT_EQ(c.expected, record.IfIncog);
  }
}

TEST_F(LoginSettingsTest, WithoutAUserFolderOnlyTheNameIsCleared) {
  AccountRecord record = Record(10004, u"stale");
  record.IfIncog = 4;
  record.AccType = 9;
  // A missing user folder still counts as success: the stale name is emptied, but the two numbers
  // keep what the caller put in.
  ASSERT_EQ(1, storage()->GetAccount(10004, &record));
  EXPECT_EQ(u"", std::u16string(record.AccountName));
  EXPECT_EQ(4, record.IfIncog);
  EXPECT_EQ(9, record.AccType);
}

TEST_F(LoginSettingsTest, SettingsIntTellsAbsentFromZero) {
  PutUserIni(10005, Utf16File(u"[LoginSet]\r\nAccType=0\r\nEmpty=\r\n"
                              u"Hex=0x1F\r\nSigned=-12abc\r\n"));
  const std::u16string path = PathOf(UserIni(10005));
  int32_t value = 77;
  EXPECT_EQ(0, ReadSettingsInt(path.c_str(), u"LoginSet", u"Missing", &value));
  EXPECT_EQ(0, ReadSettingsInt(path.c_str(), u"LoginSet", u"Empty", &value));
  EXPECT_EQ(77, value);
  EXPECT_EQ(1, ReadSettingsInt(path.c_str(), u"loginset", u"acctype", &value));
  EXPECT_EQ(0, value);
  EXPECT_EQ(1, ReadSettingsInt(path.c_str(), u"LoginSet", u"Hex", &value));
  EXPECT_EQ(31, value);
  EXPECT_EQ(1, ReadSettingsInt(path.c_str(), u"LoginSet", u"Signed", &value));
  EXPECT_EQ(-12, value);
  EXPECT_EQ(1, ReadSettingsInt(path.c_str(), u"LoginSet", u"AccType", nullptr));
  // A relative path resolves against the executable folder.
  EXPECT_EQ(1, ReadSettingsInt(UserIni(10005).c_str(), u"LoginSet", u"AccType",
                               &value));
  EXPECT_EQ(0, ReadSettingsInt(nullptr, u"LoginSet", u"AccType", &value));
}

TEST_F(LoginSettingsTest, SettingsTextCountsWhatItCopied) {
  PutUserIni(10006, Utf16File(u"[LoginSet]\r\nName=abcdef\r\nEmpty=\r\n"));
  const std::u16string path = PathOf(UserIni(10006));
  char16_t out[4] = {u'#', u'#', u'#', u'#'};
  EXPECT_EQ(1,
            ReadSettingsText(path.c_str(), u"LoginSet", u"Name", out, 4, u""));
  EXPECT_EQ(u"abc", std::u16string(out));
  EXPECT_EQ(0,
            ReadSettingsText(path.c_str(), u"LoginSet", u"Empty", out, 4, u""));
  EXPECT_EQ(1,
            ReadSettingsText(path.c_str(), u"LoginSet", u"None", out, 4, u"d"));
  EXPECT_EQ(u"d", std::u16string(out));
  EXPECT_EQ(0,
            ReadSettingsText(path.c_str(), u"LoginSet", u"Name", out, 0, u""));
  EXPECT_EQ(0,
            ReadSettingsText(path.c_str(), u"LoginSet", u"Name", out, -1, u""));
  EXPECT_EQ(0, ReadSettingsText(path.c_str(), nullptr, u"Name", out, 4, u""));
  EXPECT_EQ(0,
            ReadSettingsText(path.c_str(), u"LoginSet", nullptr, out, 4, u""));
  EXPECT_EQ(
      0, ReadSettingsText(path.c_str(), u"LoginSet", u"Name", nullptr, 4, u""));
  EXPECT_EQ(
      0, ReadSettingsText(path.c_str(), u"LoginSet", u"Name", out, 4, nullptr));
  EXPECT_EQ(0, ReadSettingsText(nullptr, u"LoginSet", u"Name", out, 4, u""));
}

TEST_F(LoginSettingsTest, WritesMakeAUnicodeFileFirst) {
  const std::u16string path = PathOf(u"Config\\Dynamic\\w.ini");
  EXPECT_EQ(
      1, WriteSettingsInt(nullptr, path.c_str(), u"S", u"n", -2147483647 - 1));
  EXPECT_EQ(1, WriteSettingsText(path.c_str(), u"S", u"t", u"v"));
  EXPECT_EQ(Hex(Utf16File(u"[S]\r\nn=-2147483648\r\nt=v\r\n")),
            Hex(Bytes(u"Config\\Dynamic\\w.ini")));
  // A missing folder: the value is handed over all the same, nothing made.
  const std::u16string lost = PathOf(u"Config\\Nowhere\\w.ini");
  EXPECT_EQ(1, WriteSettingsText(lost.c_str(), u"S", u"t", u"v"));
  EXPECT_FALSE(FileExists(lost));
  EXPECT_EQ(0, WriteSettingsText(nullptr, u"S", u"t", u"v"));
  EXPECT_EQ(0, WriteSettingsInt(nullptr, nullptr, u"S", u"n", 1));
}

TEST_F(LoginSettingsTest, EnsureUnicodeIniFileMakesOnlyMissingFiles) {
  const std::u16string path = PathOf(u"Config\\Dynamic\\e.ini");
  EXPECT_EQ(1, EnsureUnicodeSettingsFile(path.c_str()));
  EXPECT_EQ(Hex({0xFF, 0xFE}), Hex(Bytes(u"Config\\Dynamic\\e.ini")));
  Put(u"Config\\Dynamic\\e.ini", AnsiFile("[A]\r\n"));
  EXPECT_EQ(0, EnsureUnicodeSettingsFile(path.c_str()));
  EXPECT_EQ(Hex(AnsiFile("[A]\r\n")), Hex(Bytes(u"Config\\Dynamic\\e.ini")));
  EXPECT_EQ(0, EnsureUnicodeSettingsFile(PathOf(u"Missing\\e.ini").c_str()));
  EXPECT_EQ(0, EnsureUnicodeSettingsFile(nullptr));
}

// A name must not be able to add lines of its own to the file.
TEST_F(LoginSettingsTest, ANameIsCutAtItsFirstLineBreak) {
  // Covers CR LF, LF alone and CR alone. All three go to the same account, so each later save
  // rewrites the file left by the one before and must give the same bytes.
  for (const char16_t* name : {u"evil\r\n[Public]\r\nLastLumoUin=1",
                               u"evil\nIfIncog=1", u"evil\rAccType=99"}) {
    AccountRecord record = Record(10007, name);
    record.AccType = 2;
    ASSERT_EQ(1, storage()->SaveAccount(&record));
    EXPECT_EQ(Hex(Utf16File(u"[LoginSet]\r\nIfIncog=0\r\nAccountName=evil\r\n"
                            u"AccType=2\r\n")),
              Hex(Bytes(UserIni(10007))));
  }
}

TEST_F(LoginSettingsTest, AnUnterminatedNameIsWrittenToTheFieldsEnd) {
  AccountRecord record = Record(10008);
  // Fills the whole field and leaves no terminator, so the save has to stop at the field's size.
  // Reading back gives 127 letters, the last place going to the terminator.
  for (char16_t& c : record.AccountName) c = u'n';
  record.AccType = 1;  // the field after the name: not text
  ASSERT_EQ(1, storage()->SaveAccount(&record));
  AccountRecord back = Record(10008);
  storage()->GetAccount(10008, &back);
  EXPECT_EQ(std::u16string(127, u'n'), std::u16string(back.AccountName));
}

class UserFolderTest : public AccountTest {
 protected:
  // Builds nested folders with read-only files at the top and at the deepest level, and a file
  // without an extension, so that deletion has to recurse and to get past the read-only mark,
  // which blocks deletion on Windows.
  void MakeTree() {
    MakeFolders(u"Config\\Users\\10009\\Sub\\Deeper");
    Put(u"Config\\Users\\10009\\Config.ini", Utf16File(u"[LoginSet]\r\n"));
    Put(u"Config\\Users\\10009\\locked.dat", {1, 2, 3});
    ASSERT_TRUE(platform::SetReadOnly(
        PathOf(u"Config\\Users\\10009\\locked.dat").c_str(), true));
    Put(u"Config\\Users\\10009\\Sub\\a.txt", {4});
    Put(u"Config\\Users\\10009\\Sub\\noext", {5});
    Put(u"Config\\Users\\10009\\Sub\\Deeper\\b.bin", {6});
    ASSERT_TRUE(platform::SetReadOnly(
        PathOf(u"Config\\Users\\10009\\Sub\\Deeper\\b.bin").c_str(), true));
  }
};

TEST_F(UserFolderTest, DeletingAnAccountRemovesItsWholeFolder) {
  MakeTree();
  // Gives the account a slot in Account.cfg. Account 10010 below has neither slot nor folder, and
  // its deletion gives 0.
  Put(kAccountCfg, SlotBytes(10009, 0, 0, 1, 0));
  EXPECT_EQ(1, storage()->DeleteAccount(10009));
  EXPECT_FALSE(FileExists(PathOf(u"Config\\Users\\10009")));
  EXPECT_TRUE(FileExists(PathOf(u"Config\\Users")));
  // An account without a folder: nothing to do.
  EXPECT_EQ(0, storage()->DeleteAccount(10010));
}

TEST_F(UserFolderTest, APatternEmptiesTheFolderButKeepsIt) {
  MakeTree();
  // With a pattern as its last part, the path names the contents and not the folder. Sub has no
  // dot in its name, yet *.* must match it as well.
  const std::u16string pattern = PathOf(u"Config\\Users\\10009\\*.*");
  EXPECT_EQ(1, DeleteFolderTree(pattern.c_str()));
  EXPECT_TRUE(FileExists(PathOf(u"Config\\Users\\10009")));
  EXPECT_FALSE(FileExists(PathOf(u"Config\\Users\\10009\\Sub")));
  EXPECT_FALSE(FileExists(PathOf(u"Config\\Users\\10009\\locked.dat")));
  // Nothing left to match, nothing missing: both succeed.
  EXPECT_EQ(1, DeleteFolderTree(PathOf(u"Config\\Users\\10009\\*").c_str()));
  EXPECT_EQ(1, DeleteFolderTree(PathOf(u"Config\\Users\\nobody").c_str()));
  // A null path counts as nothing to delete and succeeds, unlike the settings-file routines, which
  // give 0 for one.
  EXPECT_EQ(1, DeleteFolderTree(nullptr));
}

TEST_F(UserFolderTest, AFileHeldElsewhereStopsTheDeletion) {
  MakeTree();
  const std::u16string held = PathOf(u"Config\\Users\\10009\\Sub\\a.txt");
  OtherProcessHold hold(held);
  // Without a working hold the deletion could succeed, and the checks below would say nothing
  // about held files.
  ASSERT_TRUE(hold.ok());
  // One file that cannot go makes the whole call report 0, and the folder around that file has to
  // stay. What happens to the other files is not checked.
  EXPECT_EQ(0, DeleteFolderTree(PathOf(u"Config\\Users\\10009").c_str()));
  EXPECT_TRUE(FileExists(held));
  EXPECT_TRUE(FileExists(PathOf(u"Config\\Users\\10009\\Sub")));
}

// A hard link in the user folder to a read-only file outside: the link goes,
// and the file outside keeps its bytes and its read-only mode.
TEST_F(UserFolderTest, AHardLinkToAReadOnlyFileOutsideLeavesItReadOnly) {
  MakeTree();
  MakeFolders(u"Outside");
  const std::u16string outside = PathOf(u"Outside\\keep.dat");
  Put(u"Outside\\keep.dat", {7, 8});
  std::filesystem::create_hard_link(
      ToFsPath(outside), ToFsPath(PathOf(u"Config\\Users\\10009\\link.dat")));
  ASSERT_TRUE(platform::SetReadOnly(outside.c_str(), true));
  Put(kAccountCfg, SlotBytes(10009, 0, 0, 1, 0));
  EXPECT_EQ(1, storage()->DeleteAccount(10009));
  EXPECT_FALSE(FileExists(PathOf(u"Config\\Users\\10009")));
  EXPECT_TRUE(platform::IsReadOnly(outside.c_str()));
  EXPECT_EQ(ReadFileBytes(outside), (std::vector<uint8_t>{7, 8}));
  ASSERT_TRUE(platform::SetReadOnly(outside.c_str(), false));
}

// A link inside a user folder goes as a link; what it points to stays. On
// Windows the links are reparse points, which Wine cannot make: the case
// runs where the system makes them.
TEST_F(UserFolderTest, ALinkIsRemovedNotFollowed) {
  MakeTree();
  MakeFolders(u"Outside");
  Put(u"Outside\\keep.txt", {7});
  const std::filesystem::path outside = ToFsPath(PathOf(u"Outside"));
  std::error_code error;
  std::filesystem::create_directory_symlink(
      outside, ToFsPath(PathOf(u"Config\\Users\\10009\\Sub\\link")), error);
  if (!error) {
    std::filesystem::create_symlink(
        outside / "keep.txt", ToFsPath(PathOf(u"Config\\Users\\10009\\file")),
        error);
  }
  if (error) GTEST_SKIP() << "no links here: " << error.message();
  Put(kAccountCfg, SlotBytes(10009, 0, 0, 1, 0));
  EXPECT_EQ(1, storage()->DeleteAccount(10009));
  EXPECT_FALSE(FileExists(PathOf(u"Config\\Users\\10009")));
  EXPECT_TRUE(FileExists(PathOf(u"Outside\\keep.txt")));
}

// The user folder itself as a link to somewhere else.
TEST_F(UserFolderTest, AUserFolderThatIsALinkIsOnlyUnlinked) {
  MakeFolders(u"Outside");
  Put(u"Outside\\keep.txt", {7});
  MakeFolders(u"Config\\Users");
  std::error_code error;
  std::filesystem::create_directory_symlink(
      ToFsPath(PathOf(u"Outside")), ToFsPath(PathOf(u"Config\\Users\\10011")),
      error);
  if (error) GTEST_SKIP() << "no links here: " << error.message();
  storage()->DeleteAccount(10011);
  EXPECT_FALSE(FileExists(PathOf(u"Config\\Users\\10011")));
  EXPECT_TRUE(FileExists(PathOf(u"Outside\\keep.txt")));
}

}  // namespace
}  // namespace lobbystore::test
