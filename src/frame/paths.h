// Path rule and bounded text helpers shared by every storage class. Data
// paths are relative to the folder of the host executable; full paths live
// in buffers of kPathCapacity characters.
#ifndef LOBBYSTORE_FRAME_PATHS_H_
#define LOBBYSTORE_FRAME_PATHS_H_

#include <cstdint>

#include "frame/log_switch.h"
#include "frame/text.h"

namespace lobbystore {

// Fills out with the folder of the host executable, without a trailing
// separator; empty when it cannot be had. The executable's path is found
// once per process and only read after that, and each call builds into its
// own out, so objects on different threads may resolve paths at once.
const char16_t* GetExeFolder(char16_t (&out)[kPathCapacity]);

// 1 when path is relative (a null path counts as relative), else 0.
int32_t IsRelativeDataPath(const char16_t* path);

// Joins path to the executable folder with exactly one separator between
// them. A join that does not fit in outLen - 1 characters fails and leaves
// out as it was, so a caller never opens a file other than the one named.
int32_t JoinExeFolder(const char16_t* path, char16_t* out, int32_t outLen);

// Copies all of src with its terminator, or nothing when it does not fit.
int32_t SafeCopyText(char16_t* dst, int32_t dstLen, const char16_t* src);

// 1 when text is not null and has fewer than n characters.
int32_t IsShorterThan(const char16_t* text, int32_t n);

// The full path of an absolute or relative path; fails, leaving out as it
// was, when the full path does not fit.
int32_t ResolveDataPath(const char16_t* path, char16_t* out, int32_t outLen);

// Clears out, then resolves path into it as ResolveDataPath does: out holds
// the full path (never empty), or nothing at all when it cannot be built.
bool ResolveIntoCleared(const char16_t* path, char16_t (&out)[kPathCapacity]);

// Copies count characters of src (padding a shorter src with zeros) and
// terminates; fails unless dstLen is greater than count.
int32_t CopyTextCount(char16_t* dst, int32_t dstLen, const char16_t* src,
                      int32_t count);

// Creates the folder and its missing parents; nonzero on success.
int32_t MakeFolderTree(const char16_t* path);
// Creates the folder that is to hold the file at path; nonzero on success.
int32_t MakeFileFolder(const char16_t* path);
// 1 when the file or folder at the resolved path exists.
int32_t DataPathExists(const char16_t* path);
// 0 when name is null or holds one of < > " | * ?
int32_t IsValidFileName(const char16_t* name);

// The last separator in text, or null. On Windows only the backslash
// separates; on POSIX the slash does too.
const char16_t* FindLastSeparator(const char16_t* text);
// As FindLastSeparator, but on Windows a slash counts when the text holds
// no backslash at all.
const char16_t* FindLastBackslashOrSlash(const char16_t* text);

// Bounded formatting. A result that does not fit in count - 1 characters is
// cut and terminated; without allowTruncation that is a failure, logged
// through owner's switch at the failure level.
int32_t FormatBounded(const LogSwitch* owner, char16_t* buf, int32_t count,
                      int32_t allowTruncation, const char16_t* format,
                      const FormatArg* args, int argCount);

template <typename... Args>
int32_t SmartStringFormat(const LogSwitch* owner, char16_t* buf, int32_t count,
                          int32_t allowTruncation, const char16_t* format,
                          const Args&... args) {
  const FormatArg formatArgs[sizeof...(Args) + 1] = {FormatArg(args)...,
                                                     FormatArg(0)};
  return FormatBounded(owner, buf, count, allowTruncation, format, formatArgs,
                       static_cast<int>(sizeof...(Args)));
}

}  // namespace lobbystore

#endif  // LOBBYSTORE_FRAME_PATHS_H_
