// The frame's testing library: what tests, fuzz targets and benchmarks need
// of the frame beyond the product.
#ifndef LOBBYSTORE_FRAME_TESTING_HOST_SERVICES_TESTING_H_
#define LOBBYSTORE_FRAME_TESTING_HOST_SERVICES_TESTING_H_

namespace lobbystore {

// Forgets the cached references to the host's services.
void ResetHostServicesForTesting();

}  // namespace lobbystore

#endif  // LOBBYSTORE_FRAME_TESTING_HOST_SERVICES_TESTING_H_
