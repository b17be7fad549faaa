// WriteProxySettings ended at every change it makes to the disk. On Windows
// the system's functions write one key at a time, so after a crash each key
// holds its old value or its new one; on POSIX every key goes in one
// rewrite, so all are old or all are new. Info.ini stays a whole settings
// file and what else it held stays readable.
#include <gtest/gtest.h>

#include <string>

#include "frame/paths.h"
#include "lobbystore/interfaces.h"
#include "module/create_object.h"
#include "platform/settings.h"
#include "support/crash_driver.h"
#include "support/test_env.h"

namespace lobbystore::test {
namespace {

#if defined(_WIN32)
constexpr int kStride = 2;  // each child start is costly under Wine
#else
constexpr int kStride = 1;
#endif

// The empty initialiser matters: std::u16string::copy writes no terminating zero, so the zeros
// already in the struct end each string. At most 127 units of each text are copied.
ProxySettings Settings(int32_t type, uint16_t port, const char16_t* ip,
                       const char16_t* user, const char16_t* domain) {
  ProxySettings settings = {};
  settings.Size = sizeof(ProxySettings);
  settings.IfUseProxy = 1;
  settings.ProxyType = type;
  settings.ProxyPort = port;
  std::u16string(ip).copy(settings.ProxyIP, 127);
  std::u16string(user).copy(settings.ProxyUserName, 127);
  std::u16string(domain).copy(settings.ProxyDomain, 127);
  return settings;
}

// The two sets differ in each field that the check compares, so a value read back shows which
// write it came from: port 1080 is old, 8080 is new. IfUseProxy is 1 in both and is not compared.
const ProxySettings kOld = Settings(2, 1080, u"10.0.0.1", u"old", u"old.test");
const ProxySettings kNew =
    Settings(1, 8080, u"192.0.2.77", u"a much longer new user name",
             u"a-much-longer-new-domain.test");

int32_t WriteProxy(const ProxySettings& settings) {
  auto* accounts =
      static_cast<IAccountDataStorage*>(CreateObject(kAccountDataStorageId));
  const int32_t result = accounts->WriteProxySettings(&settings);
  accounts->Release();
  return result;
}

std::u16string InfoIni(const std::u16string& folder) {
  return folder + u"\\config\\Dynamic\\Info.ini";
}

// The texts must come in as std::u16string: with raw char16_t arrays, == would compare addresses
// and not contents.
template <typename T>
void ExpectOldOrNew(const T& got, const T& before, const T& after,
                    const char* field) {
  EXPECT_TRUE(got == before || got == after) << field;
}

// Prepare leaves a file with the old values, the operation writes the new ones over them, and the
// check reads back what the disk then holds.
const CrashCase kWriteProxySettings = {
    "WriteProxySettingsToLongerValues",
    [](const std::u16string& folder) {
      MakeFolderTree((folder + u"\\config\\Dynamic").c_str());
      // A key that WriteProxySettings is not given, planted first so that the check can tell
      // whether a rewrite carried it over.
      platform::WriteSettingsText(InfoIni(folder).c_str(), u"Public",
                                  u"LastLumoUin", u"20001");
      WriteProxy(kOld);
    },
    [] { return WriteProxy(kNew); },
    [](const std::u16string& folder, bool completed) {
      // The default of 0 differs from 20001, so a lost key fails here too.
      EXPECT_EQ(20001u,
                platform::ReadSettingsInt(InfoIni(folder).c_str(), u"Public",
                                          u"LastLumoUin", 0));
      auto* accounts = static_cast<IAccountDataStorage*>(
          CreateObject(kAccountDataStorageId));
      ProxySettings got = {};
      got.Size = sizeof(ProxySettings);
      EXPECT_EQ(1, accounts->ReadProxySettings(&got));
      accounts->Release();
      const std::u16string ip(got.ProxyIP);
      const std::u16string user(got.ProxyUserName);
      const std::u16string domain(got.ProxyDomain);
      // After a completed write the old address, user, domain or port no longer passes.
      if (completed) {
        EXPECT_EQ(ip, kNew.ProxyIP);
        EXPECT_EQ(user, kNew.ProxyUserName);
        EXPECT_EQ(domain, kNew.ProxyDomain);
        EXPECT_EQ(got.ProxyPort, kNew.ProxyPort);
        return;
      }
      ExpectOldOrNew(got.ProxyType, kOld.ProxyType, kNew.ProxyType, "type");
      ExpectOldOrNew(got.ProxyPort, kOld.ProxyPort, kNew.ProxyPort, "port");
      ExpectOldOrNew(ip, std::u16string(kOld.ProxyIP),
                     std::u16string(kNew.ProxyIP), "ip");
      ExpectOldOrNew(user, std::u16string(kOld.ProxyUserName),
                     std::u16string(kNew.ProxyUserName), "user");
      ExpectOldOrNew(domain, std::u16string(kOld.ProxyDomain),
                     std::u16string(kNew.ProxyDomain), "domain");
#if !defined(_WIN32)
      // The checks above take each key alone, so port 8080 beside the user "old" would pass them;
      // here it fails, since neither set matches as a whole.
      const auto allAs = [&](const ProxySettings& want) {
        return got.ProxyType == want.ProxyType &&
               got.ProxyPort == want.ProxyPort && ip == want.ProxyIP &&
               user == want.ProxyUserName && domain == want.ProxyDomain;
      };
      EXPECT_TRUE(allAs(kOld) || allAs(kNew)) << "old and new keys mixed";
#endif
    }};

// Runs during static initialisation, after kWriteProxySettings because that is defined earlier in
// the same file. Tests that walk the registered cases, such as the full disk one, depend on this.
const bool kRegistered = RegisterCrashCase(kWriteProxySettings);

class SettingsCrashTest : public ExeFolderTest {};

// A sweep that returns 1 or less fails the test, even if no check inside it did.
TEST_F(SettingsCrashTest, WriteProxySettingsLeavesTheKeysOldOrNew) {
  EXPECT_GT(RunCrashSweep(kWriteProxySettings, kStride), 1);
}

}  // namespace
}  // namespace lobbystore::test
