#include "frame/paths.h"

#include <cstring>

#include "platform/platform.h"

namespace lobbystore {
namespace {

// Creates a resolved folder after its missing parents. Each parent is a
// prefix of the full path and is used as it stands, so the walk up ends at
// the first folder that exists or when no separator is left. A folder that
// another call made meanwhile is as good as one made here.
int32_t MakeResolvedFolderTree(const char16_t* resolved) {
  if (resolved[0] == 0) return 0;
  if (platform::PathExists(resolved)) return 1;
  char16_t parent[kPathCapacity];
  SafeCopyText(parent, kPathCapacity, resolved);
  if (char16_t* cut = const_cast<char16_t*>(FindLastSeparator(parent))) {
    *cut = 0;
    if (parent[0] != 0) MakeResolvedFolderTree(parent);
  }
  return platform::EnsureFolder(resolved) ? 1 : 0;
}

}  // namespace

const char16_t* GetExeFolder(char16_t (&out)[kPathCapacity]) {
  // One block clear: every operation resolves a path.
  std::memset(out, 0, sizeof(out));
  platform::KnownExecutablePath(out, kPathCapacity);
  out[kPathCapacity - 1] = 0;
  if (char16_t* last = const_cast<char16_t*>(FindLastSeparator(out))) {
    *last = 0;
  }
  return out;
}

int32_t IsRelativeDataPath(const char16_t* path) {
  if (path == nullptr) return 1;
  return platform::IsAbsolutePath(path) ? 0 : 1;
}

int32_t JoinExeFolder(const char16_t* path, char16_t* out, int32_t outLen) {
  if (path == nullptr || out == nullptr || outLen < 2) return 0;
  char16_t folderBuffer[kPathCapacity];
  const char16_t* folder = GetExeFolder(folderBuffer);
  // Without the executable's path a join would name a folder at the root.
  if (folder[0] == 0) return 0;
  // Copied in blocks rather than formatted: every operation joins its path.
  const size_t folderLength = TextLength(folder);
  const size_t separatorLength = path[0] == u'\\' ? 0 : 1;
  const size_t pathLength = TextLength(path);
  if (folderLength + separatorLength + pathLength >
      static_cast<size_t>(outLen - 1)) {
    return 0;
  }
  std::memcpy(out, folder, folderLength * sizeof(char16_t));
  if (separatorLength != 0) out[folderLength] = u'\\';
  std::memcpy(out + folderLength + separatorLength, path,
              (pathLength + 1) * sizeof(char16_t));
  out[outLen - 1] = 0;
  return 1;
}

int32_t SafeCopyText(char16_t* dst, int32_t dstLen, const char16_t* src) {
  if (dst == nullptr || dstLen < 1 || src == nullptr) return 0;
  const size_t length = TextLength(src);
  if (length >= static_cast<size_t>(dstLen)) return 0;
  for (size_t i = 0; i <= length; ++i) dst[i] = src[i];
  return 1;
}

int32_t IsShorterThan(const char16_t* text, int32_t n) {
  if (text == nullptr) return 0;
  return TextLength(text) < static_cast<size_t>(n < 0 ? 0 : n) ? 1 : 0;
}

int32_t ResolveDataPath(const char16_t* path, char16_t* out, int32_t outLen) {
  if (path == nullptr) return 0;
  if (IsRelativeDataPath(path)) return JoinExeFolder(path, out, outLen);
  return SafeCopyText(out, outLen, path);
}

bool ResolveIntoCleared(const char16_t* path, char16_t (&out)[kPathCapacity]) {
  std::memset(out, 0, sizeof(out));
  return ResolveDataPath(path, out, kPathCapacity) != 0;
}

int32_t CopyTextCount(char16_t* dst, int32_t dstLen, const char16_t* src,
                      int32_t count) {
  if (dst == nullptr || count < 1 || src == nullptr || dstLen <= count) {
    return 0;
  }
  bool ended = false;
  for (int32_t i = 0; i < count; ++i) {
    if (!ended && src[i] == 0) ended = true;
    dst[i] = ended ? 0 : src[i];
  }
  dst[count] = 0;
  return 1;
}

int32_t MakeFolderTree(const char16_t* path) {
  char16_t resolved[kPathCapacity];
  ResolveIntoCleared(path, resolved);
  return MakeResolvedFolderTree(resolved);
}

int32_t MakeFileFolder(const char16_t* path) {
  if (path == nullptr || path[0] == 0 || !IsValidFileName(path)) return 0;
  char16_t resolved[kPathCapacity] = {};
  if (!ResolveDataPath(path, resolved, kPathCapacity)) return 0;
  const char16_t* separator = FindLastBackslashOrSlash(resolved);
  if (separator == nullptr) return 0;
  const int32_t folderLength = static_cast<int32_t>(separator - resolved);
  if (folderLength == 0 || folderLength >= kPathCapacity) return 0;
  char16_t folder[kPathCapacity] = {};
  CopyTextCount(folder, kPathCapacity, resolved, folderLength);
  char16_t resolvedFolder[kPathCapacity];
  ResolveIntoCleared(folder, resolvedFolder);
  return MakeResolvedFolderTree(resolvedFolder);
}

int32_t DataPathExists(const char16_t* path) {
  if (path == nullptr || path[0] == 0) return 0;
  char16_t resolved[kPathCapacity];
  ResolveIntoCleared(path, resolved);
  if (resolved[0] == 0) return 0;
  return platform::PathExists(resolved) ? 1 : 0;
}

int32_t IsValidFileName(const char16_t* name) {
  if (name == nullptr) return 0;
  static constexpr char16_t kForbidden[] = u"<>\"|*?";
  for (const char16_t* c = kForbidden; *c != 0; ++c) {
    if (FindChar(name, *c) != nullptr) return 0;
  }
  return 1;
}

const char16_t* FindLastSeparator(const char16_t* text) {
  const char16_t* last = nullptr;
  for (; *text != 0; ++text) {
    if (platform::IsPathSeparator(*text)) last = text;
  }
  return last;
}

const char16_t* FindLastBackslashOrSlash(const char16_t* text) {
  if (const char16_t* last = FindLastSeparator(text)) return last;
  return FindLastChar(text, u'/');
}

int32_t FormatBounded(const LogSwitch* owner, char16_t* buf, int32_t count,
                      int32_t allowTruncation, const char16_t* format,
                      const FormatArg* args, int argCount) {
  if (buf == nullptr || count <= 0 || format == nullptr) return 0;
  buf[count - 1] = 0;
  FormatText(buf, count, format, args, argCount);
  if (buf[count - 1] == 0) return 1;
  buf[count - 1] = 0;
  if (allowTruncation) return 1;
  if (owner != nullptr) {
    LogError(*owner, u"SmartStringFormat Overflow! Result:%s", buf);
  }
  return 0;
}

}  // namespace lobbystore
