// Access to the host modules' services. Each reference is looked up in the
// already loaded host module on first use and cached for the process; a null
// answer is not cached, so a module that appears later is still found.
#ifndef LOBBYSTORE_FRAME_HOST_SERVICES_H_
#define LOBBYSTORE_FRAME_HOST_SERVICES_H_

#include <cstdint>

#include "lobbystore/host_services.h"

namespace lobbystore {

ObjectLoader* GetObjectLoader();
MemoryAllocator* GetMemoryAllocator();
LogSink* GetLogSink();

// A block from the host's allocator with owner as its owner; null when the
// allocator is missing or refuses. FreeBlock ignores null.
void* AllocateBlock(void* owner, uint32_t size);
void FreeBlock(void* block);
// As AllocateBlock, filled with zeros; an empty request still gets a block
// of its own, so that null always means the allocator refused.
uint8_t* AllocateZeroedBlock(void* owner, uint32_t size);
// Frees *block and forgets it.
void FreeBlockAndClear(uint8_t** block);

// Owns a block of the host's allocator (zeroed, unless made for overwrite)
// and frees it at its end; empty when the allocator refused.
class HostBlock {
 public:
  HostBlock() = default;
  HostBlock(void* owner, uint32_t size)
      : data_(AllocateZeroedBlock(owner, size)) {}
  // A block left as the host hands it out, for a caller that writes every
  // byte it later reads: a large block is not filled twice.
  static HostBlock ForOverwrite(void* owner, uint32_t size) {
    return HostBlock(AllocateBlock(owner, size == 0 ? 1 : size));
  }
  ~HostBlock() { FreeBlock(data_); }
  HostBlock(HostBlock&& other) noexcept : data_(other.data_) {
    other.data_ = nullptr;
  }
  HostBlock& operator=(HostBlock&& other) noexcept {
    if (this != &other) {
      FreeBlock(data_);
      data_ = other.data_;
      other.data_ = nullptr;
    }
    return *this;
  }
  HostBlock(const HostBlock&) = delete;
  HostBlock& operator=(const HostBlock&) = delete;

  explicit operator bool() const { return data_ != nullptr; }
  uint8_t* data() const { return data_; }

 private:
  explicit HostBlock(void* data) : data_(static_cast<uint8_t*>(data)) {}
  uint8_t* data_ = nullptr;
};

// A DataCipher made by the ObjectLoader from "Utility.dll"; null when there
// is no loader or it makes none. ReleaseDataCipher ignores null.
DataCipher* CreateDataCipher(void* owner);
void ReleaseDataCipher(DataCipher* cipher);

}  // namespace lobbystore

#endif  // LOBBYSTORE_FRAME_HOST_SERVICES_H_
