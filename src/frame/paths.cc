#include "frame/paths.h"

#include <cstring>

#include "platform/platform.h"

namespace lobbystore {
namespace {

// Creates a resolved folder after its missing parents. Each parent is a
// prefix of the full path and is used as it stands, so the walk up ends at
// the first folder that exists or when no separator is left. A folder that
// another call made meanwhile is as good as one made here.
bool MakeResolvedFolderTree(const char16_t* resolved) {
  if (resolved[0] == 0) return false;
  if (platform::PathExists(resolved)) return true;
  char16_t parent[kPathCapacity];
  SafeCopyText(parent, kPathCapacity, resolved);
  if (char16_t* cut = const_cast<char16_t*>(FindLastSeparator(parent))) {
    *cut = 0;
    if (parent[0] != 0) MakeResolvedFolderTree(parent);
  }
  return platform::EnsureFolder(resolved);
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

bool IsRelativeDataPath(const char16_t* path) {
  if (path == nullptr) return true;
  return !platform::IsAbsolutePath(path);
}

bool JoinExeFolder(const char16_t* path, char16_t* out, int32_t outLen) {
  if (path == nullptr || out == nullptr || outLen < 2) return false;
  char16_t folderBuffer[kPathCapacity];
  const char16_t* folder = GetExeFolder(folderBuffer);
  // Without the executable's path a join would name a folder at the root.
  if (folder[0] == 0) return false;
  // Copied in blocks rather than formatted: every operation joins its path.
  const size_t folderLength = TextLength(folder);
  const size_t separatorLength = path[0] == u'\\' ? 0 : 1;
  const size_t pathLength = TextLength(path);
  if (folderLength + separatorLength + pathLength >
      static_cast<size_t>(outLen - 1)) {
    return false;
  }
  std::memcpy(out, folder, folderLength * sizeof(char16_t));
  if (separatorLength != 0) out[folderLength] = u'\\';
  std::memcpy(out + folderLength + separatorLength, path,
              (pathLength + 1) * sizeof(char16_t));
  out[outLen - 1] = 0;
  return true;
}

bool SafeCopyText(char16_t* dst, int32_t dstLen, const char16_t* src) {
  if (dst == nullptr || dstLen < 1 || src == nullptr) return false;
  const size_t length = TextLength(src);
  if (length >= static_cast<size_t>(dstLen)) return false;
  for (size_t i = 0; i <= length; ++i) dst[i] = src[i];
  return true;
}

bool IsShorterThan(const char16_t* text, int32_t n) {
  if (text == nullptr) return false;
  return TextLength(text) < static_cast<size_t>(n < 0 ? 0 : n);
}

bool ResolveDataPath(const char16_t* path, char16_t* out, int32_t outLen) {
  if (path == nullptr) return false;
  if (IsRelativeDataPath(path)) return JoinExeFolder(path, out, outLen);
  return SafeCopyText(out, outLen, path);
}

bool ResolveIntoCleared(const char16_t* path, char16_t (&out)[kPathCapacity]) {
  std::memset(out, 0, sizeof(out));
  return ResolveDataPath(path, out, kPathCapacity);
}

bool CopyTextCount(char16_t* dst, int32_t dstLen, const char16_t* src,
                   int32_t count) {
  if (dst == nullptr || count < 1 || src == nullptr || dstLen <= count) {
    return false;
  }
  bool ended = false;
  for (int32_t i = 0; i < count; ++i) {
    if (!ended && src[i] == 0) ended = true;
    dst[i] = ended ? 0 : src[i];
  }
  dst[count] = 0;
  return true;
}

bool MakeFolderTree(const char16_t* path) {
  char16_t resolved[kPathCapacity];
  ResolveIntoCleared(path, resolved);
  return MakeResolvedFolderTree(resolved);
}

bool MakeFileFolder(const char16_t* path) {
  if (path == nullptr || path[0] == 0 || !IsValidFileName(path)) return false;
  char16_t resolved[kPathCapacity] = {};
  if (!ResolveDataPath(path, resolved, kPathCapacity)) return false;
  const char16_t* separator = FindLastBackslashOrSlash(resolved);
  if (separator == nullptr) return false;
  const int32_t folderLength = static_cast<int32_t>(separator - resolved);
  if (folderLength == 0 || folderLength >= kPathCapacity) return false;
  char16_t folder[kPathCapacity] = {};
  CopyTextCount(folder, kPathCapacity, resolved, folderLength);
  char16_t resolvedFolder[kPathCapacity];
  ResolveIntoCleared(folder, resolvedFolder);
  return MakeResolvedFolderTree(resolvedFolder);
}

bool DataPathExists(const char16_t* path) {
  if (path == nullptr || path[0] == 0) return false;
  char16_t resolved[kPathCapacity];
  ResolveIntoCleared(path, resolved);
  if (resolved[0] == 0) return false;
  return platform::PathExists(resolved);
}

bool IsValidFileName(const char16_t* name) {
  if (name == nullptr) return false;
  static constexpr char16_t kForbidden[] = u"<>\"|*?";
  for (const char16_t* c = kForbidden; *c != 0; ++c) {
    if (FindChar(name, *c) != nullptr) return false;
  }
  return true;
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

}  // namespace lobbystore
