// The host's services found so far, one of each per process. Internal to
// the frame; its testing library forgets them between tests.
#ifndef LOBBYSTORE_FRAME_HOST_SERVICES_CACHE_H_
#define LOBBYSTORE_FRAME_HOST_SERVICES_CACHE_H_

#include <atomic>

#include "lobbystore/host_services.h"

namespace lobbystore {

// Objects on several threads may ask at once: the release store publishes
// the service to every thread that then loads it, and no lock is taken.
struct HostServicesCache {
  std::atomic<ObjectLoader*> loader{nullptr};
  std::atomic<MemoryAllocator*> allocator{nullptr};
  std::atomic<LogSink*> logSink{nullptr};
};

HostServicesCache& CachedHostServices();

}  // namespace lobbystore

#endif  // LOBBYSTORE_FRAME_HOST_SERVICES_CACHE_H_
