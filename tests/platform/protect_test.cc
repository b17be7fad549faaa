// Per-user data protection: what one user protects comes back only for
// that user and only undamaged.
#include "platform/protect.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/test_seam.h"
#include "platform_test_util.h"

namespace lobbystore::platform {
namespace {

using testing::TempFolder;

#if !defined(_WIN32)
// Sets an environment variable for the test's lifetime.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The old value is copied into saved_ before setenv runs, since the pointer getenv gives may
    // no longer hold once the environment changes.
    if (const char* old = std::getenv(name)) saved_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    // A variable that did not exist before is removed again, not left set to an empty text. Nested
    // guards of one name unwind in reverse order, so each puts back what the one around it had
    // set.
    if (saved_) {
      setenv(name_, saved_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the guard; the callers here pass string
  // literals.
  const char* name_;
  std::optional<std::string> saved_;
};
#endif

class ProtectTest : public ::testing::Test {
 protected:
#if !defined(_WIN32)
  // Keys live in the test's folder, never in the real home.
  ProtectTest()
      : config_("XDG_CONFIG_HOME", (keys_.root() / "config").string()) {}
  // This follows the value config_ sets and does not read the environment, so it is the wrong path
  // while a test points XDG_CONFIG_HOME elsewhere.
  std::filesystem::path KeyFile() const {
    return keys_.root() / "config" / "lobbystore" / "user.key";
  }
  // Must stay declared before config_: the constructor builds config_'s value from keys_.root(),
  // and on the way out the variable is restored before the folder object is destroyed.
  TempFolder keys_;
  ScopedEnv config_;
#endif
};

// Zero bytes sit among the others, so code that stopped at a zero would not bring the whole secret
// back.
const std::vector<uint8_t> kSecret = {'p', 0, 'w', 0, 0xE9, 0, 0x2D, 0x4E};

TEST_F(ProtectTest, ProtectedBytesComeBack) {
  std::vector<uint8_t> sealed;
  ASSERT_TRUE(ProtectForUser(kSecret.data(), kSecret.size(), &sealed));
  EXPECT_GT(sealed.size(), kSecret.size());
  // std::search gives the end when it finds nothing: the secret must not stand as a run anywhere
  // in the sealed bytes.
  EXPECT_EQ(
      std::search(sealed.begin(), sealed.end(), kSecret.begin(), kSecret.end()),
      sealed.end());
  std::vector<uint8_t> clear;
  ASSERT_TRUE(UnprotectForUser(sealed.data(), sealed.size(), &clear));
  EXPECT_EQ(kSecret, clear);

  // The same bytes protect differently each time.
  std::vector<uint8_t> again;
  ASSERT_TRUE(ProtectForUser(kSecret.data(), kSecret.size(), &again));
  EXPECT_NE(sealed, again);

  std::vector<uint8_t> empty;
  // Null with a size of 0 is a valid secret and comes back empty. Sealed input of size 0 is
  // another matter and is refused, as the next test checks.
  ASSERT_TRUE(ProtectForUser(nullptr, 0, &sealed));
  ASSERT_TRUE(UnprotectForUser(sealed.data(), sealed.size(), &empty));
  EXPECT_TRUE(empty.empty());
}

TEST_F(ProtectTest, DamagedOrForeignInputIsRefused) {
  std::vector<uint8_t> sealed;
  ASSERT_TRUE(ProtectForUser(kSecret.data(), kSecret.size(), &sealed));
  // Damage anywhere never gives other bytes back (the Windows form has
  // header fields that its check does not cover; damage there is harmless).
  for (size_t i = 0; i < sealed.size(); ++i) {
    SCOPED_TRACE(i);
    std::vector<uint8_t> damaged = sealed;
    damaged[i] ^= 0x01;
    std::vector<uint8_t> clear;
    if (UnprotectForUser(damaged.data(), damaged.size(), &clear)) {
      // Both outcomes pass here, a refusal or the exact secret; only success with other bytes
      // fails.
      EXPECT_EQ(kSecret, clear);
    }
  }
  // Known content goes in first, so the comparison further down shows that none of the refused
  // calls touched the output.
  std::vector<uint8_t> clear = {1, 2, 3};
  std::vector<uint8_t> damaged = sealed;
  // Unlike in the loop above, damage to the last byte must be refused on both platforms.
  damaged.back() ^= 0x80;
  EXPECT_FALSE(UnprotectForUser(damaged.data(), damaged.size(), &clear));
  // The sealed bytes themselves are shortened by one here, so nothing below may rely on them being
  // whole.
  sealed.pop_back();
  EXPECT_FALSE(UnprotectForUser(sealed.data(), sealed.size(), &clear));
  const std::vector<uint8_t> garbage(64, 0x5A);
  EXPECT_FALSE(UnprotectForUser(garbage.data(), garbage.size(), &clear));
  EXPECT_FALSE(UnprotectForUser(nullptr, 0, &clear));
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), clear);
  EXPECT_FALSE(ProtectForUser(kSecret.data(), kSecret.size(), nullptr));
}

#if !defined(_WIN32)
// The POSIX form is checked whole: any damage is refused.
TEST_F(ProtectTest, AnyDamageIsRefusedOnPosix) {
  std::vector<uint8_t> sealed;
  ASSERT_TRUE(ProtectForUser(kSecret.data(), kSecret.size(), &sealed));
  for (size_t i = 0; i < sealed.size(); ++i) {
    std::vector<uint8_t> damaged = sealed;
    damaged[i] ^= 0x01;
    std::vector<uint8_t> clear;
    EXPECT_FALSE(UnprotectForUser(damaged.data(), damaged.size(), &clear)) << i;
  }
}
#endif

#if !defined(_WIN32)
namespace fs = std::filesystem;

TEST_F(ProtectTest, TheKeyIsMadeOnceAndOnlyTheUserMayReadIt) {
  std::vector<uint8_t> sealed;
  std::vector<uint8_t> clear;
  // Nothing to turn back without a key, and asking makes none.
  const std::vector<uint8_t> garbage(64, 0x01);
  // This has to come before the first ProtectForUser of the test, which makes the key.
  EXPECT_FALSE(UnprotectForUser(garbage.data(), garbage.size(), &clear));
  EXPECT_FALSE(fs::exists(KeyFile()));

  ASSERT_TRUE(ProtectForUser(kSecret.data(), kSecret.size(), &sealed));
  ASSERT_TRUE(fs::exists(KeyFile()));
  EXPECT_EQ(32u, fs::file_size(KeyFile()));
  // The mask leaves the read, write and execute bits of owner, group and others, so this asks for
  // exactly 0600, and the next check for 0700 on the folder.
  EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write,
            fs::status(KeyFile()).permissions() & fs::perms::all);
  EXPECT_EQ(fs::perms::owner_all,
            fs::status(KeyFile().parent_path()).permissions() & fs::perms::all);
  const auto keyTime = fs::last_write_time(KeyFile());
  std::vector<uint8_t> second;
  ASSERT_TRUE(ProtectForUser(kSecret.data(), kSecret.size(), &second));
  // An unchanged write time shows that the second call used the key already there; the first
  // sealed bytes still opening afterwards shows the same.
  EXPECT_EQ(keyTime, fs::last_write_time(KeyFile()));
  ASSERT_TRUE(UnprotectForUser(sealed.data(), sealed.size(), &clear));

