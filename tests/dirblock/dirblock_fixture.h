// Shared pieces of the directory-server block storage tests: an object
// made at the progress level, byte builders for the two file formats and
// the system-call faults the tests inject.
#ifndef LOBBYSTORE_TESTS_DIRBLOCK_DIRBLOCK_FIXTURE_H_
#define LOBBYSTORE_TESTS_DIRBLOCK_DIRBLOCK_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hostkit.h"
#include "lobbystore/interfaces.h"
#include "platform/platform.h"
#include "platform/testing/test_seam.h"
#include "support/fault_injection.h"
#include "support/test_env.h"

namespace lobbystore::test {

inline constexpr char16_t kChannel[] = u"DirServerBlockDataStorage";

inline void AppendLe32(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    bytes.push_back(static_cast<uint8_t>(value >> shift));
  }
}

// count bytes counting up from first.
inline std::vector<uint8_t> Pattern(size_t count, uint8_t first = 0) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) {
    bytes[i] = static_cast<uint8_t>(first + i);
  }
  return bytes;
}

// A block file as the format has it: Id, Word1, Word2, Length, data.
inline std::vector<uint8_t> BlockFileBytes(uint32_t id, uint32_t word1,
                                           uint32_t word2, uint32_t length,
                                           const std::vector<uint8_t>& data) {
  std::vector<uint8_t> bytes;
  AppendLe32(bytes, id);
  AppendLe32(bytes, word1);
  AppendLe32(bytes, word2);
  AppendLe32(bytes, length);
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

// An info file: hash, length, data.
inline std::vector<uint8_t> InfoFileBytes(const std::vector<uint8_t>& hash,
                                          uint32_t length,
                                          const std::vector<uint8_t>& data) {
  std::vector<uint8_t> bytes = hash;
  AppendLe32(bytes, length);
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

inline std::vector<uint8_t> Prefix(const std::vector<uint8_t>& bytes,
                                   size_t count) {
  return std::vector<uint8_t>(bytes.begin(), bytes.begin() + count);
}

// Faults of this storage's own through the test seam (the shared ones are
// in support/fault_injection.h); the fixture's TearDown restores the seam.
struct Faults {
  static void DeleteFails() {
    FailCalls(platform::seam::OfClass(platform::seam::kDeletesFile),
              platform::ErrorAccessDenied());
  }

  static void SeekFails() {
    FailCalls(platform::seam::OfClass(platform::seam::kMovesPosition,
                                      platform::seam::Group::kFiles),
              platform::ErrorIo());
  }

  // factory.dll is not loaded; every other module is found as usual.
  static void NoFactory() { platform::seam::HideLoadedModule(u"factory.dll"); }
};

class DirBlockTest : public ExeFolderTest {
 protected:
  void SetUp() override {
    ExeFolderTest::SetUp();
    // The sink gives a switch its level once, when it registers.
    hostkit_log_set_level(reinterpret_cast<const uint16_t*>(kChannel), 512);
    store_ = static_cast<IDirServerBlockDataStorage*>(
        CreateObject(kDirServerBlockDataStorageId));
    ASSERT_NE(nullptr, store_);
    hostkit_log_clear_lines();
  }

  void TearDown() override {
    if (store_ != nullptr) store_->Release();
    ExeFolderTest::TearDown();
  }

  static std::u16string BlockRelative(uint32_t id) {
    return u"Config\\Dynamic\\DirBlock\\" + ToU16(std::to_string(id)) + u".dat";
  }
  std::u16string BlockPath(uint32_t id) const {
    return PathOf(BlockRelative(id));
  }
  std::u16string BlockFolder() const {
    return PathOf(u"Config\\Dynamic\\DirBlock");
  }
  // Writes a fixture block file, making its folder.
  void PutBlockFile(uint32_t id, const std::vector<uint8_t>& bytes) const {
    MakeFolders(u"Config\\Dynamic\\DirBlock");
    ASSERT_TRUE(WriteFileBytes(BlockPath(id), bytes));
  }

  // The texts of the lines logged since the last clear, in order.
  static std::vector<std::u16string> Texts() {
    std::vector<std::u16string> texts;
    for (const LogLine& line : LogLines()) texts.push_back(line.text);
    return texts;
  }
  // Lines that start with head and end with tail (for lines that carry a
  // handle value in the middle).
  static int CountLinesLike(std::u16string_view head,
                            std::u16string_view tail) {
    int count = 0;
    for (const std::u16string& text : Texts()) {
      if (text.size() >= head.size() + tail.size() &&
          text.compare(0, head.size(), head) == 0 &&
          text.compare(text.size() - tail.size(), tail.size(), tail) == 0) {
        ++count;
      }
    }
    return count;
  }
  static std::u16string Number(uint64_t value) {
    return ToU16(std::to_string(value));
  }

  IDirServerBlockDataStorage* store_ = nullptr;
};

}  // namespace lobbystore::test

#endif  // LOBBYSTORE_TESTS_DIRBLOCK_DIRBLOCK_FIXTURE_H_
