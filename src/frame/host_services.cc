/*
 * Reaches the host's services through functions exported by factory.dll and Utility.dll. Each
 * getter keeps its first non-null answer in a file-wide pointer, and the block and cipher helpers
 * go through those getters, so a service that cannot be found becomes a null result or a skipped
 * release.
 */
#include "frame/host_services.h"

#include <cstring>

#include "lobbystore/abi.h"
#include "platform/platform.h"

namespace lobbystore {
namespace {

// Null means not found yet, so a failed lookup is tried again on the next call.
ObjectLoader* cachedLoader = nullptr;
MemoryAllocator* cachedAllocator = nullptr;
LogSink* cachedLogSink = nullptr;

void* AskFactory(int32_t service) {
  auto getFactory = reinterpret_cast<GetFactoryFunction>(
      platform::FindLoadedModuleExport(u"factory.dll", "GetFactory"));
  return getFactory == nullptr ? nullptr : getFactory(service);
}

}  // namespace

ObjectLoader* GetObjectLoader() {
  if (cachedLoader == nullptr) {
    cachedLoader = static_cast<ObjectLoader*>(AskFactory(kObjectLoaderService));
  }
  return cachedLoader;
}

MemoryAllocator* GetMemoryAllocator() {
  if (cachedAllocator == nullptr) {
    cachedAllocator =
        static_cast<MemoryAllocator*>(AskFactory(kMemoryAllocatorService));
  }
  return cachedAllocator;
}

LogSink* GetLogSink() {
  if (cachedLogSink == nullptr) {
    auto getLog = reinterpret_cast<GetLogFunction>(
        platform::FindLoadedModuleExport(u"Utility.dll", "GetLog"));
    if (getLog != nullptr) cachedLogSink = static_cast<LogSink*>(getLog());
  }
  return cachedLogSink;
}

void* AllocateBlock(void* owner, uint32_t size) {
  MemoryAllocator* allocator = GetMemoryAllocator();
  return allocator == nullptr ? nullptr : allocator->Allocate(owner, size);
}

void FreeBlock(void* block) {
  if (block == nullptr) return;
  if (MemoryAllocator* allocator = GetMemoryAllocator()) allocator->Free(block);
}

uint8_t* AllocateZeroedBlock(void* owner, uint32_t size) {
  // A size of 0 becomes 1, so an empty request still asks the allocator for a real byte.
  const uint32_t taken = size == 0 ? 1 : size;
  auto* block = static_cast<uint8_t*>(AllocateBlock(owner, taken));
  if (block != nullptr) std::memset(block, 0, taken);
  return block;
}

// The argument itself must not be null. Clearing the caller's pointer makes a repeated call do
// nothing, since FreeBlock ignores null.
void FreeBlockAndClear(uint8_t** block) {
  FreeBlock(*block);
  *block = nullptr;
}

DataCipher* CreateDataCipher(void* owner) {
  ObjectLoader* loader = GetObjectLoader();
  if (loader == nullptr) return nullptr;
  return static_cast<DataCipher*>(
      loader->CreateModuleObject(owner, u"Utility.dll", kDataCipherClassId));
}

void ReleaseDataCipher(DataCipher* cipher) {
  if (cipher == nullptr) return;
  if (ObjectLoader* loader = GetObjectLoader()) {
    loader->ReleaseModuleObject(cipher, 0);
  }
}

// Forgets the pointers without releasing the objects; the next getter call looks its service up
// afresh.
void ResetHostServicesForTesting() {
  cachedLoader = nullptr;
  cachedAllocator = nullptr;
  cachedLogSink = nullptr;
}

}  // namespace lobbystore
