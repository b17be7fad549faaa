// The executable's path as the platform keeps it: found once per process,
// unless a path stands in for it. Internal to src/platform and its testing
// library, which puts a stand-in in place and forgets the path found.
#ifndef LOBBYSTORE_PLATFORM_EXECUTABLE_PATH_H_
#define LOBBYSTORE_PLATFORM_EXECUTABLE_PATH_H_

#include <atomic>
#include <string>

namespace lobbystore::platform {

struct ExecutablePathState {
  // Reported in place of the real path; empty when none.
  std::u16string standIn;
  // The real path once a call has found it; null before. Threads that
  // resolve at once share it without a lock: it is published whole, once.
  std::atomic<const std::u16string*> found{nullptr};
  // The path forgotten last. Found again, it is taken back rather than
  // copied anew, so that forgetting the path at every step keeps one copy.
  std::atomic<const std::u16string*> lastForgotten{nullptr};
};

ExecutablePathState& TheExecutablePath();

}  // namespace lobbystore::platform

#endif  // LOBBYSTORE_PLATFORM_EXECUTABLE_PATH_H_