  // A key others may read protects nothing: it is not used.
  fs::permissions(KeyFile(), fs::perms::group_read, fs::perm_options::add);
  EXPECT_FALSE(UnprotectForUser(sealed.data(), sealed.size(), &clear));
  EXPECT_FALSE(ProtectForUser(kSecret.data(), kSecret.size(), &second));
}

// Another thread of the process makes the first key while this one is
// writing its own: both protect under the one key that is put in place.
TEST_F(ProtectTest, TwoThreadsMakingTheFirstKeyAgreeOnIt) {
  std::vector<uint8_t> other;
  bool otherDone = false;
  seam::Fault meanwhile;
  meanwhile.calls = seam::Named("write");
  meanwhile.action = seam::Action::kRunFirst;
  meanwhile.run = [&] {
    otherDone = ProtectForUser(kSecret.data(), kSecret.size(), &other);
  };
  seam::Arm(meanwhile);
  std::vector<uint8_t> sealed;
  const bool done = ProtectForUser(kSecret.data(), kSecret.size(), &sealed);
  seam::Restore();
  ASSERT_TRUE(otherDone);
  ASSERT_TRUE(done);
  for (const std::vector<uint8_t>* form : {&sealed, &other}) {
    std::vector<uint8_t> clear;
    ASSERT_TRUE(UnprotectForUser(form->data(), form->size(), &clear));
    EXPECT_EQ(kSecret, clear);
  }
}

TEST_F(ProtectTest, AnotherKeyCannotTurnItBack) {
  std::vector<uint8_t> sealed;
  ASSERT_TRUE(ProtectForUser(kSecret.data(), kSecret.size(), &sealed));
  TempFolder other;
  ScopedEnv otherUser("XDG_CONFIG_HOME", other.root().string());
  std::vector<uint8_t> clear;
  std::vector<uint8_t> mine;
  // Protecting under the second folder makes a key there first, so the refusal below comes from a
  // key that does not match and not from a missing one.
  ASSERT_TRUE(ProtectForUser(kSecret.data(), kSecret.size(), &mine));
  EXPECT_FALSE(UnprotectForUser(sealed.data(), sealed.size(), &clear));
}

TEST_F(ProtectTest, ARelativeConfigHomeFallsBackToTheHome) {
  TempFolder home;
  ScopedEnv homeVariable("HOME", home.root().string());
  // This hides the absolute path the fixture set, until the end of the test.
  ScopedEnv relative("XDG_CONFIG_HOME", "relative/config");
  std::vector<uint8_t> sealed;
  ASSERT_TRUE(ProtectForUser(kSecret.data(), kSecret.size(), &sealed));
  EXPECT_TRUE(fs::exists(home.root() / ".config" / "lobbystore" / "user.key"));
  // A relative path is looked up from the working directory, where nothing may have been created.
  EXPECT_FALSE(fs::exists("relative"));
}
#endif

}  // namespace
}  // namespace lobbystore::platform
