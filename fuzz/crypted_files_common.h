// Pieces shared by the targets of the encrypted string and index files: the
// executable's folder in memory, and the host kit's cipher under a key of
// the library's.
#ifndef LOBBYSTORE_FUZZ_CRYPTED_FILES_COMMON_H_
#define LOBBYSTORE_FUZZ_CRYPTED_FILES_COMMON_H_

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "crypted/crypted_keys.h"
#include "frame/host_services.h"
#include "lobbystore/host_services.h"
#include "memory_host.h"
#include "platform/platform.h"

namespace fuzz {

inline void Check(bool condition) {
  if (!condition) std::abort();
}

// The executable's folder, in memory, with the library's config folders.
class ExeFolder {
 public:
  ExeFolder() {
    UseMemoryHost();
    memory_fs::MakeFolders(GamePath("config/Original"));
    memory_fs::MakeFolders(GamePath("config/Dynamic"));
  }
  std::string Path(const char* relative) const { return GamePath(relative); }
};

inline void PutFile(const std::string& path,
                    const std::vector<uint8_t>& bytes) {
  Check(memory_fs::PutFile(path, bytes.data(), bytes.size()));
}

// The file's bytes; false when it is missing.
inline bool GetFile(const std::string& path, std::vector<uint8_t>* bytes) {
  bytes->clear();
  return memory_fs::GetFile(path, bytes);
}

// The 16 key bytes of a key text; only the first count come from it, as
// the library's objects take them.
inline std::vector<uint8_t> KeyOf(const char16_t* text, int count) {
  std::vector<uint8_t> key(lobbystore::crypted::kKeyLength, 0);
  lobbystore::crypted::CopyKeyBytes(text, key.data(), count);
  return key;
}

// Runs the host kit's cipher one way; false when it refuses.
inline bool Cipher(bool encrypt, const std::vector<uint8_t>& input,
                   const std::vector<uint8_t>& key,
                   std::vector<uint8_t>* output) {
  static int owner;
  lobbystore::DataCipher* cipher = lobbystore::CreateDataCipher(&owner);
  Check(cipher != nullptr);
  const uint32_t size = static_cast<uint32_t>(input.size());
  uint32_t length = encrypt ? cipher->GetOutputSize(size) : size;
  output->assign(length + 1, 0);
  const int32_t ok = encrypt ? cipher->Encrypt(input.data(), size, key.data(),
                                               output->data(), &length)
                             : cipher->Decrypt(input.data(), size, key.data(),
                                               output->data(), &length);
  lobbystore::ReleaseDataCipher(cipher);
  output->resize(ok ? length : 0);
  return ok != 0;
}

}  // namespace fuzz

#endif  // LOBBYSTORE_FUZZ_CRYPTED_FILES_COMMON_H_
