// Shared pieces of the platform tests: a temporary folder per test, byte
// checks through the standard library (independent of the layer under
// test) and a guard that restores the system-call table.
#ifndef LOBBYSTORE_TESTS_PLATFORM_PLATFORM_TEST_UTIL_H_
#define LOBBYSTORE_TESTS_PLATFORM_PLATFORM_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "platform/platform.h"
#include "platform/testing/test_seam.h"
#include "support/temp_folder.h"

namespace lobbystore::platform::testing {

namespace fs = std::filesystem;

constexpr char16_t kSeparator = lobbystore::test::TempFolder::kSeparator;

using lobbystore::test::TempFolder;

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

// Ends every fault and replacement of the test seam when it goes out of
// scope.
class SeamGuard {
 public:
  SeamGuard() = default;
  ~SeamGuard() { seam::Restore(); }
  SeamGuard(const SeamGuard&) = delete;
  SeamGuard& operator=(const SeamGuard&) = delete;
};

}  // namespace lobbystore::platform::testing

#endif  // LOBBYSTORE_TESTS_PLATFORM_PLATFORM_TEST_UTIL_H_
