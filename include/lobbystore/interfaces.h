// The ten storage interfaces, in slot order. Every table opens with the
// object head (GetVersion, GetClassId, Release) and ends with Destroy, which
// has the meaning of a scalar deleting destructor: it ends the object and,
// when bit 0 of flags is set, frees its memory. Destroy is an ordinary slot
// rather than a C++ virtual destructor so that it takes exactly one slot.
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

struct IAdIndexEncryptor {
  LOBBYSTORE_OBJECT_HEAD;
  virtual int32_t LS_CALL EncryptFileInPlace(const char16_t* path) = 0;
  LOBBYSTORE_OBJECT_END;
};

struct IBuddyServerDataStorage {
  LOBBYSTORE_OBJECT_HEAD;
  virtual int32_t LS_CALL SaveBuddyList(uint32_t uin, const BuddyList* list,
                                        int32_t onlyList) = 0;
  virtual int32_t LS_CALL LoadBuddyList(uint32_t uin, BuddyList* list) = 0;
  virtual int32_t LS_CALL UpdateBuddies(uint32_t uin,
                                        const RelationRecord* records,
                                        int32_t count, int32_t overwrite) = 0;
  virtual int32_t LS_CALL RemoveBuddy(uint32_t selfUin, uint32_t buddyUin) = 0;
  virtual int32_t LS_CALL GetBuddyDetailWord(uint32_t selfUin,
                                             uint32_t buddyUin,
                                             uint32_t* out) = 0;
  LOBBYSTORE_OBJECT_END;
};

struct IDirServerBlockDataStorage {
  LOBBYSTORE_OBJECT_HEAD;
  virtual int32_t LS_CALL SaveDirBlock(const DirTreeBlock* record) = 0;
  virtual int32_t LS_CALL LoadDirBlock(uint32_t id, DirTreeBlock* record) = 0;
  virtual int32_t LS_CALL LoadDirBlockHash(uint32_t id, uint8_t* buffer,
                                           int32_t bufferLength) = 0;
  virtual int32_t LS_CALL LoadGameInfoHash(uint8_t* buffer,
                                           int32_t bufferLength) = 0;
  virtual int32_t LS_CALL LoadGameInfo(uint8_t** data, uint32_t* length) = 0;
  virtual int32_t LS_CALL SaveGameInfo(const uint8_t* hash, int32_t hashLength,
                                       const uint8_t* data,
                                       uint32_t dataLength) = 0;
  virtual int32_t LS_CALL LoadSvrInfoHash(uint8_t* buffer,
                                          int32_t bufferLength) = 0;
  virtual int32_t LS_CALL LoadSvrInfo(uint8_t** data, uint32_t* length) = 0;
  virtual int32_t LS_CALL SaveSvrInfo(const uint8_t* hash, int32_t hashLength,
                                      const uint8_t* data,
                                      uint32_t dataLength) = 0;
  LOBBYSTORE_OBJECT_END;
};

struct IAccountDataStorage {
  LOBBYSTORE_OBJECT_HEAD;
  virtual int32_t LS_CALL LoadAccountList(AccountList* list) = 0;
  virtual int32_t LS_CALL GetLastAccount(AccountRecord* record) = 0;
  virtual int32_t LS_CALL GetAccount(uint32_t uin, AccountRecord* record) = 0;
  virtual int32_t LS_CALL ReadProxySettings(ProxySettings* settings) = 0;
  virtual int32_t LS_CALL DeleteAccount(uint32_t uin) = 0;
  virtual int32_t LS_CALL SaveAccount(const AccountRecord* record) = 0;
  virtual int32_t LS_CALL WriteProxySettings(const ProxySettings* settings) = 0;
  LOBBYSTORE_OBJECT_END;
};

struct ISiRecordStorage {
  LOBBYSTORE_OBJECT_HEAD;
  virtual int32_t LS_CALL ReadRecord(uint32_t* recordType, uint32_t* entryCount,
                                     uint8_t** entries, int32_t* remaining) = 0;
  virtual int32_t LS_CALL AppendRecord(uint32_t recordType, int32_t entryCount,
                                       const uint8_t* entries) = 0;
  LOBBYSTORE_OBJECT_END;
};

struct IAsFileReader {
  LOBBYSTORE_OBJECT_HEAD;
  virtual int32_t LS_CALL Initialize() = 0;
  virtual uint8_t* LS_CALL GetChnData(uint32_t* length) = 0;
  virtual uint8_t* LS_CALL GetEngData(uint32_t* length) = 0;
  virtual void LS_CALL Uninitialize() = 0;
  LOBBYSTORE_OBJECT_END;
};

struct IFamilyInfoReader {
  LOBBYSTORE_OBJECT_HEAD;
  virtual int32_t LS_CALL ReadPositionInfo(uint8_t* data, uint32_t size) = 0;
  virtual int32_t LS_CALL ReadFamilyInfo(int32_t familyId, uint8_t* data,
                                         uint32_t size) = 0;
  virtual int32_t LS_CALL SetConfigSource(ConfigSource* source) = 0;
  virtual void LS_CALL ClearConfigSource() = 0;
  LOBBYSTORE_OBJECT_END;
};

struct ITextFileReader {
  LOBBYSTORE_OBJECT_HEAD;
  virtual int32_t LS_CALL Open(const char16_t* path) = 0;
  virtual void LS_CALL Close() = 0;
  virtual int32_t LS_CALL ReadBytes(uint8_t* dest, uint32_t count,
                                    uint32_t* delivered) = 0;
  virtual int32_t LS_CALL ReadLine(char16_t* dest, int32_t capacity,
                                   int32_t* length) = 0;
  virtual uint32_t LS_CALL GetSize() = 0;
  LOBBYSTORE_OBJECT_END;
};

struct IFamilyInfoWriter {
  LOBBYSTORE_OBJECT_HEAD;
  virtual int32_t LS_CALL WritePositionInfo(const uint8_t* data,
                                            uint32_t size) = 0;
  virtual int32_t LS_CALL WriteFamilyInfo(int32_t familyId, const uint8_t* data,
                                          uint32_t size) = 0;
  LOBBYSTORE_OBJECT_END;
};

struct IFileWriter {
  LOBBYSTORE_OBJECT_HEAD;
  virtual int32_t LS_CALL Open(const char16_t* path, int32_t mode) = 0;
  virtual void LS_CALL Close() = 0;
  virtual int32_t LS_CALL Write(const uint8_t* data, uint32_t size) = 0;
  virtual int32_t LS_CALL WriteLine(const char16_t* text) = 0;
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
