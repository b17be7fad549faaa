#include "frame/host_services.h"

#include <atomic>
#include <cstring>

#include "frame/host_services_cache.h"
#include "lobbystore/abi.h"
#include "platform/platform.h"

namespace lobbystore {
namespace {

void* AskFactory(int32_t service) {
  auto getFactory = reinterpret_cast<GetFactoryFunction>(
      platform::FindLoadedModuleExport(u"factory.dll", "GetFactory"));
  return getFactory == nullptr ? nullptr : getFactory(service);
}

void* AskUtility() {
  auto getLog = reinterpret_cast<GetLogFunction>(
      platform::FindLoadedModuleExport(u"Utility.dll", "GetLog"));
  return getLog == nullptr ? nullptr : getLog();
}

// The cached service, or the one ask() finds, which is cached unless null.
// Of two threads that ask at the same moment, the first to store wins and
// both return its answer.
template <typename Service, typename Ask>
Service* Cached(std::atomic<Service*>& cache, Ask ask) {
  Service* known = cache.load(std::memory_order_acquire);
  if (known != nullptr) return known;
  Service* found = static_cast<Service*>(ask());
  if (found == nullptr) return nullptr;
  if (!cache.compare_exchange_strong(known, found, std::memory_order_acq_rel,
                                     std::memory_order_acquire)) {
    return known;
  }
  return found;
}

}  // namespace

HostServicesCache& CachedHostServices() {
  static HostServicesCache cache;
  return cache;
}

ObjectLoader* GetObjectLoader() {
  return Cached(CachedHostServices().loader,
                [] { return AskFactory(kObjectLoaderService); });
}

MemoryAllocator* GetMemoryAllocator() {
  return Cached(CachedHostServices().allocator,
                [] { return AskFactory(kMemoryAllocatorService); });
}

LogSink* GetLogSink() {
  return Cached(CachedHostServices().logSink, AskUtility);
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

}  // namespace lobbystore
