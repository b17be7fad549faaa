// Info.ini: the proxy settings, the protected password and the last account.
#include "account/proxy_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "account/account_test_util.h"
#include "platform/platform.h"
#include "platform/testing/test_seam.h"
#include "support/fault_injection.h"

namespace lobbystore::test {
namespace {

class ProxySettingsTest : public AccountTest {
 protected:
  static void SetText(char16_t (&field)[128], std::u16string_view text) {
    std::fill(std::begin(field), std::end(field), 0);
    std::copy(text.begin(), text.end(), field);
  }
  static ProxySettings Settings() {
    ProxySettings settings = {};
    settings.IfUseProxy = 1;
    settings.ProxyType = 2;
    settings.ProxyPort = 8080;
    SetText(settings.ProxyIP, u"10.0.0.1");
    SetText(settings.ProxyUserName, u"user");
    SetText(settings.ProxyDomain, u"corp");
    return settings;
  }
  ProxySettings ReadBack() {
    ProxySettings settings;
    std::memset(&settings, 0x41, sizeof(settings));
    EXPECT_EQ(1, storage()->ReadProxySettings(&settings));
    return settings;
  }
  std::string InfoText() {
    // The file as 8-bit text (UTF-16 code units narrowed) for searching.
    const auto bytes = Bytes(kInfoIni);
    if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xFE) {
      return std::string(bytes.begin(), bytes.end());
    }
    std::string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      text.push_back(static_cast<char>(bytes[i]));
    }
    return text;
  }
};

TEST_F(ProxySettingsTest, WithoutInfoIniEverythingReadsEmpty) {
  const ProxySettings settings = ReadBack();
  EXPECT_EQ(1040, settings.Size);
  EXPECT_EQ(0, settings.IfUseProxy);
  EXPECT_EQ(0, settings.ProxyPort);
  EXPECT_EQ(1, settings.ProxyType);
  EXPECT_EQ(u"", std::u16string(settings.ProxyIP));
  EXPECT_EQ(u"", std::u16string(settings.ProxyUserName));
  EXPECT_EQ(u"", std::u16string(settings.ProxyUserPwd));
  EXPECT_EQ(u"", std::u16string(settings.ProxyDomain));
  EXPECT_FALSE(FileExists(PathOf(kInfoIni)));
}

// The bytes the Windows build writes (checked under Wine); an empty
// password is stored as the empty text.
TEST_F(ProxySettingsTest, WritingMakesTheKeysInOrder) {
  const ProxySettings settings = Settings();
  ASSERT_EQ(1, storage()->WriteProxySettings(&settings));
  const std::u16string proxySet =
      u"[ProxySet]\r\nIfUseProxy=1\r\nProxyIP=10.0.0.1\r\nProxyPort=8080\r\n"
      u"ProxyUserName=user\r\nProxyUserPwd=\r\nProxyDomain=corp\r\n"
      u"ProxyType=1\r\n";
  EXPECT_EQ(Hex(Utf16File(proxySet)), Hex(Bytes(kInfoIni)));

  // The last account joins in a section of its own, and a delete of it
  // replaces the value in place.
  AccountRecord record = Record(10001);
  ASSERT_EQ(1, storage()->SaveAccount(&record));
  EXPECT_EQ(Hex(Utf16File(proxySet + u"[Public]\r\nLastLumoUin=10001\r\n")),
            Hex(Bytes(kInfoIni)));
  ASSERT_EQ(1, storage()->DeleteAccount(10001));
  EXPECT_EQ(Hex(Utf16File(proxySet + u"[Public]\r\nLastLumoUin=0\r\n")),
            Hex(Bytes(kInfoIni)));
}

TEST_F(ProxySettingsTest, SettingsRoundTrip) {
  ProxySettings settings = Settings();
  SetText(settings.ProxyUserPwd, u"s3cr\u00e9t \u5bc6\u7801");
  ASSERT_EQ(1, storage()->WriteProxySettings(&settings));
  const ProxySettings back = ReadBack();
  EXPECT_EQ(1, back.IfUseProxy);
  EXPECT_EQ(2, back.ProxyType);
  EXPECT_EQ(8080, back.ProxyPort);
  EXPECT_EQ(u"10.0.0.1", std::u16string(back.ProxyIP));
  EXPECT_EQ(u"user", std::u16string(back.ProxyUserName));
  EXPECT_EQ(u"s3cr\u00e9t \u5bc6\u7801", std::u16string(back.ProxyUserPwd));
  EXPECT_EQ(u"corp", std::u16string(back.ProxyDomain));
}

TEST_F(ProxySettingsTest, ThePasswordNeverReachesTheFileInTheClear) {
  ProxySettings settings = Settings();
  SetText(settings.ProxyUserPwd, u"hunter2-password");
  ASSERT_EQ(1, storage()->WriteProxySettings(&settings));
  const std::string text = InfoText();
  EXPECT_EQ(std::string::npos, text.find("hunter2"));
  EXPECT_NE(std::string::npos, text.find("ProxyUserPwd={protected}"));
  EXPECT_EQ(u"hunter2-password", std::u16string(ReadBack().ProxyUserPwd));
}

