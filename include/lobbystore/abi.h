/// \file
/// Host-facing ABI basics: the calling convention, the class ids and the
/// numbers of the host services.
#ifndef LOBBYSTORE_ABI_H_
#define LOBBYSTORE_ABI_H_

#include <cstdint>

#include "lobbystore/class_list.h"

#if defined(_WIN32) && defined(__i386__)
#define LS_CALL __attribute__((thiscall))
#else
/// The member calling convention of every interface slot, the one a host
/// built with another compiler expects: __thiscall on 32-bit Windows, the
/// default elsewhere.
#define LS_CALL
#endif

#if defined(_WIN32)
#define LS_EXPORT __declspec(dllexport)
#define LS_CDECL __cdecl
#else
/// Marks the library's one export, CreateObject.
#define LS_EXPORT __attribute__((visibility("default")))
/// The convention of the modules' exports: cdecl.
#define LS_CDECL
#endif

/// The library's storage classes, their host interfaces and the host
/// services they call.
namespace lobbystore {

/// The classes CreateObject makes, and what GetClassId returns: one
/// k<name>Id for each row of LOBBYSTORE_CLASSES.
enum ClassId : uint32_t {
/// One enumerator: the id of the interface I<name>.
#define LOBBYSTORE_CLASS_ID(name, id, slotCount) k##name##Id = id,
  LOBBYSTORE_CLASSES(LOBBYSTORE_CLASS_ID)
#undef LOBBYSTORE_CLASS_ID
};

/// The host's cipher object, created by the ObjectLoader from "Utility.dll".
constexpr uint32_t kDataCipherClassId = 0x400900Au;

/// GetFactory's service number of the ObjectLoader.
constexpr int32_t kObjectLoaderService = 5;
/// GetFactory's service number of the MemoryAllocator.
constexpr int32_t kMemoryAllocatorService = 8;

/// Level of a progress line.
constexpr int32_t kInfoLevel = 512;
/// Level of a failure line.
constexpr int32_t kErrorLevel = 128;

}  // namespace lobbystore

#endif  // LOBBYSTORE_ABI_H_
