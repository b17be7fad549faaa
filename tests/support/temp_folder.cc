#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <system_error>

#if defined(_WIN32)
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

#include "platform/platform.h"

namespace lobbystore::test {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  // Short, so that tests near the path capacity keep their room. The process
  // id keeps tests that run side by side apart, and the folder is made anew
  // (never taken over from a run that left it) so that none shares it.
  static std::atomic<unsigned> counter{0};
  const std::string prefix = "lobbystore_" + std::to_string(getpid()) + "_";
  std::error_code error;
  for (int tries = 0; tries < 1000; ++tries) {
    root_ = fs::temp_directory_path() / (prefix + std::to_string(counter++));
    if (fs::create_directory(root_, error) || error) break;
  }
  EXPECT_FALSE(error) << error.message();
}

TempFolder::~TempFolder() {
  std::error_code error;
  // Read-only files would stop the removal on Windows.
  for (auto it = fs::recursive_directory_iterator(root_, error);
       !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    platform::SetReadOnly(it->path().u16string().c_str(), false);
  }
  fs::remove_all(root_, error);
}

}  // namespace lobbystore::test
