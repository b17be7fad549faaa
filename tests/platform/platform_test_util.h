// Shared pieces of the platform tests: a temporary folder per test, byte
// checks through the standard library (independent of the layer under
// test) and a guard that restores the system-call table.
#ifndef LOBBYSTORE_TESTS_PLATFORM_PLATFORM_TEST_UTIL_H_
#define LOBBYSTORE_TESTS_PLATFORM_PLATFORM_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "platform/platform.h"

namespace lobbystore::platform::testing {

namespace fs = std::filesystem;

constexpr char16_t kSeparator =
    static_cast<char16_t>(fs::path::preferred_separator);

// A fresh folder under the system's temporary folder, removed with all it
// holds (read-only files included) when the test ends.
class TempFolder {
 public:
  TempFolder() {
    static std::atomic<unsigned> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "lobbystore_platform_";
    if (info != nullptr) name += std::string(info->name()) + "_";
    name += std::to_string(
        std::chrono::steady_clock::now().time_since_epoch().count() %
        1000000007);
    name += "_" + std::to_string(counter++);
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    root_ = fs::temp_directory_path() / name;
    std::error_code error;
    fs::create_directories(root_, error);
    EXPECT_FALSE(error) << error.message();
  }

  ~TempFolder() {
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root_, error);
         !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
      SetReadOnly(it->path().u16string().c_str(), false);
    }
    fs::remove_all(root_, error);
  }

  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const fs::path& root() const { return root_; }
  std::u16string Path() const { return root_.u16string(); }
  // name may hold further separators of this system.
  std::u16string Path(const std::u16string& name) const {
    return root_.u16string() + kSeparator + name;
  }

 private:
  fs::path root_;
};

inline fs::path ToFs(const std::u16string& path) { return fs::path(path); }

inline bool WriteWhole(const std::u16string& path, const std::string& bytes) {
  std::ofstream out(ToFs(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

inline std::string ReadWhole(const std::u16string& path) {
  std::ifstream in(ToFs(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

inline bool Exists(const std::u16string& path) {
  std::error_code error;
  return fs::exists(ToFs(path), error);
}

// Restores every entry of the system-call table when it goes out of scope.
class CallsGuard {
 public:
  CallsGuard() : saved_(Calls()) {}
  ~CallsGuard() { Calls() = saved_; }
  CallsGuard(const CallsGuard&) = delete;
  CallsGuard& operator=(const CallsGuard&) = delete;

 private:
  SystemCalls saved_;
};

}  // namespace lobbystore::platform::testing

#endif  // LOBBYSTORE_TESTS_PLATFORM_PLATFORM_TEST_UTIL_H_
