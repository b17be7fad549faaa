/// \file
/// Records that cross the interface, laid out byte for byte as the host and
/// the data files expect. The static_asserts pin every size and offset a
/// host relies on.
#ifndef LOBBYSTORE_RECORDS_H_
#define LOBBYSTORE_RECORDS_H_

#include <cstddef>
#include <cstdint>

namespace lobbystore {

/// Relation records a buddy list holds (BuddyList::Relations).
constexpr int kMaxRelations = 302;
/// Bytes of BuddyList::ExtraBlock.
constexpr int kExtraBlockSize = 17802;

#pragma pack(push, 1)

/// One buddy of a relation list; 341 bytes, packed. Apart from BuddyUin the
/// fields are the host's: the library stores them and gives them back. The
/// fields from DetailWord on are the details that a list-only save
/// (SaveBuddyList with onlyList != 0) keeps from the file.
struct RelationRecord {
  uint32_t BuddyUin;       ///< The buddy's number; records match by it alone.
  uint32_t ListWord1;      ///< Always taken from the caller.
  uint32_t ListWord2;      ///< Always taken from the caller.
  uint32_t DetailWord;     ///< Read singly by GetBuddyDetailWord.
  uint8_t DetailByte1;     ///< A detail byte.
  uint8_t DetailByte2;     ///< A detail byte.
  char16_t ShortText[32];  ///< UTF-16, terminated within the field.
  char16_t LongText[129];  ///< UTF-16, terminated within the field.
  uint8_t DetailByte3;     ///< A detail byte.
};

/// The caller's image of one user's section of Buddies.dat; 120805 bytes,
/// packed. Every field but Size is stored to and loaded from the section's
/// field of the same name; the header and trailer fields are the host's.
struct BuddyList {
  /// Never stored; a load sets it to the low 16 bits of the stored section
  /// size (120807).
  uint16_t Size;
  uint32_t OwnerUin;       ///< The user whose list this is; found by it.
  uint32_t HeaderWord;     ///< Stored as the caller gave it.
  uint16_t HeaderShort;    ///< Stored as the caller gave it.
  uint16_t RelationCount;  ///< Records of Relations in use, 0 to 302.
  uint8_t HeaderByte;      ///< Stored as the caller gave it.
  /// Stored when the section is created, never written afterwards.
  uint8_t ExtraBlock[kExtraBlockSize];
  /// The list in order; the first RelationCount records are in use.
  RelationRecord Relations[kMaxRelations];
  uint16_t TrailerShort1;  ///< Stored as the caller gave it.
  uint16_t TrailerShort2;  ///< Stored as the caller gave it.
  uint8_t TrailerByte1;    ///< Stored as the caller gave it.
  uint8_t TrailerByte2;    ///< Stored as the caller gave it.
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

/// A directory-tree block as the host hands it over; natural alignment.
struct DirTreeBlock {
  uint32_t Reserved;   ///< Never read or written by the block operations.
  uint32_t Id;         ///< The block's number, which names its file.
  uint32_t Word1;      ///< Stored and given back unchanged.
  uint32_t Word2;      ///< Stored and given back unchanged.
  uint8_t Unused[16];  ///< Never read or written by the block operations.
  uint32_t Length;     ///< Bytes at Data.
  /// The block's bytes. After LoadDirBlock, a host block that the caller
  /// frees with MemoryAllocator::Free.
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

/// One saved account; 300 bytes with natural alignment. AccountName,
/// AccType and IfIncog are the account's login settings (its Config.ini);
/// the rest is its slot in Account.cfg.
struct AccountRecord {
  uint16_t Size;  ///< Set to 300 when a slot fills the record; never read.
  uint32_t Uin;   ///< The account's number; 10000 or less is no account.
  char16_t AccountName[128];  ///< The account's name, terminated.
  int32_t AccType;            ///< The account type.
  /// When the slot was last saved, in seconds since 1970 (UTC). SaveAccount
  /// stores the time of the save, not this field.
  uint32_t LastTime;
  int32_t IfIncog;  ///< Incognito flag: stored as 1 when nonzero, else 0.
  /// Nonzero: SavedData is kept. Zero: SavedData is cleared at the next
  /// save of any account. Only the low byte is stored.
  int32_t SaveDataFlag;
  uint8_t SavedData[16];  ///< The caller's bytes, never interpreted.
  int32_t SecondFlag;     ///< The caller's flag; only the low byte is stored.
};

static_assert(sizeof(AccountRecord) == 300);
static_assert(offsetof(AccountRecord, Uin) == 4);
static_assert(offsetof(AccountRecord, AccountName) == 8);
static_assert(offsetof(AccountRecord, AccType) == 264);
static_assert(offsetof(AccountRecord, SavedData) == 280);
static_assert(offsetof(AccountRecord, SecondFlag) == 296);

/// Accounts an AccountList holds.
constexpr int kMaxListedAccounts = 20;

/// The caller's buffer for LoadAccountList; 6004 bytes.
struct AccountList {
  uint16_t Reserved;                          ///< Never read or written.
  uint16_t Count;                             ///< Records filled.
  AccountRecord Records[kMaxListedAccounts];  ///< Newest LastTime first.
};

static_assert(offsetof(AccountList, Records) == 4);
static_assert(sizeof(AccountList) == 6004);

/// Proxy settings, the ProxySet section of Info.ini; 1040 bytes with
/// natural alignment. The texts are terminated within their fields.
struct ProxySettings {
  uint16_t Size;  ///< Set to 1040 by ReadProxySettings; never read.
  /// Stored as 1 when nonzero, else 0; read back as the stored integer.
  int32_t IfUseProxy;
  /// 1 or 2: stored as 1 for 2, else 0. A stored 1 reads as 2, a stored 0
  /// (or none) as 1; another stored value leaves the field.
  int32_t ProxyType;
  uint16_t ProxyPort;           ///< The port; a read keeps the low 16 bits.
  char16_t ProxyIP[128];        ///< The proxy's address.
  char16_t ProxyUserName[128];  ///< The user name at the proxy.
  /// The password in the clear; stored only in protected form.
  char16_t ProxyUserPwd[128];
  char16_t ProxyDomain[128];  ///< The user's domain at the proxy.
};

static_assert(sizeof(ProxySettings) == 1040);
static_assert(offsetof(ProxySettings, ProxyPort) == 12);
static_assert(offsetof(ProxySettings, ProxyIP) == 14);
static_assert(offsetof(ProxySettings, ProxyUserPwd) == 526);
static_assert(offsetof(ProxySettings, ProxyDomain) == 782);

}  // namespace lobbystore

#endif  // LOBBYSTORE_RECORDS_H_
