// A path in place of the executable's, and the forgetting of the one found.
#include "platform/executable_path.h"

#include <vector>

#include "platform/testing/test_seam.h"

namespace lobbystore::platform {
namespace {

// Paths the process forgot; kept, as a thread may still be copying one.
std::vector<const std::u16string*>& ForgottenPaths() {
  static auto* paths = new std::vector<const std::u16string*>();
  return *paths;
}

}  // namespace

void SetExecutablePathForTesting(const char16_t* path) {
  ExecutablePathState& state = TheExecutablePath();
  if (path == nullptr) {
    state.standIn.clear();
  } else {
    state.standIn = path;
  }
  const std::u16string* known =
      state.found.exchange(nullptr, std::memory_order_acq_rel);
  if (known == nullptr) return;
  const std::u16string* previous =
      state.lastForgotten.exchange(known, std::memory_order_acq_rel);
  if (previous != nullptr && previous != known) {
    ForgottenPaths().push_back(previous);
  }
}

}  // namespace lobbystore::platform
