// Host-facing ABI basics: the calling convention and the class-id table.
#ifndef LOBBYSTORE_ABI_H_
#define LOBBYSTORE_ABI_H_

#include <cstdint>

// Every interface slot uses the member calling convention a host built with
// another compiler expects: __thiscall on 32-bit Windows, the default
// elsewhere.
#if defined(_WIN32) && defined(__i386__)
#define LS_CALL __attribute__((thiscall))
#else
#define LS_CALL
#endif

#if defined(_WIN32)
#define LS_EXPORT __declspec(dllexport)
#define LS_CDECL __cdecl
#else
#define LS_EXPORT __attribute__((visibility("default")))
#define LS_CDECL
#endif

namespace lobbystore {

enum ClassId : uint32_t {
  kAdIndexEncryptorId = 0x5000004u,
  kBuddyServerDataStorageId = 0xF500C001u,
  kDirServerBlockDataStorageId = 0x500A002u,
  kAccountDataStorageId = 0x500A001u,
  kSiRecordStorageId = 0x5000003u,
  kAsFileReaderId = 0x500B001u,
  kFamilyInfoReaderId = 0x5009001u,
  kTextFileReaderId = 0x5000001u,
  kFamilyInfoWriterId = 0x5009002u,
  kFileWriterId = 0x5000002u,
};

// The host's cipher object, created by the ObjectLoader from "Utility.dll".
constexpr uint32_t kDataCipherClassId = 0x400900Au;

// Service numbers of factory.dll's GetFactory.
constexpr int32_t kObjectLoaderService = 5;
constexpr int32_t kMemoryAllocatorService = 8;

// Levels of the two kinds of log line.
constexpr int32_t kInfoLevel = 512;
constexpr int32_t kErrorLevel = 128;

}  // namespace lobbystore

#endif  // LOBBYSTORE_ABI_H_
