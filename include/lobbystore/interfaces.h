/// \file
/// The ten storage interfaces, in slot order, and CreateObject.
///
/// Every table opens with the object head (GetVersion, GetClassId, Release)
/// and ends with Destroy, which has the meaning of a scalar deleting
/// destructor. Destroy is an ordinary slot rather than a C++ virtual
/// destructor so that it takes exactly one slot.
///
/// Results are 1 (done) and 0 (not done); the log sink says why (see
/// docs/host-guide.md). Relative paths resolve against the folder of the
/// host executable, never the current folder, and a resolved path of 260
/// characters or more fails. Texts are UTF-16, capacities count 16-bit units
/// with the terminator. "Host block" means memory from the host's
/// MemoryAllocator (GetFactory(8)); the host kit modules must be loaded
/// before the first object is made.
///
/// A data file is a regular file, or a link that ends at one (followed); a
/// device, FIFO, socket or folder in its place fails the call as an open
/// that failed. A file that exists but cannot be opened or read whole is
/// never taken for a missing one. Separate objects may work on separate
/// threads at once; one object serves one call at a time.
#ifndef LOBBYSTORE_INTERFACES_H_
#define LOBBYSTORE_INTERFACES_H_

#include <cstdint>

#include "lobbystore/abi.h"
#include "lobbystore/host_services.h"
#include "lobbystore/records.h"

