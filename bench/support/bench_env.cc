#include "support/bench_env.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "hostkit.h"
#include "platform/platform.h"
#include "platform/testing/test_seam.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace lobbystore::bench {

// std::_Exit runs no exit handlers and need not flush streams, so the message is flushed by hand,
// and the data folder stays on disk after a failure.
void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "benchmark setup or operation failed: %s\n", what);
  std::fflush(stderr);
  std::_Exit(1);
}

namespace {

std::u16string FromFsPath(const std::filesystem::path& path) {
#if defined(_WIN32)
  const std::wstring wide = path.wstring();
  return std::u16string(wide.begin(), wide.end());
#else
  const std::string narrow = path.string();
  return std::u16string(narrow.begin(), narrow.end());  // ASCII temp names
#endif
}

// Library paths use backslashes, which POSIX would take as part of a name:
// config\Dynamic\Engine.ini becomes config/Dynamic/Engine.ini there. Each character is cut to one
// byte, so relative must be ASCII.
std::filesystem::path ToFsPath(std::u16string_view relative) {
#if defined(_WIN32)
  return std::filesystem::path(std::wstring(relative.begin(), relative.end()));
#else
  std::string narrow;
  for (char16_t c : relative) narrow.push_back(c == u'\\' ? '/' : char(c));
  return std::filesystem::path(narrow);
#endif
}

// Can still call Get at exit because the folder object is never destroyed. The error_code form is
// used so that a failed removal does not throw during exit.
void RemoveAtExit() {
  std::error_code ignored;
  std::filesystem::remove_all(DataFolder::Get().Native(u""), ignored);
}

}  // namespace

DataFolder& DataFolder::Get() {
  static auto* folder = new DataFolder();  // removed at exit, never freed
  return *folder;
}

DataFolder::DataFolder() {
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0;; ++attempt) {
    root_ = base / ("lobbystore-bench-" + std::to_string(std::rand()) + "-" +
                    std::to_string(attempt));
    // create_directory returns false when the folder already exists, and the loop then tries
    // another name. An unseeded rand repeats its sequence in every run, so a leftover folder can
    // meet the first name; other errors throw.
    if (std::filesystem::create_directory(root_)) break;
  }
  rootText_ = FromFsPath(root_);
  std::filesystem::create_directories(root_ / "config" / "Dynamic");
  const std::u16string exe = rootText_ + u"\\host.exe";
  platform::SetExecutablePathForTesting(exe.c_str());
  // A production host's allocator does not fill new blocks; the host kit's
  // debugging fill would be timed as the library's work.
  hostkit_alloc_fill(256);
  std::atexit(RemoveAtExit);
}

std::u16string DataFolder::Path(std::u16string_view relative) const {
  // Uses a backslash on POSIX too, because this is the form the library is given; Native gives the
  // form for system calls.
  return rootText_ + u"\\" + std::u16string(relative);
}

std::filesystem::path DataFolder::Native(std::u16string_view relative) const {
  // Joining an empty path would add a trailing separator, so the root is returned as it is.
  return relative.empty() ? root_ : root_ / ToFsPath(relative);
}

const uint8_t kBaselineKey[16] = {1, 2,  3,  4,  5,  6,  7,  8,
                                  9, 10, 11, 12, 13, 14, 15, 16};

DataCipher* Cipher() {
  // Made on first use and shared by all callers, who must not release it.
  static auto* cipher = static_cast<DataCipher*>(
      hostkit_utility_create_object(kDataCipherClassId));
  Require(cipher != nullptr, "the host kit's cipher");
  return cipher;
}

bool BareRemoveTree(const std::filesystem::path& folder) {
  std::error_code error;
  // A folder that does not exist is no error here, so the result is then true.
  std::filesystem::remove_all(folder, error);
  return !error;
}

void PutFile(const std::filesystem::path& path,
             const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  Require(out.good(), "writing a fixture file");
}

std::vector<uint8_t> BareReadWhole(const std::filesystem::path& path) {
  BareFile file;
  Require(file.Open(path, BareFile::Mode::kRead), "baseline open");
  std::vector<uint8_t> bytes(file.Size());
  uint32_t got = 0;
  Require(file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()), &got),
          "baseline read");
  bytes.resize(got);
  return bytes;
}

bool BareRewrite(const std::filesystem::path& side,
                 const std::filesystem::path& path,
                 std::initializer_list<std::span<const uint8_t>> pieces) {
  BareFile out;
  if (!out.Open(side, BareFile::Mode::kCreate)) return false;
  for (std::span<const uint8_t> piece : pieces) {
    if (!out.Write(piece.data(), static_cast<uint32_t>(piece.size()))) {
      return false;
    }
  }
  return (!kRewritesFlush || out.Flush()) && out.Close() &&
         BareReplace(side, path);
}

