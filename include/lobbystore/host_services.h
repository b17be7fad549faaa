/// \file
/// The host services this library calls: factory.dll's ObjectLoader and
/// MemoryAllocator, Utility.dll's LogSink and DataCipher, and the host's
/// ConfigSource. Slots the library never calls are declared all the same so
/// that the tables keep their places.
#ifndef LOBBYSTORE_HOST_SERVICES_H_
#define LOBBYSTORE_HOST_SERVICES_H_

#include <cstdint>

#include "lobbystore/abi.h"

namespace lobbystore {

/// GetFactory(5). The library finds factory.dll among the modules already
/// loaded (it never loads one) and keeps the services once it has them.
struct ObjectLoader {
  virtual void LS_CALL Unused0() = 0;  ///< Never called by the library.
  virtual void LS_CALL Unused1() = 0;  ///< Never called by the library.
  /// Makes an object of another module. The library asks only for the
  /// DataCipher, and gives it back through ReleaseModuleObject, never
  /// through the object's own slots.
  /// \param owner the asking storage object.
  /// \param moduleName u"Utility.dll".
  /// \param classId kDataCipherClassId.
  /// \return the object, or null when refused.
  virtual void* LS_CALL CreateModuleObject(void* owner,
                                           const char16_t* moduleName,
                                           uint32_t classId) = 0;
  /// Gives back an object CreateModuleObject made.
  /// \param object the object.
  /// \param reserved 0.
  virtual void LS_CALL ReleaseModuleObject(void* object, int32_t reserved) = 0;
};

/// GetFactory(8). Every block crossing the interface comes from here; a
/// host frees the ones handed to it (LoadDirBlock, LoadGameInfo,
/// LoadSvrInfo) with Free. Blocks are given back by pointer alone.
struct MemoryAllocator {
  virtual void LS_CALL Unused0() = 0;  ///< Never called by the library.
  virtual void LS_CALL Unused1() = 0;  ///< Never called by the library.
  /// A new block.
  /// \param owner the asking storage object.
  /// \param size its bytes.
  /// \return the block, or null when refused.
  virtual void* LS_CALL Allocate(void* owner, uint32_t size) = 0;
  /// Gives a block back.
  /// \param block a block Allocate returned.
  virtual void LS_CALL Free(void* block) = 0;
};

/// The one-slot table through which a LogSink sets an object's level.
struct LogSwitchInterface {
  /// Sets the object's level: lines above it are not written.
  /// \param level kInfoLevel lets every line through, kErrorLevel failures
  ///     only, 0 none.
  virtual void LS_CALL SetLevel(int32_t level) = 0;
};

/// GetLog() of Utility.dll: the only place where the library says why an
/// operation failed.
struct LogSink {
  /// Called once per object that logs (the buddy and directory-block
  /// storages), when it is made.
  /// \param channelName the object's class name.
  /// \return the id that goes with every line of that object.
  virtual uint32_t LS_CALL RegisterChannel(const char16_t* channelName) = 0;
  virtual void LS_CALL Unused1() = 0;  ///< Never called by the library.
  /// One line, written only when the object's level is at least the
  /// line's.
  /// \param channelId the id RegisterChannel gave.
  /// \param label the empty text.
  /// \param text the formatted line, at most 1023 characters.
  /// \param level kInfoLevel (progress) or kErrorLevel (failure).
  virtual void LS_CALL WriteLog(uint32_t channelId, const char16_t* label,
                                const char16_t* text, int32_t level) = 0;
  /// The object's switch, right after RegisterChannel.
  /// \param channelId the id RegisterChannel gave.
  /// \param logSwitch valid only while its object lives.
  virtual void LS_CALL RegisterSwitch(uint32_t channelId,
                                      LogSwitchInterface* logSwitch) = 0;
};

/// Class 0x400900a of "Utility.dll". Its object head is never called here.
struct DataCipher {
  /// Never called by the library.
  /// \return the cipher's version.
  virtual int32_t LS_CALL GetVersion() = 0;
  /// Never called by the library.
  /// \return kDataCipherClassId.
  virtual uint32_t LS_CALL GetClassId() = 0;
  /// Never called by the library, which gives the object back through
  /// ObjectLoader::ReleaseModuleObject.
  virtual void LS_CALL Release() = 0;
  /// \param inputLength bytes to encrypt.
  /// \return the most bytes Encrypt writes for them.
  virtual uint32_t LS_CALL GetOutputSize(uint32_t inputLength) = 0;
  /// Encrypts input into output.
  /// \param input the clear bytes.
  /// \param inputLength their count.
  /// \param key 16 bytes.
  /// \param output room for GetOutputSize(inputLength) bytes.
  /// \param outputLength the room in output on entry, the bytes written on
  ///     return.
  /// \return 1, or 0 when refused.
  virtual int32_t LS_CALL Encrypt(const uint8_t* input, uint32_t inputLength,
                                  const uint8_t* key, uint8_t* output,
                                  uint32_t* outputLength) = 0;
  /// Decrypts input into output.
  /// \param input the encrypted bytes.
  /// \param inputLength their count.
  /// \param key 16 bytes.
  /// \param output room for the clear bytes.
  /// \param outputLength the room in output on entry, the bytes written on
  ///     return.
  /// \return 1, or 0 for input that does not decrypt.
  virtual int32_t LS_CALL Decrypt(const uint8_t* input, uint32_t inputLength,
                                  const uint8_t* key, uint8_t* output,
                                  uint32_t* outputLength) = 0;
};

/// The host's configuration object handed to the family-information reader.
struct ConfigSource {
  virtual void LS_CALL Unused0() = 0;  ///< Never called by the library.
  virtual void LS_CALL Unused1() = 0;  ///< Never called by the library.
  virtual void LS_CALL Unused2() = 0;  ///< Never called by the library.
  virtual void LS_CALL Unused3() = 0;  ///< Never called by the library.
  virtual void LS_CALL Unused4() = 0;  ///< Never called by the library.
  /// Reads one integer; the family-information reader asks for
  /// AssnInfo/OrgUpdate and AssnInfo/JobUpdate.
  /// \param section the section's name.
  /// \param key the key's name.
  /// \param value receives the integer, or defaultValue.
  /// \param defaultValue the value of a missing key (24).
  /// \return the host's result, not looked at.
  virtual int32_t LS_CALL GetConfigInt(const char16_t* section,
                                       const char16_t* key, int32_t* value,
                                       int32_t defaultValue) = 0;
};

/// factory.dll's export: the ObjectLoader for kObjectLoaderService, the
/// MemoryAllocator for kMemoryAllocatorService.
using GetFactoryFunction = void*(LS_CDECL*)(int32_t service);
/// Utility.dll's export: the LogSink.
using GetLogFunction = void*(LS_CDECL*)();

}  // namespace lobbystore

#endif  // LOBBYSTORE_HOST_SERVICES_H_
