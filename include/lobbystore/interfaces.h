// The ten storage interfaces, in slot order. Every table opens with the
// object head (GetVersion, GetClassId, Release) and ends with Destroy, which
// has the meaning of a scalar deleting destructor: it ends the object and,
// when bit 0 of flags is set, frees its memory. Destroy is an ordinary slot
// rather than a C++ virtual destructor so that it takes exactly one slot.
//
// Common to every class:
//   GetVersion   1.
//   GetClassId   the class id of abi.h.
//   Release      ends the object and frees it (Destroy(1)); blocks the
//                object still holds go back to the host allocator.
//   Destroy      bit 0 of flags set: as Release; clear: ends the object and
//                leaves its memory. Returns the object's address.
// Results are 1 (done) and 0 (not done); the log sink says why (see
// docs/host-guide.md). Relative paths resolve against the folder of the
// host executable, never the current folder, and a resolved path of 260
// characters or more fails. Texts are UTF-16, capacities count 16-bit units
// with the terminator. "Host block" means memory from the host's
// MemoryAllocator (GetFactory(8)); the host kit modules must be loaded
// before the first object is made.
#ifndef LOBBYSTORE_INTERFACES_H_
#define LOBBYSTORE_INTERFACES_H_

#include <cstdint>

#include "lobbystore/abi.h"
#include "lobbystore/host_services.h"
#include "lobbystore/records.h"

