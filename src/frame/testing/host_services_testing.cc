#include "frame/testing/host_services_testing.h"

#include "frame/host_services_cache.h"

namespace lobbystore {

void ResetHostServicesForTesting() {
  HostServicesCache& cache = CachedHostServices();
  cache.loader.store(nullptr, std::memory_order_release);
  cache.allocator.store(nullptr, std::memory_order_release);
  cache.logSink.store(nullptr, std::memory_order_release);
}

}  // namespace lobbystore
