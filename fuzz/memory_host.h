// The host's surroundings for a fuzz target, all in memory: the file system
// of memory_file_system.h in the platform's system-call table, the
// executable in /game and the per-user key folder in /home, so that no
// target touches the disk; and the host kit set for fuzzing.
#ifndef LOBBYSTORE_FUZZ_MEMORY_HOST_H_
#define LOBBYSTORE_FUZZ_MEMORY_HOST_H_

#include <cstdlib>
#include <string>

#include "hostkit.h"
#include "platform/platform.h"
#include "platform/testing/posix/memory_file_system.h"
#include "platform/testing/test_seam.h"

namespace fuzz {

namespace memory_fs = lobbystore::platform::memory_fs;

inline constexpr char kGameFolder[] = "/game";

// Fuzzed contents reach the code behind the decryption, misuse of the
// allocator ends the run where it happens, and no fixed fill can hide a
// read of unwritten bytes.
inline void UseFuzzingHostKit() {
  hostkit_cipher_pass_through(1);
  hostkit_strict_misuse(1);
  hostkit_alloc_default_fill(-1);
}

// Once per process, before the first call into the library.
inline void UseMemoryHost() {
  static const bool installed = [] {
    UseFuzzingHostKit();
    memory_fs::Install();
    memory_fs::MakeFolders(kGameFolder);
    memory_fs::MakeFolders("/home/keys");
    setenv("XDG_CONFIG_HOME", "/home/keys", 1);
    lobbystore::platform::SetExecutablePathForTesting(u"/game/host.exe");
    return true;
  }();
  (void)installed;
}

// A path below the executable's folder, '/' separated.
inline std::string GamePath(const std::string& relative) {
  return std::string(kGameFolder) + "/" + relative;
}

}  // namespace fuzz

#endif  // LOBBYSTORE_FUZZ_MEMORY_HOST_H_
