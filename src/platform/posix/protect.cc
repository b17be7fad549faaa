// Per-user data protection on POSIX: AES-256-GCM under a random key that
// only the user can read. The protected form is
//   version (1 byte) | nonce (12) | ciphertext | tag (16),
// with the version byte also bound in as additional data.
#include "platform/protect.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/posix/system_calls.h"

namespace lobbystore::platform {
namespace {

namespace sys = posix::sys;

constexpr uint8_t kVersion = 1;
constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
constexpr char kKeyFileName[] = "user.key";

// Wipes the key when it goes out of scope.
struct Key {
  uint8_t bytes[kKeySize];
  ~Key() { OPENSSL_cleanse(bytes, sizeof(bytes)); }
};

// $XDG_CONFIG_HOME/lobbystore, else ~/.config/lobbystore. A relative
// XDG_CONFIG_HOME is ignored, as the convention asks.
bool KeyFolder(std::string* folder) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') {
    *folder = config;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
      const struct passwd* user = sys::Getpwuid(geteuid());
      home = user != nullptr ? user->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/') {
      errno = ENOENT;
      return false;
    }
    *folder = std::string(home) + "/.config";
  }
  *folder += "/lobbystore";
  return true;
}

// Creates the folder and its missing parents, private to the user.
bool MakeFolders(const std::string& folder) {
  for (size_t slash = folder.find('/', 1);;
       slash = folder.find('/', slash + 1)) {
    const std::string part =
        slash == std::string::npos ? folder : folder.substr(0, slash);
    if (sys::Mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

bool ReadExact(int fd, uint8_t* out, size_t size) {
  size_t total = 0;
  while (total < size) {
    const ssize_t n = sys::Read(fd, out + total, size - total);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    total += static_cast<size_t>(n);
  }
  return true;
}

bool WriteExact(int fd, const uint8_t* data, size_t size) {
  size_t total = 0;
  while (total < size) {
    const ssize_t n = sys::Write(fd, data + total, size - total);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    total += static_cast<size_t>(n);
  }
  return true;
}

// 0: no key file; 1: key read; -1: a key file that must not be used.
int ReadKey(const std::string& path, Key* key) {
  const int fd = sys::Open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno == ENOENT ? 0 : -1;
  struct stat info;
  // A key that others could read, or that someone else put there, protects
  // nothing.
  const bool usable = sys::Fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                      info.st_uid == geteuid() &&
                      (info.st_mode & (S_IRWXG | S_IRWXO)) == 0 &&
                      info.st_size == static_cast<off_t>(kKeySize) &&
                      ReadExact(fd, key->bytes, kKeySize);
  sys::Close(fd);
  if (!usable) {
    errno = EACCES;
    return -1;
  }
  return 1;
}

// Makes a new key in a file of its own and puts it in place only if no other
// process has done so meanwhile; either way the key in place is read.
bool CreateKey(const std::string& folder, const std::string& path, Key* key) {
  Key fresh;
  if (sys::RandBytes(fresh.bytes, kKeySize) != 1) {
    errno = EIO;
    return false;
  }
  // Threads of one process may make their first key at the same moment:
  // the counter keeps each one's file its own.
  static std::atomic<uint32_t> made{0};
  const std::string temporary =
      folder + "/." + kKeyFileName + "." + std::to_string(getpid()) + "." +
      std::to_string(made.fetch_add(1, std::memory_order_relaxed));
  sys::Unlink(temporary.c_str());
  const int fd =
      sys::Open(temporary.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  const bool written = sys::Fchmod(fd, 0600) == 0 &&
                       WriteExact(fd, fresh.bytes, kKeySize) &&
                       sys::Fsync(fd) == 0;
  sys::Close(fd);
  const bool placed =
      written && sys::Link(temporary.c_str(), path.c_str()) == 0;
  const int linkError = errno;
  sys::Unlink(temporary.c_str());
  if (!written || (!placed && linkError != EEXIST)) return false;
  return ReadKey(path, key) == 1;
}

// The user's key; made on first use when create is set (nothing made under
// a missing key could be turned back anyway).
bool UserKey(bool create, Key* key) {
  std::string folder;
  if (!KeyFolder(&folder)) return false;
  const std::string path = folder + "/" + kKeyFileName;
  const int state = ReadKey(path, key);
  if (state != 0) return state == 1;
  if (!create) {
    errno = ENOENT;
    return false;
  }
  if (!MakeFolders(folder)) return false;
  return CreateKey(folder, path, key);
}

bool Crypt(bool encrypt, const Key& key, const uint8_t* nonce,
           const uint8_t* in, size_t size, uint8_t* out, uint8_t* tag) {
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  if (context == nullptr) return false;
  const uint8_t version = kVersion;
  int length = 0;
  bool ok =
      EVP_CipherInit_ex(context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr,
                        encrypt ? 1 : 0) == 1 &&
      EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, kNonceSize,
                          nullptr) == 1 &&
      EVP_CipherInit_ex(context, nullptr, nullptr, key.bytes, nonce, -1) == 1 &&
      EVP_CipherUpdate(context, nullptr, &length, &version, 1) == 1 &&
      (size == 0 || EVP_CipherUpdate(context, out, &length, in,
                                     static_cast<int>(size)) == 1);
  if (ok && !encrypt) {
    ok = EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, kTagSize, tag) == 1;
  }
  uint8_t rest[16];
  ok = ok && EVP_CipherFinal_ex(context, rest, &length) == 1;
  if (ok && encrypt) {
    ok = EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, kTagSize, tag) == 1;
  }
  EVP_CIPHER_CTX_free(context);
  return ok;
}

}  // namespace

bool ProtectForUser(const void* data, uint32_t size,
                    std::vector<uint8_t>* out) {
  if (out == nullptr || (data == nullptr && size != 0) ||
      size > 0x7FFFFFFFu - 64) {
    errno = EINVAL;
    return false;
  }
  Key key;
  if (!UserKey(true, &key)) return false;
  std::vector<uint8_t> sealed(1 + kNonceSize + size + kTagSize);
  sealed[0] = kVersion;
  uint8_t* nonce = sealed.data() + 1;
  uint8_t* body = nonce + kNonceSize;
  if (sys::RandBytes(nonce, kNonceSize) != 1 ||
      !Crypt(true, key, nonce, static_cast<const uint8_t*>(data), size, body,
             body + size)) {
    errno = EIO;
    return false;
  }
  *out = std::move(sealed);
  return true;
}

bool UnprotectForUser(const void* data, uint32_t size,
                      std::vector<uint8_t>* out) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (out == nullptr || bytes == nullptr || size < 1 + kNonceSize + kTagSize ||
      bytes[0] != kVersion) {
    errno = EINVAL;
    return false;
  }
  Key key;
  if (!UserKey(false, &key)) return false;
  const size_t bodySize = size - 1 - kNonceSize - kTagSize;
  std::vector<uint8_t> clear(bodySize);
  uint8_t tag[kTagSize];
  const uint8_t* nonce = bytes + 1;
  for (size_t i = 0; i < kTagSize; ++i)
    tag[i] = bytes[1 + kNonceSize + bodySize + i];
  if (!Crypt(false, key, nonce, nonce + kNonceSize, bodySize, clear.data(),
             tag)) {
    OPENSSL_cleanse(clear.data(), clear.size());
    errno = EACCES;
    return false;
  }
  *out = std::move(clear);
  return true;
}

}  // namespace lobbystore::platform
