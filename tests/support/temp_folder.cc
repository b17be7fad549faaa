#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <system_error>

#include "platform/platform.h"

namespace lobbystore::test {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  // Short, so that tests near the path capacity keep their room.
  static std::atomic<unsigned> counter{0};
  const std::string name =
      "lobbystore_" +
      std::to_string(
          std::chrono::steady_clock::now().time_since_epoch().count() %
          1000000007) +
      "_" + std::to_string(counter++);
  root_ = fs::temp_directory_path() / name;
  std::error_code error;
  fs::create_directories(root_, error);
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
