// Shared pieces of the account tests: a fixture with the data folder, the
// per-user key folder pointed into it, and an AccountDataStorage made the
// way the host makes one; byte builders for Account.cfg slots and settings
// files.
#ifndef LOBBYSTORE_TESTS_ACCOUNT_ACCOUNT_TEST_UTIL_H_
#define LOBBYSTORE_TESTS_ACCOUNT_ACCOUNT_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lobbystore/interfaces.h"
#include "support/test_env.h"

namespace lobbystore::test {

inline constexpr char16_t kAccountCfg[] = u"Config\\Dynamic\\Account.cfg";
inline constexpr char16_t kInfoIni[] = u"Config\\Dynamic\\Info.ini";

inline std::u16string UserIni(uint32_t uin) {
  return u"Config\\Users\\" + ToU16(std::to_string(uin)) + u"\\Config.ini";
}

// One Account.cfg slot, byte by byte.
inline std::vector<uint8_t> SlotBytes(uint32_t uin, uint8_t savedFill,
                                      uint8_t saveDataFlag, uint32_t lastTime,
                                      uint8_t secondFlag) {
  std::vector<uint8_t> slot(26, 0);
  for (int i = 0; i < 4; ++i) slot[i] = static_cast<uint8_t>(uin >> (8 * i));
  for (int i = 0; i < 16; ++i) slot[4 + i] = savedFill;
  slot[20] = saveDataFlag;
  for (int i = 0; i < 4; ++i) {
    slot[21 + i] = static_cast<uint8_t>(lastTime >> (8 * i));
  }
  slot[25] = secondFlag;
  return slot;
}

inline uint32_t SlotUin(const std::vector<uint8_t>& file, size_t index) {
  uint32_t v = 0;
  std::memcpy(&v, file.data() + index * 26, 4);
  return v;
}
inline uint32_t SlotTime(const std::vector<uint8_t>& file, size_t index) {
  uint32_t v = 0;
  std::memcpy(&v, file.data() + index * 26 + 21, 4);
  return v;
}

inline std::vector<uint8_t> Join(
    const std::vector<std::vector<uint8_t>>& parts) {
  std::vector<uint8_t> out;
  for (const auto& part : parts)
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A UTF-16LE settings file with its mark, and an 8-bit one.
inline std::vector<uint8_t> Utf16File(std::u16string_view text) {
  std::vector<uint8_t> out = {0xFF, 0xFE};
  for (char16_t c : text) {
    out.push_back(static_cast<uint8_t>(c & 0xFF));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  return out;
}
inline std::vector<uint8_t> AnsiFile(std::string_view text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

inline std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Points the per-user key folder of the POSIX backend into a folder of the
// test, so that no test ever reads or makes a key in the real home.
class ScopedKeyFolder {
 public:
  explicit ScopedKeyFolder(const std::u16string& folder) {
#if !defined(_WIN32)
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved_ = old;
    std::string native = ToUtf8(folder);
    for (char& c : native) {
      if (c == '\\') c = '/';
    }
    setenv("XDG_CONFIG_HOME", native.c_str(), 1);
#else
    (void)folder;
#endif
  }
  ~ScopedKeyFolder() {
#if !defined(_WIN32)
    if (saved_) {
      setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
#endif
  }
  ScopedKeyFolder(const ScopedKeyFolder&) = delete;
  ScopedKeyFolder& operator=(const ScopedKeyFolder&) = delete;

 private:
  std::optional<std::string> saved_;
};

class AccountTest : public ExeFolderTest {
 protected:
  void SetUp() override {
    ExeFolderTest::SetUp();
    keys_.emplace(Folder() + u"\\keys");
    MakeFolders(u"Config\\Dynamic");
    storage_ =
        static_cast<IAccountDataStorage*>(CreateObject(kAccountDataStorageId));
    ASSERT_NE(nullptr, storage_);
  }
  void TearDown() override {
    if (storage_ != nullptr) storage_->Release();
    keys_.reset();
    ExeFolderTest::TearDown();
  }

  IAccountDataStorage* storage() { return storage_; }

  std::vector<uint8_t> Bytes(std::u16string_view relative) const {
    return ReadFileBytes(PathOf(relative));
  }
  void Put(std::u16string_view relative, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(WriteFileBytes(PathOf(relative), bytes));
  }
  // Writes a user folder's Config.ini, making the folder.
  void PutUserIni(uint32_t uin, const std::vector<uint8_t>& bytes) {
    MakeFolders(u"Config\\Users\\" + ToU16(std::to_string(uin)));
    Put(UserIni(uin), bytes);
  }

  static AccountRecord Record(uint32_t uin, std::u16string_view name = u"") {
    AccountRecord record = {};
    record.Uin = uin;
    for (size_t i = 0; i < name.size() && i < 127; ++i) {
      record.AccountName[i] = name[i];
    }
    return record;
  }

 private:
  std::optional<ScopedKeyFolder> keys_;
  IAccountDataStorage* storage_ = nullptr;
};

}  // namespace lobbystore::test

#endif  // LOBBYSTORE_TESTS_ACCOUNT_ACCOUNT_TEST_UTIL_H_
