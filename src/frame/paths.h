// The path rule shared by every storage class: data paths are relative to
// the folder of the host executable; full paths live in buffers of
// kPathCapacity characters. The text helpers are in text.h.
#ifndef LOBBYSTORE_FRAME_PATHS_H_
#define LOBBYSTORE_FRAME_PATHS_H_

#include <cstdint>

#include "frame/text.h"

namespace lobbystore {

// Fills out with the folder of the host executable, without a trailing
// separator; empty when it cannot be had. The executable's path is found
// once per process and only read after that, and each call builds into its
// own out, so objects on different threads may resolve paths at once.
const char16_t* GetExeFolder(char16_t (&out)[kPathCapacity]);

// Whether path is relative (a null path counts as relative).
bool IsRelativeDataPath(const char16_t* path);

// Joins path to the executable folder with exactly one separator between
// them. A join that does not fit in outLen - 1 characters fails and leaves
// out as it was, so a caller never opens a file other than the one named.
bool JoinExeFolder(const char16_t* path, char16_t* out, int32_t outLen);

// Copies all of src with its terminator, or nothing when it does not fit.
bool SafeCopyText(char16_t* dst, int32_t dstLen, const char16_t* src);

// Whether text is not null and has fewer than n characters.
bool IsShorterThan(const char16_t* text, int32_t n);

// The full path of an absolute or relative path; fails, leaving out as it
// was, when the full path does not fit.
bool ResolveDataPath(const char16_t* path, char16_t* out, int32_t outLen);

// Clears out, then resolves path into it as ResolveDataPath does: out holds
// the full path (never empty), or nothing at all when it cannot be built.
bool ResolveIntoCleared(const char16_t* path, char16_t (&out)[kPathCapacity]);

// Copies count characters of src (padding a shorter src with zeros) and
// terminates; fails unless dstLen is greater than count.
bool CopyTextCount(char16_t* dst, int32_t dstLen, const char16_t* src,
                   int32_t count);

// Creates the folder and its missing parents; true on success.
bool MakeFolderTree(const char16_t* path);
// Creates the folder that is to hold the file at path; true on success.
bool MakeFileFolder(const char16_t* path);
// Whether the file or folder at the resolved path exists.
bool DataPathExists(const char16_t* path);
// False when name is null or holds one of < > " | * ?
bool IsValidFileName(const char16_t* name);

// The last separator in text, or null. On Windows only the backslash
// separates; on POSIX the slash does too.
const char16_t* FindLastSeparator(const char16_t* text);
// As FindLastSeparator, but on Windows a slash counts when the text holds
// no backslash at all.
const char16_t* FindLastBackslashOrSlash(const char16_t* text);

}  // namespace lobbystore

#endif  // LOBBYSTORE_FRAME_PATHS_H_
