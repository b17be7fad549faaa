// Byte layout of Buddies.dat: sections of one user each, back to back, with
// no file header. Offsets count from the start of a section.
#ifndef LOBBYSTORE_BUDDY_BUDDY_LAYOUT_H_
#define LOBBYSTORE_BUDDY_BUDDY_LAYOUT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "lobbystore/records.h"

namespace lobbystore::buddy {

inline constexpr const char16_t* kBuddyFilePath =
    u"config\\Dynamic\\Buddies.dat";

inline constexpr uint32_t kSectionSize = 120807;
inline constexpr uint32_t kSectionHeadSize = 8;  // SectionSize and OwnerUin
inline constexpr int32_t kCountOffset = 14;
inline constexpr int32_t kHeaderByteOffset = 16;
inline constexpr int32_t kExtraBlockOffset = 17;
inline constexpr int32_t kRelationsOffset = 17819;
inline constexpr uint32_t kRelationTableSize =
    kMaxRelations * sizeof(RelationRecord);
inline constexpr int32_t kTrailerOffset = 120801;

// From RelationCount to the relation table.
inline constexpr int32_t kCountToRelations =
    kRelationsOffset - kCountOffset - 2;

static_assert(kRelationTableSize == 102982);
static_assert(kCountToRelations == 17803);
static_assert(kExtraBlockOffset + kExtraBlockSize == kRelationsOffset);
static_assert(kRelationsOffset + kRelationTableSize == kTrailerOffset);
static_assert(kTrailerOffset + 6 == kSectionSize);
// The caller's record is the section with a 2-byte first field.
static_assert(sizeof(BuddyList) + 2 == kSectionSize);
static_assert(offsetof(BuddyList, RelationCount) + 2 == kCountOffset);
static_assert(offsetof(BuddyList, Relations) + 2 == kRelationsOffset);
static_assert(offsetof(BuddyList, TrailerShort1) + 2 == kTrailerOffset);

// One field of the caller's BuddyList: its place in the record and its
// width. In the section each field lies two bytes further on.
struct ListField {
  size_t offset;
  uint32_t size;
};

inline constexpr ListField kOwnerUin = {offsetof(BuddyList, OwnerUin), 4};
inline constexpr ListField kHeaderWord = {offsetof(BuddyList, HeaderWord), 4};
inline constexpr ListField kHeaderShort = {offsetof(BuddyList, HeaderShort), 2};
inline constexpr ListField kRelationCount = {offsetof(BuddyList, RelationCount),
                                             2};
inline constexpr ListField kHeaderByte = {offsetof(BuddyList, HeaderByte), 1};
inline constexpr ListField kExtraBlock = {offsetof(BuddyList, ExtraBlock),
                                          kExtraBlockSize};
inline constexpr ListField kRelations = {offsetof(BuddyList, Relations),
                                         kRelationTableSize};
inline constexpr ListField kTrailerShort1 = {offsetof(BuddyList, TrailerShort1),
                                             2};
inline constexpr ListField kTrailerShort2 = {offsetof(BuddyList, TrailerShort2),
                                             2};
inline constexpr ListField kTrailerByte1 = {offsetof(BuddyList, TrailerByte1),
                                            1};
inline constexpr ListField kTrailerByte2 = {offsetof(BuddyList, TrailerByte2),
                                            1};

// Every field after SectionSize, in file order.
inline constexpr ListField kFieldsInFileOrder[] = {
    kOwnerUin,      kHeaderWord,   kHeaderShort, kRelationCount,
    kHeaderByte,    kExtraBlock,   kRelations,   kTrailerShort1,
    kTrailerShort2, kTrailerByte1, kTrailerByte2};
// The fields after SectionSize and before RelationCount, and those after
// the relation table: each lies back to back in the list as in the section,
// so it goes in one call.
inline constexpr ListField kSectionHeadRun = {
    kOwnerUin.offset, kOwnerUin.size + kHeaderWord.size + kHeaderShort.size};
inline constexpr ListField kTrailerRun = {
    kTrailerShort1.offset, kTrailerShort1.size + kTrailerShort2.size +
                               kTrailerByte1.size + kTrailerByte2.size};
static_assert(kSectionHeadRun.offset + kSectionHeadRun.size ==
              kRelationCount.offset);
static_assert(kTrailerRun.offset + kTrailerRun.size == sizeof(BuddyList));

inline const uint8_t* FieldOf(const BuddyList& list, const ListField& field) {
  return reinterpret_cast<const uint8_t*>(&list) + field.offset;
}
inline uint8_t* FieldOf(BuddyList& list, const ListField& field) {
  return reinterpret_cast<uint8_t*>(&list) + field.offset;
}

// A zeroed table of every slot on the heap, or null when memory is short:
// two of them on the stack would take a fifth of a 1 MB thread stack.
inline std::unique_ptr<RelationRecord[]> NewRelationTable() {
  return std::unique_ptr<RelationRecord[]>(new (std::nothrow)
                                               RelationRecord[kMaxRelations]());
}
// As NewRelationTable, left unfilled, for a caller that fills every slot or
// uses none of a table its read did not fill.
inline std::unique_ptr<RelationRecord[]> NewUnfilledRelationTable() {
  return std::unique_ptr<RelationRecord[]>(new (std::nothrow)
                                               RelationRecord[kMaxRelations]);
}

}  // namespace lobbystore::buddy

#endif  // LOBBYSTORE_BUDDY_BUDDY_LAYOUT_H_
