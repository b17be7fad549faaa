// What every benchmark program shares: a data folder that stands for the
// host's executable folder, objects made as a host makes them, and the bare
// file calls the baselines are built from (POSIX or Win32, no library code
// between).
#ifndef LOBBYSTORE_BENCH_SUPPORT_BENCH_ENV_H_
#define LOBBYSTORE_BENCH_SUPPORT_BENCH_ENV_H_

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lobbystore/interfaces.h"

namespace lobbystore::bench {

// Ends the program with a message: a benchmark whose setup or operation
// failed measures nothing, and CI must see it.
void Require(bool ok, const char* what);

// The folder the library takes for the executable's, made on first use with
// config\Dynamic below it, and removed when the program ends.
class DataFolder {
 public:
  static DataFolder& Get();

  // A data path as the library gets it: the folder, a backslash, relative.
  std::u16string Path(std::u16string_view relative) const;
  // The same file for the bare calls.
  std::filesystem::path Native(std::u16string_view relative) const;

 private:
  DataFolder();
  std::filesystem::path root_;
  std::u16string rootText_;
};

// A storage object from CreateObject, released at scope end.
template <typename Interface>
class Object {
 public:
  explicit Object(uint32_t classId)
      : object_(static_cast<Interface*>(CreateObject(classId))) {
    Require(object_ != nullptr, "CreateObject");
  }
  ~Object() { object_->Release(); }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  Interface* operator->() const { return object_; }
  Interface* get() const { return object_; }

 private:
  Interface* object_;
};

// The host kit's cipher, for the baselines that encrypt.
DataCipher* Cipher();
// A key for the baselines: the cipher's cost does not depend on it.
extern const uint8_t kBaselineKey[16];

// One file through the system calls alone.
class BareFile {
 public:
  enum class Mode { kRead, kReadWrite, kCreate };

  BareFile() = default;
  ~BareFile();
  BareFile(const BareFile&) = delete;
  BareFile& operator=(const BareFile&) = delete;

  bool Open(const std::filesystem::path& path, Mode mode);
  bool ReadAt(void* buffer, uint32_t size, uint64_t offset);
  bool WriteAt(const void* data, uint32_t size, uint64_t offset);
  // At the file position.
  bool Read(void* buffer, uint32_t size, uint32_t* got);
  bool Write(const void* data, uint32_t size);
  bool Lock(uint64_t offset, uint32_t length);
  bool Unlock(uint64_t offset, uint32_t length);
  uint64_t Size();
  bool Flush();
  bool Close();

 private:
#if defined(_WIN32)
  void* handle_ = reinterpret_cast<void*>(static_cast<intptr_t>(-1));
#else
  int fd_ = -1;
#endif
};

// The library flushes a whole-file rewrite (the file before the move, the
// folder after it on POSIX), so the baselines flush where it does: the
// durable form is what gets measured.
inline constexpr bool kRewritesFlush = true;

// Moves from over to, replacing it; flushes the folder after the move when
// rewrites flush (POSIX).
bool BareReplace(const std::filesystem::path& from,
                 const std::filesystem::path& to);
bool BareDelete(const std::filesystem::path& path);
// Removes a folder and what it holds, one entry at a time.
bool BareRemoveTree(const std::filesystem::path& folder);
bool BareExists(const std::filesystem::path& path);
// A baseline's read of a whole file; ends the program when it fails.
std::vector<uint8_t> BareReadWhole(const std::filesystem::path& path);
// A baseline's whole-file rewrite: the pieces into side, flushed when
// rewrites flush, closed, and moved over path.
bool BareRewrite(const std::filesystem::path& side,
                 const std::filesystem::path& path,
                 std::initializer_list<std::span<const uint8_t>> pieces);
// Writes a whole file (setup, not measured).
void PutFile(const std::filesystem::path& path,
             const std::vector<uint8_t>& bytes);
std::vector<uint8_t> FileBytes(const std::filesystem::path& path);

// UTF-16LE text with a byte-order mark, for settings and text files.
std::vector<uint8_t> Utf16File(std::u16string_view text);

}  // namespace lobbystore::bench

#endif  // LOBBYSTORE_BENCH_SUPPORT_BENCH_ENV_H_