std::vector<uint8_t> FileBytes(const std::filesystem::path& path) {
  // A file that cannot be opened gives an empty vector, the same as an empty file.
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> Utf16File(std::u16string_view text) {
  // The low byte goes first whatever the machine's own order: u"A" becomes FF FE 41 00.
  std::vector<uint8_t> bytes = {0xFF, 0xFE};
  for (char16_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return bytes;
}

#if defined(_WIN32)

BareFile::~BareFile() { Close(); }

bool BareFile::Open(const std::filesystem::path& path, Mode mode) {
  const DWORD access =
      mode == Mode::kRead ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  const DWORD disposition =
      mode == Mode::kCreate ? CREATE_ALWAYS : OPEN_EXISTING;
  // The zero share mode keeps other opens out until Close. kCreate empties or creates the file,
  // while the other modes need it to exist and keep its contents.
  handle_ = CreateFileW(path.c_str(), access, 0, nullptr, disposition,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  return handle_ != INVALID_HANDLE_VALUE;
}

bool BareFile::ReadAt(void* buffer, uint32_t size, uint64_t offset) {
  // The structure only carries the position; the handle is not opened for overlapped work, so the
  // call still waits. The offset is split in halves: 0x100000010 gives Offset 0x10 and OffsetHigh
  // 1. A read that stops short at the end of the file counts as failure.
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  return ReadFile(handle_, buffer, size, &got, &at) && got == size;
}

bool BareFile::WriteAt(const void* data, uint32_t size, uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD written = 0;
  return WriteFile(handle_, data, size, &written, &at) && written == size;
}

bool BareFile::Read(void* buffer, uint32_t size, uint32_t* got) {
  DWORD n = 0;
  // Reaching the end of the file is a success with got at 0, so callers must look at got and not
  // only at the result.
  const bool ok = ReadFile(handle_, buffer, size, &n, nullptr);
  *got = n;
  return ok;
}

bool BareFile::Write(const void* data, uint32_t size) {
  DWORD written = 0;
  return WriteFile(handle_, data, size, &written, nullptr) && written == size;
}

bool BareFile::Lock(uint64_t offset, uint32_t length) {
  // Fails at once if another handle holds part of the range, rather than waiting.
  return LockFile(handle_, static_cast<DWORD>(offset),
                  static_cast<DWORD>(offset >> 32), length, 0);
}

bool BareFile::Unlock(uint64_t offset, uint32_t length) {
  return UnlockFile(handle_, static_cast<DWORD>(offset),
                    static_cast<DWORD>(offset >> 32), length, 0);
}

uint64_t BareFile::Size() {
  LARGE_INTEGER size{};
  // A failed query also gives 0, so it cannot be told from an empty file.
  return GetFileSizeEx(handle_, &size) ? static_cast<uint64_t>(size.QuadPart)
                                       : 0;
}

bool BareFile::Flush() { return FlushFileBuffers(handle_); }

bool BareFile::Close() {
  // Makes a second Close harmless, which the destructor relies on after an explicit one.
  if (handle_ == INVALID_HANDLE_VALUE) return true;
  const bool ok = CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  return ok;
}

bool BareReplace(const std::filesystem::path& from,
                 const std::filesystem::path& to) {
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING);
}

bool BareDelete(const std::filesystem::path& path) {
  return DeleteFileW(path.c_str());
}

bool BareExists(const std::filesystem::path& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

#else

BareFile::~BareFile() { Close(); }

bool BareFile::Open(const std::filesystem::path& path, Mode mode) {
  int flags = O_CLOEXEC;
  if (mode == Mode::kRead) {
    flags |= O_RDONLY;
  } else {
    flags |= O_RDWR;
    if (mode == Mode::kCreate) flags |= O_CREAT | O_TRUNC;
  }
  fd_ = ::open(path.c_str(), flags, 0644);
  // The library holds every file against other openers, so the baseline
  // takes the same whole-file lock.
  if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) Close();
  return fd_ >= 0;
}

bool BareFile::ReadAt(void* buffer, uint32_t size, uint64_t offset) {
  // pread leaves the file position alone, so it does not disturb Read and Write. An error (-1) and
  // a short count both fail the comparison.
  return ::pread(fd_, buffer, size, static_cast<off_t>(offset)) ==
         static_cast<ssize_t>(size);
}

bool BareFile::WriteAt(const void* data, uint32_t size, uint64_t offset) {
  return ::pwrite(fd_, data, size, static_cast<off_t>(offset)) ==
         static_cast<ssize_t>(size);
}

bool BareFile::Read(void* buffer, uint32_t size, uint32_t* got) {
  const ssize_t n = ::read(fd_, buffer, size);
  *got = n < 0 ? 0 : static_cast<uint32_t>(n);
  return n >= 0;
}

bool BareFile::Write(const void* data, uint32_t size) {
  return ::write(fd_, data, size) == static_cast<ssize_t>(size);
}

namespace {

bool SetRange(int fd, short type, uint64_t offset, uint32_t length) {
  // Zeroing matters: F_OFD_SETLK requires l_pid to be 0. These locks belong to the open file, not
  // the process, so two BareFiles in one program exclude each other. A length of 0 would mean up
  // to the end of the file.
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(offset);
  range.l_len = static_cast<off_t>(length);
  return ::fcntl(fd, F_OFD_SETLK, &range) == 0;
}

}  // namespace

bool BareFile::Lock(uint64_t offset, uint32_t length) {
  // A write lock needs a descriptor open for writing, so this fails on a file opened with kRead.
  return SetRange(fd_, F_WRLCK, offset, length);
}

bool BareFile::Unlock(uint64_t offset, uint32_t length) {
  return SetRange(fd_, F_UNLCK, offset, length);
}

uint64_t BareFile::Size() {
  struct stat info {};
  return ::fstat(fd_, &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

bool BareFile::Flush() { return ::fsync(fd_) == 0; }

bool BareFile::Close() {
  if (fd_ < 0) return true;
  const bool ok = ::close(fd_) == 0;
  // Reset even if close failed, because the number may already be free and a second close could
  // hit another file.
  fd_ = -1;
  return ok;
}

bool BareReplace(const std::filesystem::path& from,
                 const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return false;
  if (!kRewritesFlush) return true;
  // The rename itself is only durable once the folder is flushed. to needs a folder part for this
  // open, and a false from here on means the move has already happened.
  const int folder = ::open(to.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
  if (folder < 0) return false;
  const bool ok = ::fsync(folder) == 0;
  ::close(folder);
  return ok;
}

bool BareDelete(const std::filesystem::path& path) {
  return ::unlink(path.c_str()) == 0;
}

bool BareExists(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

#endif

}  // namespace lobbystore::bench
