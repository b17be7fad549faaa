// Shared pieces of the buddy storage tests: a fixture with the data folder
// made, the storage object at a chosen log level, records and lists with
// recognisable contents, and byte access to Buddies.dat.
#ifndef LOBBYSTORE_TESTS_BUDDY_BUDDY_FIXTURE_H_
#define LOBBYSTORE_TESTS_BUDDY_BUDDY_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "buddy/buddy_server_data_storage.h"
#include "hostkit.h"
#include "lobbystore/records.h"
#include "support/test_env.h"

namespace lobbystore::test {

inline constexpr uint32_t kSection = 120807;
inline constexpr size_t kCountAt = 14;
inline constexpr size_t kRelationsAt = 17819;
inline constexpr size_t kTrailerAt = 120801;
inline constexpr size_t kRecordSize = sizeof(RelationRecord);
inline constexpr size_t kShortTextAt = offsetof(RelationRecord, ShortText);
inline constexpr size_t kLongTextAt = offsetof(RelationRecord, LongText);

// A field of a packed record by value: gtest would bind a reference to it,
// and the field need not be aligned.
template <typename T>
T Val(T value) {
  return value;
}

struct StorageDeleter {
  void operator()(BuddyServerDataStorage* storage) const { storage->Release(); }
};
using Storage = std::unique_ptr<BuddyServerDataStorage, StorageDeleter>;

// Writes text (and a terminator when it fits) into a text field of a
// record, given by its offset; the field is units characters wide.
inline void PutText(RelationRecord& record, size_t fieldAt, size_t units,
                    std::u16string_view text) {
  auto* field = reinterpret_cast<uint8_t*>(&record) + fieldAt;
  std::memset(field, 0, units * 2);
  const size_t n = text.size() < units ? text.size() : units;
  std::memcpy(field, text.data(), n * 2);
}

// The text of a field up to its terminator or its end.
inline std::u16string TextOf(const RelationRecord& record, size_t fieldAt,
                             size_t units) {
  const auto* field = reinterpret_cast<const uint8_t*>(&record) + fieldAt;
  std::u16string text;
  for (size_t i = 0; i < units; ++i) {
    const char16_t c =
        static_cast<char16_t>(field[2 * i] | (field[2 * i + 1] << 8));
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

inline std::u16string Number(uint32_t value) {
  return ToU16(std::to_string(value));
}

// A record whose every field tells its buddy number: list words b+1, b+2,
// detail word b+3, texts "s<b>" and "l<b>".
inline RelationRecord Record(uint32_t buddy) {
  RelationRecord record{};
  record.BuddyUin = buddy;
  record.ListWord1 = buddy + 1;
  record.ListWord2 = buddy + 2;
  record.DetailWord = buddy + 3;
  record.DetailByte1 = static_cast<uint8_t>(buddy % 200);
  record.DetailByte2 = 7;
  PutText(record, kShortTextAt, 32, u"s" + Number(buddy));
  PutText(record, kLongTextAt, 129, u"l" + Number(buddy));
  record.DetailByte3 = 5;
  return record;
}

// A list of owner with count records for buddies first, first + 1, ...;
// the slots after them hold records too (a new section stores them), and
// every header, extra and trailer byte is set.
inline std::unique_ptr<BuddyList> List(uint32_t owner, int count,
                                       uint32_t first = 1000,
                                       uint8_t fill = 0x5A) {
  auto list = std::make_unique<BuddyList>();
  std::memset(list.get(), 0, sizeof(BuddyList));
  list->Size = 0x1234;
  list->OwnerUin = owner;
  list->HeaderWord = 0xA1B2C3D4u;
  list->HeaderShort = 0x0E0F;
  list->RelationCount = static_cast<uint16_t>(count);
  list->HeaderByte = 0x99;
  std::memset(list->ExtraBlock, fill, kExtraBlockSize);
  for (int i = 0; i < kMaxRelations; ++i) {
    list->Relations[i] = i < count ? Record(first + i) : Record(900000 + i);
  }
  list->TrailerShort1 = 0x1111;
  list->TrailerShort2 = 0x2222;
  list->TrailerByte1 = 0x33;
  list->TrailerByte2 = 0x44;
  return list;
}

inline uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint32_t>(bytes.at(at)) | (bytes.at(at + 1) << 8) |
         (bytes.at(at + 2) << 16) |
         (static_cast<uint32_t>(bytes.at(at + 3)) << 24);
}
inline uint16_t Le16(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes.at(at) | (bytes.at(at + 1) << 8));
}
inline void PutLe32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
}
inline void PutLe16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
  bytes.at(at) = static_cast<uint8_t>(value);
  bytes.at(at + 1) = static_cast<uint8_t>(value >> 8);
}

// A section built byte by byte: head, the given count, the given records
// in the first slots and zeros elsewhere.
inline std::vector<uint8_t> SectionBytes(
    uint32_t owner, uint16_t count, const std::vector<RelationRecord>& records,
    uint32_t sectionSize = kSection) {
  std::vector<uint8_t> bytes(kSection, 0);
  PutLe32(bytes, 0, sectionSize);
  PutLe32(bytes, 4, owner);
  PutLe16(bytes, kCountAt, count);
  for (size_t i = 0; i < records.size(); ++i) {
    std::memcpy(bytes.data() + kRelationsAt + i * kRecordSize, &records[i],
                kRecordSize);
  }
  return bytes;
}

// The record in a slot of the section that starts at sectionAt.
inline RelationRecord SlotOf(const std::vector<uint8_t>& bytes, int slot,
                             size_t sectionAt = 0) {
  RelationRecord record;
  std::memcpy(&record,
              bytes.data() + sectionAt + kRelationsAt + slot * kRecordSize,
              kRecordSize);
  return record;
}

inline bool SameRecord(const RelationRecord& a, const RelationRecord& b) {
  return std::memcmp(&a, &b, kRecordSize) == 0;
}

inline bool AllZero(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    if (bytes.at(i) != 0) return false;
  }
  return true;
}

// The image of a list as its section is stored: 120807 as SectionSize,
// then every field but Size.
inline std::vector<uint8_t> SectionOf(const BuddyList& list) {
  std::vector<uint8_t> bytes(kSection, 0);
  PutLe32(bytes, 0, kSection);
  std::memcpy(bytes.data() + 4, reinterpret_cast<const uint8_t*>(&list) + 2,
              sizeof(BuddyList) - 2);
  return bytes;
}

class BuddyTest : public ExeFolderTest {
 protected:
  void SetUp() override {
    ExeFolderTest::SetUp();
    MakeFolders(u"config\\Dynamic");
  }

  std::u16string BuddyFile() const {
    return PathOf(u"config\\Dynamic\\Buddies.dat");
  }
  std::vector<uint8_t> FileBytes() const { return ReadFileBytes(BuddyFile()); }
  void PutFile(const std::vector<uint8_t>& bytes) const {
    ASSERT_TRUE(WriteFileBytes(BuddyFile(), bytes));
  }

  // The level reaches the switch when it registers, so it is set first.
  Storage Make(int32_t level = 0) const {
    hostkit_log_set_level(
        reinterpret_cast<const uint16_t*>(u"BuddyServerDataStorage"), level);
    auto* object = static_cast<IBuddyServerDataStorage*>(
        CreateObject(kBuddyServerDataStorageId));
    return Storage(static_cast<BuddyServerDataStorage*>(object));
  }
};

}  // namespace lobbystore::test

#endif  // LOBBYSTORE_TESTS_BUDDY_BUDDY_FIXTURE_H_
