// Pieces shared by the targets of the encrypted string and index files: a
// folder of the process that stands for the executable's, and the host
// kit's cipher under a key of the library's.
#ifndef LOBBYSTORE_FUZZ_CRYPTED_FILES_COMMON_H_
#define LOBBYSTORE_FUZZ_CRYPTED_FILES_COMMON_H_

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "crypted/crypted_keys.h"
#include "frame/host_services.h"
#include "lobbystore/host_services.h"
#include "platform/platform.h"

namespace fuzz {

inline void Check(bool condition) {
  if (!condition) std::abort();
}

class ExeFolder {
 public:
  explicit ExeFolder(const char* name) {
    root_ = std::filesystem::temp_directory_path() /
            (std::string(name) + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(root_ / "config" / "Original");
    std::filesystem::create_directories(root_ / "config" / "Dynamic");
    const std::u16string exe = (root_ / "host.exe").u16string();
    lobbystore::platform::SetExecutablePathForTesting(exe.c_str());
  }
  ~ExeFolder() {
    std::error_code error;
    std::filesystem::remove_all(root_, error);
  }
  std::filesystem::path Path(const char* relative) const {
    return root_ / relative;
  }

 private:
  std::filesystem::path root_;
};

inline void PutFile(const std::filesystem::path& path,
                    const std::vector<uint8_t>& bytes) {
  FILE* out = std::fopen(path.c_str(), "wb");
  Check(out != nullptr);
  if (!bytes.empty()) {
    Check(std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size());
  }
  std::fclose(out);
}

// The file's bytes; no value when it is missing.
inline bool GetFile(const std::filesystem::path& path,
                    std::vector<uint8_t>* bytes) {
  bytes->clear();
  FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return false;
  uint8_t chunk[4096];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof(chunk), in)) > 0) {
    bytes->insert(bytes->end(), chunk, chunk + got);
  }
  std::fclose(in);
  return true;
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
