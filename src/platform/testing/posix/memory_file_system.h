// A file system in memory behind the POSIX backend's system-call table, for
// fuzz targets and tests that must not touch the disk: files, folders,
// streams (a real FILE* through fopencookie), whole-file and byte-range
// locks, links and renames, with the semantics the backend relies on. One
// thread at a time, as the seam. In the testing library.
#ifndef LOBBYSTORE_PLATFORM_TESTING_POSIX_MEMORY_FILE_SYSTEM_H_
#define LOBBYSTORE_PLATFORM_TESTING_POSIX_MEMORY_FILE_SYSTEM_H_

#include <cstdint>
#include <string>
#include <vector>

namespace lobbystore::platform::memory_fs {

// Puts the file system in the table, empty but for the root folder; every
// path from now on names a file or folder in memory (a relative path is
// taken from the root). Calls outside the file system (the clock, modules,
// random bytes) stay the system's.
void Install();
// Gives the table its system calls back and forgets every file.
void Uninstall();
// Forgets every file and folder but the root; descriptors still open keep
// their files until they are closed.
void Clear();

// Helpers for the test's own setup and checks; paths are UTF-8.
bool MakeFolders(const std::string& path);
bool PutFile(const std::string& path, const uint8_t* data, size_t size);
// False when the file is missing.
bool GetFile(const std::string& path, std::vector<uint8_t>* bytes);
bool Exists(const std::string& path);
// Removes a file, or a folder with everything below it.
void Remove(const std::string& path);
// Descriptors and folder listings still open.
int OpenHandles();

// Power cuts. A flush (fsync) makes a file's bytes last, or a folder's
// entries: the files created, moved in or out and deleted in it. A power cut
// keeps what was flushed; of the rest it keeps what loss says.
enum class PowerLoss {
  // The worst case: every change not flushed is lost.
  kEverythingUnflushed,
  // A reordering that ext4's default mode (data=ordered) allows: the folder
  // operations made before the cut persist, in the order made, while file
  // data not flushed is lost (a rename lasts, the renamed file's new bytes
  // do not).
  kUnflushedData,
};
// Makes all that is stored now last, as after the machine stood idle.
void FlushEverything();
// Notes what a power cut now would leave; later changes do not alter it.
void CutPower(PowerLoss loss);
// Starts again on what the last CutPower noted (a cut now, of the worst
// case, when none was noted): every descriptor and listing is gone.
void Reboot();

}  // namespace lobbystore::platform::memory_fs

#endif  // LOBBYSTORE_PLATFORM_TESTING_POSIX_MEMORY_FILE_SYSTEM_H_
