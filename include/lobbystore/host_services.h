// The host services this library calls: factory.dll's ObjectLoader and
// MemoryAllocator, Utility.dll's LogSink and DataCipher, and the host's
// ConfigSource. Slots the library never calls are declared all the same so
// that the tables keep their places.
#ifndef LOBBYSTORE_HOST_SERVICES_H_
#define LOBBYSTORE_HOST_SERVICES_H_

#include <cstdint>

#include "lobbystore/abi.h"

namespace lobbystore {

// GetFactory(5). The library finds factory.dll among the modules already
// loaded (it never loads one) and keeps the services once it has them.
struct ObjectLoader {
  virtual void LS_CALL Unused0() = 0;
  virtual void LS_CALL Unused1() = 0;
  // Asked for u"Utility.dll" and kDataCipherClassId with the asking object
  // as owner; null when refused. The library gives the object back through
  // ReleaseModuleObject(object, 0), never through the object's own slots.
  virtual void* LS_CALL CreateModuleObject(void* owner,
                                           const char16_t* moduleName,
                                           uint32_t classId) = 0;
  virtual void LS_CALL ReleaseModuleObject(void* object, int32_t reserved) = 0;
};

// GetFactory(8). Blocks are given back by pointer alone.
struct MemoryAllocator {
  virtual void LS_CALL Unused0() = 0;
  virtual void LS_CALL Unused1() = 0;
  // A block of size bytes, or null. owner is the asking storage object.
  // Every block crossing the interface comes from here; a host frees the
  // ones handed to it (LoadDirBlock, LoadGameInfo, LoadSvrInfo) with Free.
  virtual void* LS_CALL Allocate(void* owner, uint32_t size) = 0;
  virtual void LS_CALL Free(void* block) = 0;
};

// The one-slot table through which a LogSink sets an object's level.
struct LogSwitchInterface {
  virtual void LS_CALL SetLevel(int32_t level) = 0;
};

// GetLog() of Utility.dll: the only place where the library says why an
// operation failed.
struct LogSink {
  // Called once per object that logs (the buddy and directory-block
  // storages); the id goes with every line of that object.
  virtual uint32_t LS_CALL RegisterChannel(const char16_t* channelName) = 0;
  virtual void LS_CALL Unused1() = 0;
  // One formatted line of at most 1023 characters; level is kInfoLevel
  // (progress) or kErrorLevel (failure). Written only when the object's
  // level is at least the line's.
  virtual void LS_CALL WriteLog(uint32_t channelId, const char16_t* label,
                                const char16_t* text, int32_t level) = 0;
  // The object's switch, right after RegisterChannel; the switch stays
  // valid only while its object lives.
  virtual void LS_CALL RegisterSwitch(uint32_t channelId,
                                      LogSwitchInterface* logSwitch) = 0;
};

// Class 0x400900a of "Utility.dll". Its object head is never called here.
struct DataCipher {
  virtual int32_t LS_CALL GetVersion() = 0;
  virtual uint32_t LS_CALL GetClassId() = 0;
  virtual void LS_CALL Release() = 0;
  // The most bytes Encrypt writes for inputLength bytes.
  virtual uint32_t LS_CALL GetOutputSize(uint32_t inputLength) = 0;
  // Encrypt and Decrypt: 1 or 0; *outputLength is the room in output on
  // entry and the bytes written on return. key is 16 bytes.
  virtual int32_t LS_CALL Encrypt(const uint8_t* input, uint32_t inputLength,
                                  const uint8_t* key, uint8_t* output,
                                  uint32_t* outputLength) = 0;
  virtual int32_t LS_CALL Decrypt(const uint8_t* input, uint32_t inputLength,
                                  const uint8_t* key, uint8_t* output,
                                  uint32_t* outputLength) = 0;
};

// The host's configuration object handed to the family-information reader.
struct ConfigSource {
  virtual void LS_CALL Unused0() = 0;
  virtual void LS_CALL Unused1() = 0;
  virtual void LS_CALL Unused2() = 0;
  virtual void LS_CALL Unused3() = 0;
  virtual void LS_CALL Unused4() = 0;
  // *value = the integer at section/key, or defaultValue; the
  // family-information reader asks for AssnInfo/OrgUpdate and JobUpdate.
  virtual int32_t LS_CALL GetConfigInt(const char16_t* section,
                                       const char16_t* key, int32_t* value,
                                       int32_t defaultValue) = 0;
};

// Exports of the two host modules.
using GetFactoryFunction = void*(LS_CDECL*)(int32_t service);
using GetLogFunction = void*(LS_CDECL*)();

}  // namespace lobbystore

#endif  // LOBBYSTORE_HOST_SERVICES_H_
