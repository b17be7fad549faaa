// Records that cross the interface, laid out byte for byte as the host and
// the data files expect.
#ifndef LOBBYSTORE_RECORDS_H_
#define LOBBYSTORE_RECORDS_H_

#include <cstddef>
#include <cstdint>

namespace lobbystore {

constexpr int kMaxRelations = 302;
constexpr int kExtraBlockSize = 17802;

#pragma pack(push, 1)

// One buddy of a relation list; 341 bytes, packed.
struct RelationRecord {
  uint32_t BuddyUin;
  uint32_t ListWord1;
  uint32_t ListWord2;
  uint32_t DetailWord;
  uint8_t DetailByte1;
  uint8_t DetailByte2;
  char16_t ShortText[32];
  char16_t LongText[129];
  uint8_t DetailByte3;
};

// The caller's image of one user's section of Buddies.dat; 120805 bytes.
struct BuddyList {
  uint16_t Size;
  uint32_t OwnerUin;
  uint32_t HeaderWord;
  uint16_t HeaderShort;
  uint16_t RelationCount;
  uint8_t HeaderByte;
  uint8_t ExtraBlock[kExtraBlockSize];
  RelationRecord Relations[kMaxRelations];
  uint16_t TrailerShort1;
  uint16_t TrailerShort2;
  uint8_t TrailerByte1;
  uint8_t TrailerByte2;
};

#pragma pack(pop)

static_assert(sizeof(RelationRecord) == 341);
static_assert(offsetof(RelationRecord, DetailWord) == 12);
static_assert(offsetof(RelationRecord, ShortText) == 18);
static_assert(offsetof(RelationRecord, LongText) == 82);
static_assert(offsetof(RelationRecord, DetailByte3) == 340);
static_assert(sizeof(BuddyList) == 120805);
static_assert(offsetof(BuddyList, RelationCount) == 12);
static_assert(offsetof(BuddyList, ExtraBlock) == 15);
static_assert(offsetof(BuddyList, Relations) == 17817);
static_assert(offsetof(BuddyList, TrailerShort1) == 120799);

// A directory-tree block as the host hands it over; natural alignment.
struct DirTreeBlock {
  uint32_t Reserved;  // never read or written by the block operations
  uint32_t Id;
  uint32_t Word1;
  uint32_t Word2;
  uint8_t Unused[16];  // never read or written by the block operations
  uint32_t Length;
  uint8_t* Data;
};

static_assert(offsetof(DirTreeBlock, Id) == 4);
static_assert(offsetof(DirTreeBlock, Length) == 32);
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(DirTreeBlock, Data) == 36);
static_assert(sizeof(DirTreeBlock) == 40);
#else
static_assert(offsetof(DirTreeBlock, Data) == 40);
static_assert(sizeof(DirTreeBlock) == 48);
#endif

// One saved account; 300 bytes with natural alignment.
struct AccountRecord {
  uint16_t Size;
  uint32_t Uin;
  char16_t AccountName[128];
  int32_t AccType;
  uint32_t LastTime;
  int32_t IfIncog;
  int32_t SaveDataFlag;
  uint8_t SavedData[16];
  int32_t SecondFlag;
};

static_assert(sizeof(AccountRecord) == 300);
static_assert(offsetof(AccountRecord, Uin) == 4);
static_assert(offsetof(AccountRecord, AccountName) == 8);
static_assert(offsetof(AccountRecord, AccType) == 264);
static_assert(offsetof(AccountRecord, SavedData) == 280);
static_assert(offsetof(AccountRecord, SecondFlag) == 296);

constexpr int kMaxListedAccounts = 20;

struct AccountList {
  uint16_t Reserved;
  uint16_t Count;
  AccountRecord Records[kMaxListedAccounts];
};

static_assert(offsetof(AccountList, Records) == 4);
static_assert(sizeof(AccountList) == 6004);

// Proxy settings; 1040 bytes with natural alignment.
struct ProxySettings {
  uint16_t Size;
  int32_t IfUseProxy;
  int32_t ProxyType;
  uint16_t ProxyPort;
  char16_t ProxyIP[128];
  char16_t ProxyUserName[128];
  char16_t ProxyUserPwd[128];
  char16_t ProxyDomain[128];
};

static_assert(sizeof(ProxySettings) == 1040);
static_assert(offsetof(ProxySettings, ProxyPort) == 12);
static_assert(offsetof(ProxySettings, ProxyIP) == 14);
static_assert(offsetof(ProxySettings, ProxyUserPwd) == 526);
static_assert(offsetof(ProxySettings, ProxyDomain) == 782);

}  // namespace lobbystore

#endif  // LOBBYSTORE_RECORDS_H_