// A password that cannot be protected is not written empty over the
// stored one, nor are the other keys changed: nothing is written.
TEST_F(ProxySettingsTest, APasswordThatCannotBeProtectedWritesNothing) {
  ProxySettings settings = Settings();
  SetText(settings.ProxyUserPwd, u"old password");
  ASSERT_EQ(1, storage()->WriteProxySettings(&settings));
  const auto before = Bytes(kInfoIni);
  SetText(settings.ProxyIP, u"10.9.9.9");
  SetText(settings.ProxyUserPwd, u"new password");
  FailCalls(platform::seam::InGroup(platform::seam::Group::kProtection),
            platform::ErrorIo());
  EXPECT_EQ(0, storage()->WriteProxySettings(&settings));
  platform::seam::Restore();
  EXPECT_EQ(before, Bytes(kInfoIni));
  EXPECT_EQ(u"old password", std::u16string(ReadBack().ProxyUserPwd));
}

// Writing is all the call does: settings that never reached the file are
// not reported as stored, and the stored ones stay.
TEST_F(ProxySettingsTest, SettingsThatCannotBeWrittenGiveZero) {
  ProxySettings settings = Settings();
  ASSERT_EQ(1, storage()->WriteProxySettings(&settings));
  const auto before = Bytes(kInfoIni);
  SetText(settings.ProxyIP, u"10.9.9.9");
  FailCalls(platform::seam::OfClass(platform::seam::kChangesDisk),
            platform::ErrorDiskFull());
  EXPECT_EQ(0, storage()->WriteProxySettings(&settings));
  platform::seam::Restore();
  EXPECT_EQ(before, Bytes(kInfoIni));
  EXPECT_EQ(u"10.0.0.1", std::u16string(ReadBack().ProxyIP));
}

// The protected form of the longest password is far longer than the field.
TEST_F(ProxySettingsTest, TheLongestPasswordComesBackWhole) {
  ProxySettings settings = Settings();
  const std::u16string longest(127, u'\u00fc');
  SetText(settings.ProxyUserPwd, longest);
  ASSERT_EQ(1, storage()->WriteProxySettings(&settings));
  EXPECT_GT(InfoText().size(), 400u);
  EXPECT_EQ(longest, std::u16string(ReadBack().ProxyUserPwd));

  // An unterminated field is taken to its end.
  for (char16_t& c : settings.ProxyUserPwd) c = u'p';
  ASSERT_EQ(1, storage()->WriteProxySettings(&settings));
  EXPECT_EQ(std::u16string(127, u'p'), std::u16string(ReadBack().ProxyUserPwd));
}

TEST_F(ProxySettingsTest, AClearPasswordOfAnOlderClientReadsAsItIs) {
  Put(kInfoIni, Utf16File(u"[ProxySet]\r\nProxyUserPwd=plain old\r\n"));
  EXPECT_EQ(u"plain old", std::u16string(ReadBack().ProxyUserPwd));
  Put(kInfoIni,
      AnsiFile("[ProxySet]\r\nProxyUserPwd=" + std::string(300, 'x') + "\r\n"));
  EXPECT_EQ(std::u16string(127, u'x'), std::u16string(ReadBack().ProxyUserPwd));
}

TEST_F(ProxySettingsTest, AProtectedFormThatCannotBeTurnedBackReadsEmpty) {
  ProxySettings settings = Settings();
  SetText(settings.ProxyUserPwd, u"secret");
  ASSERT_EQ(1, storage()->WriteProxySettings(&settings));
  std::string text = InfoText();
  const size_t at = text.find("{protected}") + 11;
  const size_t end = text.find('\r', at);
  const std::string good = text.substr(at, end - at);

  const std::string damaged[] = {
      std::string(good.size(), 'A'),               // valid Base64, wrong bytes
      good.substr(0, good.size() - 4),             // cut short
      good.substr(0, 10) + "!" + good.substr(11),  // not Base64
      "",                                          // the mark alone
      std::string(3000, 'Q'),                      // longer than any
  };
  for (const std::string& body : damaged) {
    SCOPED_TRACE(body.substr(0, 20));
    Put(kInfoIni,
        AnsiFile("[ProxySet]\r\nProxyUserPwd={protected}" + body + "\r\n"));
    EXPECT_EQ(u"", std::u16string(ReadBack().ProxyUserPwd));
  }
}

#if !defined(_WIN32)
// Another user's key is another key folder here.
TEST_F(ProxySettingsTest, AnotherUsersPasswordReadsEmpty) {
  ProxySettings settings = Settings();
  SetText(settings.ProxyUserPwd, u"mine");
  ASSERT_EQ(1, storage()->WriteProxySettings(&settings));
  {
    ScopedKeyFolder other(Folder() + u"\\other-user");
    EXPECT_EQ(u"", std::u16string(ReadBack().ProxyUserPwd));
  }
  EXPECT_EQ(u"mine", std::u16string(ReadBack().ProxyUserPwd));
}
#endif