namespace lobbystore {

/// The object head, the first three slots of every table.
#define LOBBYSTORE_OBJECT_HEAD                                             \
  /** The version of the class's behaviour.                                \
      \return 1. */                                                        \
  virtual int32_t LS_CALL GetVersion() = 0;                                \
  /** The class of the object.                                             \
      \return its id in ClassId, the one CreateObject was given. */        \
  virtual uint32_t LS_CALL GetClassId() = 0;                               \
  /** Ends the object and frees it, as Destroy(1) does; the object is gone \
      when the call returns. */                                            \
  virtual void LS_CALL Release() = 0

/// The last slot of every table.
#define LOBBYSTORE_OBJECT_END                                              \
  /** Ends the object: what it holds (host blocks, a cipher, an open file) \
      goes back, as after Release.                                         \
      \param flags bit 0 set: the object's memory is freed too, as by      \
          Release; clear: the memory stays, and is the caller's.           \
      \return the object's address (after Destroy(1), no longer an         \
          object). */                                                      \
  virtual void* LS_CALL Destroy(uint32_t flags) = 0

/// Encrypts a file in place with the host's DataCipher.
struct IAdIndexEncryptor {
  LOBBYSTORE_OBJECT_HEAD;
  /// Reads the file whole, encrypts it and replaces it whole: the encrypted
  /// bytes go into a side file beside it, which is flushed and moved over
  /// it. No folder is created.
  /// \param path the file, taken as it stands (a relative one is relative
  ///     to the current folder).
  /// \return 1 when path now holds the encrypted bytes; 0 for a null path,
  ///     a missing, empty or unreadable file, a refused cipher or block, or
  ///     a failed write or move. path is then as it was, and the side file
  ///     is gone.
  virtual int32_t LS_CALL EncryptFileInPlace(const char16_t* path) = 0;
  LOBBYSTORE_OBJECT_END;
};

/// Buddy lists in `config\Dynamic\Buddies.dat`: one 120807-byte section per
/// user, found by owner number. The folder is not created. Log channel
/// "BuddyServerDataStorage".
struct IBuddyServerDataStorage {
  LOBBYSTORE_OBJECT_HEAD;
  /// Saves the caller's list as user uin's section. A new section is
  /// written whole, at the end of the file (over an unfinished last one),
  /// and so is uin's own section when a save that never finished left it
  /// cut short or its stored RelationCount is above 302 (damaged). An
  /// existing one keeps its ExtraBlock and takes the rest; its relation
  /// table becomes list's records.
  /// \param uin the user; the section holds list->OwnerUin, by which it is
  ///     found, so pass the same number.
  /// \param list the list, not kept.
  /// \param onlyList nonzero: a buddy that was stored keeps its stored
  ///     detail fields and texts.
  /// \return 1 when the section is written; 0 for a null list, uin 0,
  ///     RelationCount above 302 (nothing written), a failed open, read,
  ///     write (a short one too) or close. A read that fails before uin's
  ///     section is found adds no section.
  virtual int32_t LS_CALL SaveBuddyList(uint32_t uin, const BuddyList* list,
                                        int32_t onlyList) = 0;
  /// Fills list from user uin's section.
  /// \param uin the user.
  /// \param list receives the section; Size receives the section size's
  ///     low 16 bits. Untouched for a user without a section.
  /// \return 1, also for a user without a section; 0 for a null list, a
  ///     missing or unopenable file, a read that fails (fields read so far
  ///     keep their new values), or a stored RelationCount above 302 (a
  ///     damaged section; list untouched).
  virtual int32_t LS_CALL LoadBuddyList(uint32_t uin, BuddyList* list) = 0;
  /// Merges records into user uin's existing relation table.
  /// \param uin the user.
  /// \param records the caller's records.
  /// \param count how many, 0 to 302.
  /// \param overwrite nonzero: the records replace the table; zero: a
  ///     stored buddy is replaced by the caller's record and a new one is
  ///     added.
  /// \return 1 when the table is written; 0 for no section, a bad count, a
  ///     full table or a failed write.
  virtual int32_t LS_CALL UpdateBuddies(uint32_t uin,
                                        const RelationRecord* records,
                                        int32_t count, int32_t overwrite) = 0;
  /// Removes a buddy from a user's table, closing the gap.
  /// \param selfUin the user.
  /// \param buddyUin the buddy.
  /// \return 1 when the table is written; 0 for a zero number, no section,
  ///     a buddy not listed or a failed write.
  virtual int32_t LS_CALL RemoveBuddy(uint32_t selfUin, uint32_t buddyUin) = 0;
  /// Looks up one buddy's DetailWord; every slot of the table is searched.
  /// \param selfUin the user.
  /// \param buddyUin the buddy.
  /// \param out receives the DetailWord; untouched for a user without a
  ///     section.
  /// \return 1, also for a user without a section; 0 for a zero number, a
  ///     null out, no file, a short table or a buddy not there.
  virtual int32_t LS_CALL GetBuddyDetailWord(uint32_t selfUin,
                                             uint32_t buddyUin,
                                             uint32_t* out) = 0;
  LOBBYSTORE_OBJECT_END;
};

/// Directory-tree blocks (`Config\Dynamic\DirBlock\<id>.dat`: Id, Word1,
/// Word2, Length, then the data) and the game and server information files
/// (`Config\Dynamic\GameInfo.dat`, SvrInfo.dat: a 16-byte hash, a 32-bit
/// length, then the data). Saves create the folders and replace a file
/// whole, through a side file beside it. Log channel
/// "DirServerBlockDataStorage".
struct IDirServerBlockDataStorage {
  LOBBYSTORE_OBJECT_HEAD;
  /// Writes record's block file anew.
  /// \param record the block; its Id names the file.
  /// \return 1 when the new file is in place, and without writing for a
  ///     null record, null Data or Length 0; 0 when the file cannot be
  ///     created, written, flushed or moved into place (the earlier file
  ///     is kept as it was).
  virtual int32_t LS_CALL SaveDirBlock(const DirTreeBlock* record) = 0;
  /// Reads a block into record: Id, Word1, Word2, Length, and Data, a new
  /// host block of Length bytes that the caller frees with the host
  /// allocator's Free.
  /// \param id the block.
  /// \param record receives the block. Once the file is open, Data is null
  ///     on every failure and for Length 0; header fields read keep their
  ///     values.
  /// \return 1 when Data holds the block; 0 for a null record, a missing
  ///     file, a short header, Length 0, a Length beyond the file, a short
  ///     read or a refused block.
  virtual int32_t LS_CALL LoadDirBlock(uint32_t id, DirTreeBlock* record) = 0;
  /// Copies the 16 bytes after Id, Word1 and Word2 of a block file.
  /// \param id the block.
  /// \param buffer receives them; untouched on 0.
  /// \param bufferLength its size, at least 16.
  /// \return 1 when copied; 0 for a null or small buffer, a missing or
  ///     short file.
  virtual int32_t LS_CALL LoadDirBlockHash(uint32_t id, uint8_t* buffer,
                                           int32_t bufferLength) = 0;
  /// Copies GameInfo.dat's 16-byte hash.
  /// \param buffer receives it; untouched on 0.
  /// \param bufferLength its size, at least 16.
  /// \return 1 when copied; 0 for a null or small buffer, a missing or
  ///     short file.
  virtual int32_t LS_CALL LoadGameInfoHash(uint8_t* buffer,
                                           int32_t bufferLength) = 0;
  /// Hands out GameInfo.dat's data in a new host block, which the caller
  /// frees with the host allocator's Free.
  /// \param data receives the block; untouched on 0 and for a stored
  ///     length of 0.
  /// \param length receives its size, untouched as data is.
  /// \return 1 when the data is handed out, and for a stored length of 0;
  ///     0 for a null argument, a missing, short or damaged file, or a
  ///     refused block.
  virtual int32_t LS_CALL LoadGameInfo(uint8_t** data, uint32_t* length) = 0;
  /// Writes GameInfo.dat anew: hash, dataLength, data.
  /// \param hash 16 bytes.
  /// \param hashLength 16.
  /// \param data the data; may be null when dataLength is 0.
  /// \param dataLength its bytes.
  /// \return 1 when the new file is in place; 0 for a bad argument (the
  ///     file is not touched) or a failed write, flush or move (the
  ///     earlier file is kept as it was).
  virtual int32_t LS_CALL SaveGameInfo(const uint8_t* hash, int32_t hashLength,
                                       const uint8_t* data,
                                       uint32_t dataLength) = 0;
  /// As LoadGameInfoHash, for SvrInfo.dat.
  /// \param buffer receives the hash; untouched on 0.
  /// \param bufferLength its size, at least 16.
  /// \return as LoadGameInfoHash.
  virtual int32_t LS_CALL LoadSvrInfoHash(uint8_t* buffer,
                                          int32_t bufferLength) = 0;
  /// As LoadGameInfo, for SvrInfo.dat.
  /// \param data receives the block.
  /// \param length receives its size.
  /// \return as LoadGameInfo.
  virtual int32_t LS_CALL LoadSvrInfo(uint8_t** data, uint32_t* length) = 0;
  /// As SaveGameInfo, for SvrInfo.dat.
  /// \param hash 16 bytes.
  /// \param hashLength 16.
  /// \param data the data; may be null when dataLength is 0.
  /// \param dataLength its bytes.
  /// \return as SaveGameInfo.
  virtual int32_t LS_CALL SaveSvrInfo(const uint8_t* hash, int32_t hashLength,
                                      const uint8_t* data,
                                      uint32_t dataLength) = 0;
  LOBBYSTORE_OBJECT_END;
};

/// Saved accounts: 26-byte slots in `Config\Dynamic\Account.cfg` (created
/// when missing; the folder is not), each account's settings file
/// `Config\Users\<uin>\Config.ini` (section LoginSet: IfIncog, AccountName,
/// AccType), and `config\Dynamic\Info.ini` (ProxySet; Public/LastLumoUin,
/// the last account). Numbers of 10000 or less mark empty slots.
struct IAccountDataStorage {
  LOBBYSTORE_OBJECT_HEAD;
  /// Lists up to 20 accounts, newest LastTime first, with their login
  /// settings.
  /// \param list receives them; Count 0 when there is no file or the call
  ///     fails.
  /// \return 1, also when there is no file; 0 for a null list, and for a
  ///     list or a listed account's Config.ini that exists but cannot be
  ///     read whole.
  virtual int32_t LS_CALL LoadAccountList(AccountList* list) = 0;
  /// GetAccount of the last account, Public/LastLumoUin.
  /// \param record receives it, as from GetAccount.
  /// \return as GetAccount; 0 for a null record, when that key is missing,
  ///     or when Info.ini exists but cannot be read.
  virtual int32_t LS_CALL GetLastAccount(AccountRecord* record) = 0;
  /// Fills record from uin's slot (SavedData only when its flag is set)
  /// and, in every case, from its Config.ini.
  /// \param uin the account.
  /// \param record receives it; for a missing account only the Config.ini
  ///     fields change (AccountName empty).
  /// \return 1 for any uin other than 0, also a missing account; 0 for uin
  ///     0 or a null record, and (record untouched) for a list or Config.ini
  ///     that exists but cannot be read whole.
  virtual int32_t LS_CALL GetAccount(uint32_t uin, AccountRecord* record) = 0;
  /// Fills settings from Info.ini's ProxySet: missing keys give 0 or the
  /// empty text; ProxyType 0 (or none) or 1 stored reads as 1 or 2, another
  /// value leaves the field. A stored password in protected form is turned
  /// back (empty when it cannot be).
  /// \param settings receives them; untouched when the call fails.
  /// \return 1, with the defaults when there is no Info.ini; 0 when settings
  ///     is null or Info.ini exists but cannot be read.
  virtual int32_t LS_CALL ReadProxySettings(ProxySettings* settings) = 0;
  /// Zeroes uin's slot, clears LastLumoUin when it names uin, and deletes
  /// `Config\Users\<uin>` with all in it (also when no slot held uin).
  /// \param uin the account.
  /// \return 1 only when a slot was cleared on disk and the rest was done
  ///     too; 0, with nothing changed, when Account.cfg cannot be opened or
  ///     read or the slot cannot be cleared; 0 when the last account or the
  ///     folder stays (the same call again finishes the rest).
  virtual int32_t LS_CALL DeleteAccount(uint32_t uin) = 0;
  /// Updates the account's slot or appends one (with ten or more accounts
  /// listed, the oldest is deleted once the new slot is on disk; LastTime
  /// is now), writes its Config.ini (the user folder is created) and sets
  /// LastLumoUin.
  /// \param record the account.
  /// \return 1 when the slot, the Config.ini and LastLumoUin are on disk; 0
  ///     for a null record, a list that cannot be opened or read whole
  ///     (nothing changes in it; the login settings and LastLumoUin are
  ///     still stored), a failed slot write, or a Config.ini or LastLumoUin
  ///     not written.
  virtual int32_t LS_CALL SaveAccount(const AccountRecord* record) = 0;
  /// Writes settings to Info.ini's ProxySet; the password only in
  /// protected form for the current user, never in the clear.
  /// \param settings the settings.
  /// \return 1 when the settings reached the file; 0 for a null settings,
  ///     a password that cannot be protected (nothing is written), or a
  ///     failed write (on Linux the file then stays as it was).
  virtual int32_t LS_CALL WriteProxySettings(const ProxySettings* settings) = 0;
  LOBBYSTORE_OBJECT_END;
};

/// An encrypted record queue in `config\Dynamic\SIStorg.dat` (rewritten
/// through a side file of the writer's own, one call at a time through
/// SIStorg.lck; the folder is not created). A record is a type and
/// entryCount entries of 2728 bytes.
struct ISiRecordStorage {
  LOBBYSTORE_OBJECT_HEAD;
  /// Hands out the next record. The first call of a round loads and
  /// decrypts the whole queue and deletes the file (kept after a shortage
  /// of memory, a failing cipher, a short read or a file that cannot be
  /// deleted: nothing is handed out then).
  /// \param recordType receives the record's type.
  /// \param entryCount receives its entries.
  /// \param entries receives a pointer into a host block that the object
  ///     owns: valid until the next ReadRecord or the object's end; never
  ///     freed by the caller.
  /// \param remaining receives the count still to come, -1 after a damaged
  ///     record.
  /// \return 1 when a record is handed out; 0 for a null argument, no
  ///     file, a damaged file or the end.
  virtual int32_t LS_CALL ReadRecord(uint32_t* recordType, uint32_t* entryCount,
                                     uint8_t** entries, int32_t* remaining) = 0;
  /// Appends one record to the queue, re-encrypting it whole and moving the
  /// new file over the old.
  /// \param recordType the record's type.
  /// \param entryCount its entries, above 0.
  /// \param entries entryCount entries of 2728 bytes.
  /// \return 1 when the new queue is in place; 0 for a bad argument, a
  ///     queue that cannot be read or looked up, another call on the queue
  ///     at the same moment, a refused cipher or a failed write or move
  ///     (the old queue stays).
  virtual int32_t LS_CALL AppendRecord(uint32_t recordType, int32_t entryCount,
                                       const uint8_t* entries) = 0;
  LOBBYSTORE_OBJECT_END;
};

/// The two encrypted text files `config\Original\chn.as` and eng.as.
struct IAsFileReader {
  LOBBYSTORE_OBJECT_HEAD;
  /// Sets the key and takes a DataCipher from the host's ObjectLoader.
  /// \return 1 when the cipher was had.
  virtual int32_t LS_CALL Initialize() = 0;
  /// The decrypted chn.as (a missing file is created empty), decrypted on
  /// the first call and kept.
  /// \param length receives its size; 0 when there is none.
  /// \return the text, which belongs to the object (a host block) until
  ///     Uninitialize or Release. Null, *length 0, when it cannot be read
  ///     whole or decrypted (also before Initialize); null, *length
  ///     untouched, for a null length.
  virtual uint8_t* LS_CALL GetChnData(uint32_t* length) = 0;
  /// As GetChnData, for eng.as.
  /// \param length receives its size.
  /// \return as GetChnData.
  virtual uint8_t* LS_CALL GetEngData(uint32_t* length) = 0;
  /// Frees both texts and gives the cipher back.
  virtual void LS_CALL Uninitialize() = 0;
  LOBBYSTORE_OBJECT_END;
};

/// Reads the records IFamilyInfoWriter writes: an 8-byte stamp (seconds
/// since 1601) and the data. A record is given only while recent: at most
/// AssnInfo/JobUpdate (position) or OrgUpdate (family) hours old, from the
/// host's ConfigSource (default 24).
struct IFamilyInfoReader {
  LOBBYSTORE_OBJECT_HEAD;
  /// Copies `config\Dynamic\familyinfo\PositionInfo.data`'s data.
  /// \param data receives it.
  /// \param size its room; the file must hold exactly this after its
  ///     stamp.
  /// \return 1 only when the file holds exactly size bytes after its stamp,
  ///     is recent and is read whole; 0 without a ConfigSource, for a null
  ///     data or size 0.
  virtual int32_t LS_CALL ReadPositionInfo(uint8_t* data, uint32_t size) = 0;
  /// As ReadPositionInfo, for `config\Dynamic\FamilyInfo\<familyId>.data`.
  /// \param familyId the family; 0 for a negative one.
  /// \param data receives the data.
  /// \param size its room.
  /// \return as ReadPositionInfo.
  virtual int32_t LS_CALL ReadFamilyInfo(int32_t familyId, uint8_t* data,
                                         uint32_t size) = 0;
  /// Keeps the host's configuration.
  /// \param source not owned; it must outlive its use.
  /// \return 1 for non-null.
  virtual int32_t LS_CALL SetConfigSource(ConfigSource* source) = 0;
  /// Forgets the source: no record is recent then.
  virtual void LS_CALL ClearConfigSource() = 0;
  LOBBYSTORE_OBJECT_END;
};

/// Loads one UTF-16LE file whole into a host block the object owns (freed
/// by Close, the next Open or Release) and hands it out. The first two bytes
/// are skipped whether or not they are a byte-order mark.
struct ITextFileReader {
  LOBBYSTORE_OBJECT_HEAD;
  /// Loads a file; it is open only inside the call, without sharing.
  /// \param path relative to the executable's folder.
  /// \return 1 when loaded; 0 for a missing or unopenable file (an earlier
  ///     load stays), and, the earlier load then gone, for an empty file or
  ///     one of 4 GiB or more, a refused block, or a read that failed or came
  ///     short (what it delivered stays readable, GetSize counting it).
  virtual int32_t LS_CALL Open(const char16_t* path) = 0;
  /// Frees the loaded text.
  virtual void LS_CALL Close() = 0;
  /// Copies bytes from the read position on.
  /// \param dest receives them.
  /// \param count the most to copy.
  /// \param delivered receives how many were copied.
  /// \return 1 when anything was left to copy; 0 when nothing is loaded
  ///     or left, or for a null argument.
  virtual int32_t LS_CALL ReadBytes(uint8_t* dest, uint32_t count,
                                    uint32_t* delivered) = 0;
  /// The next line without its end (any run of CR and LF).
  /// \param dest receives it, terminated.
  /// \param capacity dest's room, terminator included.
  /// \param length receives its characters.
  /// \return 1 for a line; 0 at the end, for a null argument, or when the
  ///     line needs capacity or more (the position stays).
  virtual int32_t LS_CALL ReadLine(char16_t* dest, int32_t capacity,
                                   int32_t* length) = 0;
  /// \return the bytes the last Open read (its file's size).
  virtual uint32_t LS_CALL GetSize() = 0;
  LOBBYSTORE_OBJECT_END;
};

/// Writes family records: the current stamp, then the data, as a new file
/// that replaces the earlier one whole, through a side file beside it.
/// Creates `config\Dynamic\FamilyInfo`.
struct IFamilyInfoWriter {
  LOBBYSTORE_OBJECT_HEAD;
  /// Writes `config\Dynamic\familyinfo\PositionInfo.data`.
  /// \param data the data.
  /// \param size its bytes.
  /// \return 1 when stamp and data all reached the file and it is in
  ///     place; 0 for null data or size 0, a folder that cannot be made, or
  ///     a failed write, flush or move (the earlier record is kept as it
  ///     was).
  virtual int32_t LS_CALL WritePositionInfo(const uint8_t* data,
                                            uint32_t size) = 0;
  /// As WritePositionInfo, for `config\Dynamic\FamilyInfo\<familyId>.data`.
  /// \param familyId the family; 0 for a negative one.
  /// \param data the data.
  /// \param size its bytes.
  /// \return as WritePositionInfo.
  virtual int32_t LS_CALL WriteFamilyInfo(int32_t familyId, const uint8_t* data,
                                          uint32_t size) = 0;
  LOBBYSTORE_OBJECT_END;
};

/// Writes one file the caller names, held open without sharing from Open
/// to Close. Every write locks its byte range while it writes; a write that
/// lands fewer bytes than asked is 0, and so is one with no file open or
/// null data.
struct IFileWriter {
  LOBBYSTORE_OBJECT_HEAD;
  /// Opens a file, creating its folders.
  /// \param path relative to the executable's folder.
  /// \param mode 1 empties the file, 2 keeps it; both create it.
  /// \return 1 when open; 0 for another mode (folders stay made), a name
  ///     with < > " | * ?, an empty path, one already open, or a failed
  ///     open.
  virtual int32_t LS_CALL Open(const char16_t* path, int32_t mode) = 0;
  /// Closes the file; the object can open another.
  virtual void LS_CALL Close() = 0;
  /// Writes at the file position.
  /// \param data the bytes.
  /// \param size their count.
  /// \return 1 when all were written.
  virtual int32_t LS_CALL Write(const uint8_t* data, uint32_t size) = 0;
  /// Writes text as UTF-16LE and CR LF, through a host block.
  /// \param text the line, terminated.
  /// \return 1 when all were written; 0 also when the host allocator is
  ///     missing or refuses.
  virtual int32_t LS_CALL WriteLine(const char16_t* text) = 0;
  /// Writes at offset 0; the file position follows.
  /// \param data the bytes.
  /// \param size their count.
  /// \return 1 when all were written.
  virtual int32_t LS_CALL WriteAtStart(const uint8_t* data, uint32_t size) = 0;
  /// Writes at an offset; the file position follows.
  /// \param data the bytes.
  /// \param size their count.
  /// \param offset from the start; a negative one writes nothing.
  /// \return 1 when all were written; 0 for a negative offset.
  virtual int32_t LS_CALL WriteAt(const uint8_t* data, uint32_t size,
                                  int32_t offset) = 0;
  /// Writes at the end of the file; the file position follows.
  /// \param data the bytes.
  /// \param size their count.
  /// \return 1 when all were written.
  virtual int32_t LS_CALL WriteAtEnd(const uint8_t* data, uint32_t size) = 0;
  LOBBYSTORE_OBJECT_END;
};

#undef LOBBYSTORE_OBJECT_HEAD
#undef LOBBYSTORE_OBJECT_END

}  // namespace lobbystore

/// The library's one export: a new object of a storage class.
/// \param classId one of lobbystore::ClassId.
/// \return the object, seen as its interface (ended with Release), or null
///     for another id or when it cannot be made.
extern "C" void* LS_CDECL CreateObject(uint32_t classId);

#endif  // LOBBYSTORE_INTERFACES_H_
