// Shared test fixtures: a temporary folder that stands for the host
// executable's folder, file access through the platform layer, and the host
// kit's captured log lines.
#ifndef LOBBYSTORE_TESTS_SUPPORT_TEST_ENV_H_
#define LOBBYSTORE_TESTS_SUPPORT_TEST_ENV_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_folder.h"

namespace lobbystore::test {

std::u16string ToU16(std::string_view utf8);
std::string ToUtf8(std::u16string_view text);
std::filesystem::path ToFsPath(std::u16string_view path);
std::u16string FromFsPath(const std::filesystem::path& path);

// Whole-file access through the platform layer, so that the case-insensitive
// path mapping applies on POSIX. ReadFileBytes of a missing file is empty.
std::vector<uint8_t> ReadFileBytes(const std::u16string& path);
bool WriteFileBytes(const std::u16string& path,
                    const std::vector<uint8_t>& bytes);
bool FileExists(const std::u16string& path);
// The names in a folder, "." and ".." left out; side files that a save left
// behind show up here.
std::vector<std::u16string> FolderEntries(const std::u16string& folder);
inline size_t CountFolderEntries(const std::u16string& folder) {
  return FolderEntries(folder).size();
}

struct LogLine {
  std::u16string channel;
  std::u16string label;
  std::u16string text;
  int32_t level;
};
std::vector<LogLine> LogLines();
// Lines whose text equals text.
int CountLogLines(std::u16string_view text);

// Every test that touches files derives from this: SetUp makes a fresh
// folder and points the executable path at "<folder>/host.exe"; TearDown
// puts the system-call table and the executable path back, and removes the
// folder. Log lines and host-kit refusals start cleared.
class ExeFolderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The folder, without a trailing separator.
  const std::u16string& Folder() const { return folder_; }
  // The folder joined with a relative data path by one backslash.
  std::u16string PathOf(std::u16string_view relative) const;
  // Creates folders (relative, backslash separated) below the folder.
  void MakeFolders(std::u16string_view relative) const;

 private:
  std::unique_ptr<TempFolder> root_;
  std::u16string folder_;
};

}  // namespace lobbystore::test

#endif  // LOBBYSTORE_TESTS_SUPPORT_TEST_ENV_H_