TEST_F(ProxySettingsTest, IntegerKeysFollowTheirRules) {
  Put(kInfoIni, AnsiFile("[ProxySet]\r\nIfUseProxy=3\r\nProxyPort=70000\r\n"
                         "ProxyType=5\r\n"));
  ProxySettings settings;
  std::memset(&settings, 0, sizeof(settings));
  settings.ProxyType = 42;
  ASSERT_EQ(1, storage()->ReadProxySettings(&settings));
  EXPECT_EQ(3, settings.IfUseProxy);
  EXPECT_EQ(4464, settings.ProxyPort);  // the low 16 bits
  EXPECT_EQ(42, settings.ProxyType);    // 5 means nothing: left alone

  settings.IfUseProxy = 3;
  ASSERT_EQ(1, storage()->WriteProxySettings(&settings));
  EXPECT_NE(std::string::npos, InfoText().find("IfUseProxy=1\r\n"));
}

TEST_F(ProxySettingsTest, ProxyTypeTwoIsStoredAsOne) {
  struct Case {
    int32_t written;
    const char* stored;
    int32_t readBack;
  };
  const Case cases[] = {{2, "ProxyType=1", 2},
                        {1, "ProxyType=0", 1},
                        {0, "ProxyType=0", 1},
                        {7, "ProxyType=0", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    ProxySettings settings = Settings();
    settings.ProxyType = c.written;
    ASSERT_EQ(1, storage()->WriteProxySettings(&settings));
    EXPECT_NE(std::string::npos, InfoText().find(c.stored));
    EXPECT_EQ(c.readBack, ReadBack().ProxyType);
  }
}

// A value must not be able to add keys or sections of its own.
TEST_F(ProxySettingsTest, TextsAreCutAtTheirFirstLineBreak) {
  ProxySettings settings = Settings();
  SetText(settings.ProxyIP, u"1.2.3.4\r\n[Public]\r\nLastLumoUin=99");
  SetText(settings.ProxyUserName, u"name\nProxyType=1");
  SetText(settings.ProxyDomain, u"dom\rIfUseProxy=0");
  ASSERT_EQ(1, storage()->WriteProxySettings(&settings));
  const ProxySettings back = ReadBack();
  EXPECT_EQ(u"1.2.3.4", std::u16string(back.ProxyIP));
  EXPECT_EQ(u"name", std::u16string(back.ProxyUserName));
  EXPECT_EQ(u"dom", std::u16string(back.ProxyDomain));
  EXPECT_EQ(2, back.ProxyType);
  EXPECT_EQ(1, back.IfUseProxy);
  EXPECT_EQ(account::StoredNumber::kAbsent,
            account::ReadLastAccountUin(nullptr));
}

// A section line whose name, cut at a zero character, ends in a blank is
// not the section of that name until a rewrite drops the rest of the line
// and the blank with it. The first key written goes to a new section, the
// later ones to the renamed first: Windows writes and reads it so, and the
// first [ProxySet] is the one that counts, so IfUseProxy reads back 0.
TEST_F(ProxySettingsTest, ASectionRenamedByTheFirstRewriteKeepsTheLaterKeys) {
  for (const char blank : {'\x1a', ' ', '\t'}) {
    SCOPED_TRACE(static_cast<int>(blank));
    Put(kInfoIni, AnsiFile(std::string("[ProxySet") + blank +
                           std::string("\0x]\r\nProxyPort=1\r\n", 18)));
    ProxySettings settings = Settings();
    ASSERT_EQ(1, storage()->WriteProxySettings(&settings));
    EXPECT_EQ(Hex(AnsiFile("[ProxySet]\r\nProxyPort=8080\r\n"
                           "ProxyIP=10.0.0.1\r\nProxyUserName=user\r\n"
                           "ProxyUserPwd=\r\nProxyDomain=corp\r\n"
                           "ProxyType=1\r\n[ProxySet]\r\nIfUseProxy=1\r\n")),
              Hex(Bytes(kInfoIni)));
    const ProxySettings back = ReadBack();
    EXPECT_EQ(0, back.IfUseProxy);
    EXPECT_EQ(8080, back.ProxyPort);
    EXPECT_EQ(2, back.ProxyType);
    EXPECT_EQ(u"10.0.0.1", std::u16string(back.ProxyIP));
  }
}

TEST_F(ProxySettingsTest, LastAccountNumberIsUnsigned) {
  uint32_t uin = 5;
  EXPECT_EQ(account::StoredNumber::kAbsent, account::ReadLastAccountUin(&uin));
  EXPECT_EQ(5u, uin);
  EXPECT_TRUE(account::WriteLastAccountUin(nullptr, 4000000000u));
  EXPECT_EQ(account::StoredNumber::kPresent, account::ReadLastAccountUin(&uin));
  EXPECT_EQ(4000000000u, uin);
  EXPECT_NE(std::string::npos, InfoText().find("LastLumoUin=4000000000"));
}

}  // namespace
}  // namespace lobbystore::test