namespace lobbystore {

#define LOBBYSTORE_OBJECT_HEAD               \
  virtual int32_t LS_CALL GetVersion() = 0;  \
  virtual uint32_t LS_CALL GetClassId() = 0; \
  virtual void LS_CALL Release() = 0

#define LOBBYSTORE_OBJECT_END virtual void* LS_CALL Destroy(uint32_t flags) = 0

// Encrypts a file in place with the host's DataCipher.
struct IAdIndexEncryptor {
  LOBBYSTORE_OBJECT_HEAD;
  // path: the file, taken as it stands (a relative one is relative to the
  // current folder). Reads it whole, encrypts it into
  // config\Dynamic\ADIndexT.tmp and moves that over path. 1 when path now
  // holds the encrypted bytes; 0 for a missing, empty or unreadable file, a
  // refused cipher or a failed write or move (path is then as it was; after
  // a failed move the encrypted bytes stay in the work file). The folder
  // config\Dynamic is not created.
  virtual int32_t LS_CALL EncryptFileInPlace(const char16_t* path) = 0;
  LOBBYSTORE_OBJECT_END;
};

// Buddy lists in config\Dynamic\Buddies.dat: one 120807-byte section per
// user, found by owner number. The folder is not created. Log channel
// "BuddyServerDataStorage".
struct IBuddyServerDataStorage {
  LOBBYSTORE_OBJECT_HEAD;
  // Saves the caller's list (not kept) as user uin's section; the section
  // holds list->OwnerUin, by which it is found, so pass the same number. A new
  // section is written whole, at the end of the file (over an unfinished
  // last one), and so is uin's own section when a save that never finished
  // left it cut short or its stored RelationCount is above 302 (damaged).
  // An existing one keeps its ExtraBlock and takes the rest; its relation
  // table becomes list's records, and with onlyList != 0 a buddy that was
  // stored keeps its stored detail fields and texts. 0 for
  // a null list, uin 0, RelationCount above 302 (nothing written), a failed
  // open, read, write (a short one too) or close; a read that fails before
  // uin's section is found adds no section.
  virtual int32_t LS_CALL SaveBuddyList(uint32_t uin, const BuddyList* list,
                                        int32_t onlyList) = 0;
  // Fills list from user uin's section; Size receives the section size's
  // low 16 bits. 1 also for a user without a section, and list is then
  // untouched. 0 for a null list, a missing or unopenable file, a read
  // that fails (fields read so far keep their new values), or a stored
  // RelationCount above 302 (a damaged section; list untouched).
  virtual int32_t LS_CALL LoadBuddyList(uint32_t uin, BuddyList* list) = 0;
  // Merges count (0 to 302) records into user uin's existing relation
  // table: overwrite != 0 replaces the table; else a stored buddy is
  // replaced by the caller's record and a new one is added. 0 for no
  // section, a bad count, a full table or a failed write.
  virtual int32_t LS_CALL UpdateBuddies(uint32_t uin,
                                        const RelationRecord* records,
                                        int32_t count, int32_t overwrite) = 0;
  // Removes buddyUin from selfUin's table, closing the gap. 0 for a zero
  // number, no section, a buddy not listed or a failed write.
  virtual int32_t LS_CALL RemoveBuddy(uint32_t selfUin, uint32_t buddyUin) = 0;
  // *out = DetailWord of buddyUin in selfUin's table (every slot is
  // searched). 1 also for a user without a section, *out untouched then. 0
  // for a zero number, a null out, no file, a short table or a buddy not
  // there.
  virtual int32_t LS_CALL GetBuddyDetailWord(uint32_t selfUin,
                                             uint32_t buddyUin,
                                             uint32_t* out) = 0;
  LOBBYSTORE_OBJECT_END;
};

// Directory-tree blocks (Config\Dynamic\DirBlock\<id>.dat: Id, Word1,
// Word2, Length, then the data) and the game and server information files
// (Config\Dynamic\GameInfo.dat, SvrInfo.dat: a 16-byte hash, a 32-bit
// length, then the data). Saves create the folders. Log channel
// "DirServerBlockDataStorage".
struct IDirServerBlockDataStorage {
  LOBBYSTORE_OBJECT_HEAD;
  // Writes record's block file anew. 1 without writing for a null record,
  // null Data or Length 0. 0 when the file cannot be created or written (a
  // partly written file is deleted).
  virtual int32_t LS_CALL SaveDirBlock(const DirTreeBlock* record) = 0;
  // Reads block id into record: Id, Word1, Word2, Length, and Data, a new
  // host block of Length bytes that the caller frees with the host
  // allocator's Free. Once the file is open, Data is null on every failure
  // and for Length 0 (result 0 then too). 0 for a missing file, a short header
  // (fields read keep their values), a Length beyond the file or a refused
  // block.
  virtual int32_t LS_CALL LoadDirBlock(uint32_t id, DirTreeBlock* record) = 0;
  // Copies the 16 bytes after Id, Word1 and Word2 of block id into buffer
  // (bufferLength at least 16). 0, buffer untouched, for a missing or short
  // file.
  virtual int32_t LS_CALL LoadDirBlockHash(uint32_t id, uint8_t* buffer,
                                           int32_t bufferLength) = 0;
  // Copies GameInfo.dat's 16-byte hash into buffer (bufferLength at least
  // 16). 0, buffer untouched, for a missing or short file.
  virtual int32_t LS_CALL LoadGameInfoHash(uint8_t* buffer,
                                           int32_t bufferLength) = 0;
  // *data = a new host block with GameInfo.dat's data, *length its size;
  // the caller frees it with the host allocator's Free. A stored length of
  // 0 gives 1 with *data and *length untouched. On 0 (missing, short or
  // damaged file, refused block) both are untouched.
  virtual int32_t LS_CALL LoadGameInfo(uint8_t** data, uint32_t* length) = 0;
  // Writes GameInfo.dat anew: hash (hashLength must be 16), dataLength,
  // data. 0 for a bad argument (the file is not touched) or a failed write
  // (the partial file is deleted).
  virtual int32_t LS_CALL SaveGameInfo(const uint8_t* hash, int32_t hashLength,
                                       const uint8_t* data,
                                       uint32_t dataLength) = 0;
  // As LoadGameInfoHash, LoadGameInfo and SaveGameInfo, for SvrInfo.dat.
  virtual int32_t LS_CALL LoadSvrInfoHash(uint8_t* buffer,
                                          int32_t bufferLength) = 0;
  virtual int32_t LS_CALL LoadSvrInfo(uint8_t** data, uint32_t* length) = 0;
  virtual int32_t LS_CALL SaveSvrInfo(const uint8_t* hash, int32_t hashLength,
                                      const uint8_t* data,
                                      uint32_t dataLength) = 0;
  LOBBYSTORE_OBJECT_END;
};

// Saved accounts: 26-byte slots in Config\Dynamic\Account.cfg (created
// when missing; the folder is not), each account's settings file
// Config\Users\<uin>\Config.ini (section LoginSet: IfIncog, AccountName,
// AccType), and config\Dynamic\Info.ini (ProxySet; Public/LastLumoUin,
// the last account). Numbers of 10000 or less mark empty slots.
struct IAccountDataStorage {
  LOBBYSTORE_OBJECT_HEAD;
  // Lists up to 20 accounts, newest LastTime first, with their login
  // settings. 1 also when there is no file (Count 0); 0 for a null list.
  virtual int32_t LS_CALL LoadAccountList(AccountList* list) = 0;
  // GetAccount of Public/LastLumoUin; 0 when that key is missing.
  virtual int32_t LS_CALL GetLastAccount(AccountRecord* record) = 0;
  // Fills record from uin's slot (SavedData only when its flag is set) and,
  // in every case, from its Config.ini. 1 for any uin other than 0, also a
  // missing account: then only the Config.ini fields change (AccountName
  // empty). 0 for uin 0 or a null record.
  virtual int32_t LS_CALL GetAccount(uint32_t uin, AccountRecord* record) = 0;
  // Fills settings from Info.ini's ProxySet; missing keys give 0 or the
  // empty text, ProxyType 0 (or none) or 1 stored reads as 1 or
  // 2, another value leaves the field. A stored password
  // in protected form is turned back (empty when it cannot be). 1 unless
  // settings is null.
  virtual int32_t LS_CALL ReadProxySettings(ProxySettings* settings) = 0;
  // Zeroes uin's slot, clears LastLumoUin when it names uin, and deletes
  // Config\Users\<uin> with all in it. 1 only when a slot was cleared on
  // disk.
  virtual int32_t LS_CALL DeleteAccount(uint32_t uin) = 0;
  // Updates uin's slot or appends one (with ten or more accounts listed, the
  // oldest is deleted once the new slot is on disk; LastTime is now), writes
  // its Config.ini (the user folder is created) and sets LastLumoUin. 1 when
  // the slot is on disk; 0 for a null record, a list that cannot be opened
  // or read whole (nothing changes in it) or a failed slot write.
  virtual int32_t LS_CALL SaveAccount(const AccountRecord* record) = 0;
  // Writes settings to Info.ini's ProxySet; the password only in protected
  // form for the current user, never in the clear. 1 unless settings is
  // null or the password cannot be protected, when nothing is written (the
  // writes themselves report nothing).
  virtual int32_t LS_CALL WriteProxySettings(const ProxySettings* settings) = 0;
  LOBBYSTORE_OBJECT_END;
};

// An encrypted record queue in config\Dynamic\SIStorg.dat (rewritten
// through a side file of the writer's own, one call at a time through
// SIStorg.lck; the folder is not created). A record is a type and
// entryCount entries of 2728 bytes.
struct ISiRecordStorage {
  LOBBYSTORE_OBJECT_HEAD;
  // Hands out the next record. The first call of a round loads and
  // decrypts the whole queue and deletes the file (kept after a shortage of
  // memory, a failing cipher, a short read or a file that cannot be deleted:
  // nothing is handed out then). *entries points into a host block that
  // the object owns: valid until the next ReadRecord or the object's end;
  // never freed by the caller. *remaining is the count still to come, -1 after
  // a damaged record. 0 for a null argument, no file, a damaged file or the
  // end.
  virtual int32_t LS_CALL ReadRecord(uint32_t* recordType, uint32_t* entryCount,
                                     uint8_t** entries, int32_t* remaining) = 0;
  // Appends one record (entryCount > 0) to the queue, re-encrypting it
  // whole and moving the new file over the old. 0 for a bad argument, a
  // queue that cannot be read or looked up, another call on the queue at the
  // same moment, a refused cipher or a failed write or move (the old queue
  // stays).
  virtual int32_t LS_CALL AppendRecord(uint32_t recordType, int32_t entryCount,
                                       const uint8_t* entries) = 0;
  LOBBYSTORE_OBJECT_END;
};

// The two encrypted text files config\Original\chn.as and eng.as.
struct IAsFileReader {
  LOBBYSTORE_OBJECT_HEAD;
  // Sets the key and takes a DataCipher from the host's ObjectLoader. 1 when
  // the cipher was had.
  virtual int32_t LS_CALL Initialize() = 0;
  // The decrypted chn.as (a missing file is created empty), decrypted on
  // the first call and kept: the pointer belongs to the object (a host
  // block) until Uninitialize or Release. *length = its size. Null, *length
  // 0, when it cannot be read whole or decrypted (also before Initialize);
  // null, *length untouched, for a null length.
  virtual uint8_t* LS_CALL GetChnData(uint32_t* length) = 0;
  // As GetChnData, for eng.as.
  virtual uint8_t* LS_CALL GetEngData(uint32_t* length) = 0;
  // Frees both texts and gives the cipher back.
  virtual void LS_CALL Uninitialize() = 0;
  LOBBYSTORE_OBJECT_END;
};

// Reads the records IFamilyInfoWriter writes: an 8-byte stamp (seconds
// since 1601) and the data. A record is given only while recent: at most
// AssnInfo/JobUpdate (position) or OrgUpdate (family) hours old, from the
// host's ConfigSource (default 24).
struct IFamilyInfoReader {
  LOBBYSTORE_OBJECT_HEAD;
  // Copies config\Dynamic\familyinfo\PositionInfo.data's data into data.
  // 1 only when the file holds exactly size bytes after its stamp and is
  // recent; 0 without a ConfigSource, for a null data or size 0.
  virtual int32_t LS_CALL ReadPositionInfo(uint8_t* data, uint32_t size) = 0;
  // As ReadPositionInfo, for config\Dynamic\FamilyInfo\<familyId>.data;
  // 0 for a negative id.
  virtual int32_t LS_CALL ReadFamilyInfo(int32_t familyId, uint8_t* data,
                                         uint32_t size) = 0;
  // Keeps source (not owned; it must outlive its use). 1 for non-null.
  virtual int32_t LS_CALL SetConfigSource(ConfigSource* source) = 0;
  // Forgets the source: no record is recent then.
  virtual void LS_CALL ClearConfigSource() = 0;
  LOBBYSTORE_OBJECT_END;
};

// Loads one UTF-16LE file whole into a host block the object owns (freed
// by Close, the next Open or Release) and hands it out. The first two bytes
// are skipped whether or not they are a byte-order mark.
struct ITextFileReader {
  LOBBYSTORE_OBJECT_HEAD;
  // Loads path (relative to the executable's folder); the file is open only
  // inside the call, without sharing. 0 for a missing or unopenable file
  // (an earlier load stays), an empty file or one of 4 GiB or more, a refused
  // block or a failed read.
  virtual int32_t LS_CALL Open(const char16_t* path) = 0;
  // Frees the loaded text.
  virtual void LS_CALL Close() = 0;
  // Copies up to count bytes from the read position into dest; *delivered
  // = how many. 0 when nothing is loaded or left, or for a null argument.
  virtual int32_t LS_CALL ReadBytes(uint8_t* dest, uint32_t count,
                                    uint32_t* delivered) = 0;
  // The next line without its end (any run of CR and LF), terminated in
  // dest; *length = its characters. 0 at the end, for a null argument, or
  // when the line needs capacity or more (the position stays).
  virtual int32_t LS_CALL ReadLine(char16_t* dest, int32_t capacity,
                                   int32_t* length) = 0;
  // The bytes the last Open read (its file's size).
  virtual uint32_t LS_CALL GetSize() = 0;
  LOBBYSTORE_OBJECT_END;
};

// Writes family records: the current stamp, then the data, as a new file.
// Creates config\Dynamic\FamilyInfo.
struct IFamilyInfoWriter {
  LOBBYSTORE_OBJECT_HEAD;
  // Writes config\Dynamic\familyinfo\PositionInfo.data. 1 when stamp and
  // data all reached the file; 0 for null data or size 0.
  virtual int32_t LS_CALL WritePositionInfo(const uint8_t* data,
                                            uint32_t size) = 0;
  // As WritePositionInfo, for config\Dynamic\FamilyInfo\<familyId>.data;
  // 0 for a negative id.
  virtual int32_t LS_CALL WriteFamilyInfo(int32_t familyId, const uint8_t* data,
                                          uint32_t size) = 0;
  LOBBYSTORE_OBJECT_END;
};

// Writes one file the caller names, held open without sharing from Open
// to Close. Every write locks its byte range while it writes; a write that
// lands fewer bytes than asked is 0.
struct IFileWriter {
  LOBBYSTORE_OBJECT_HEAD;
  // Opens path (relative to the executable's folder), creating its folders:
  // mode 1 empties the file, mode 2 keeps it (both create it). 0 for
  // another mode (folders stay made), a name with < > " | * ?, an empty
  // path, one already open, or a failed open.
  virtual int32_t LS_CALL Open(const char16_t* path, int32_t mode) = 0;
  // Closes the file; the object can open another.
  virtual void LS_CALL Close() = 0;
  // Writes size bytes at the file position.
  virtual int32_t LS_CALL Write(const uint8_t* data, uint32_t size) = 0;
  // Writes text as UTF-16LE and CR LF, through a host block (0 when the
  // host allocator is missing or refuses).
  virtual int32_t LS_CALL WriteLine(const char16_t* text) = 0;
  // Writes at offset 0, at offset (0 for a negative one: nothing written),
  // or at the end of the file; the file position follows.
  virtual int32_t LS_CALL WriteAtStart(const uint8_t* data, uint32_t size) = 0;
  virtual int32_t LS_CALL WriteAt(const uint8_t* data, uint32_t size,
                                  int32_t offset) = 0;
  virtual int32_t LS_CALL WriteAtEnd(const uint8_t* data, uint32_t size) = 0;
  LOBBYSTORE_OBJECT_END;
};

#undef LOBBYSTORE_OBJECT_HEAD
#undef LOBBYSTORE_OBJECT_END

}  // namespace lobbystore

// The library's one export.
extern "C" void* LS_CDECL CreateObject(uint32_t classId);

#endif  // LOBBYSTORE_INTERFACES_H_
