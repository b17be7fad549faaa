// Folder enumeration through FindFirstFileW / FindNextFileW / FindClose.
#include "platform/folder_search.h"

#include "platform/win32/system_calls.h"

namespace lobbystore::platform {

namespace sys = win32::sys;

// Lists what matches a pattern through one system search handle, which State keeps between calls.
// First closes an earlier search, opens a new one and copies out the first match; each Next copies
// out one more, and End or the destructor closes the handle. INVALID_HANDLE_VALUE stands for no
// open search, so End can be repeated without harm and Next returns false when First has not
// succeeded.
struct FolderSearch::State {
  HANDLE handle = INVALID_HANDLE_VALUE;
};

namespace {

void Fill(const WIN32_FIND_DATAW& data, FoundEntry* entry) {
  static_assert(sizeof(entry->name) == sizeof(data.cFileName));
  for (size_t i = 0; i < 260; ++i) {
    entry->name[i] = static_cast<char16_t>(data.cFileName[i]);
  }
  entry->name[259] = 0;
  entry->isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  entry->isReadOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  entry->isLink = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

FolderSearch::FolderSearch() : state_(new State) {}

FolderSearch::~FolderSearch() { End(); }

bool FolderSearch::First(const char16_t* pattern, FoundEntry* entry) {
  End();
  if (pattern == nullptr || entry == nullptr) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  WIN32_FIND_DATAW data;
  state_->handle =
      sys::FindFirstFileW(reinterpret_cast<const wchar_t*>(pattern), &data);
  if (state_->handle == INVALID_HANDLE_VALUE) return false;
  Fill(data, entry);
  return true;
}

bool FolderSearch::Next(FoundEntry* entry) {
  if (state_->handle == INVALID_HANDLE_VALUE || entry == nullptr) return false;
  WIN32_FIND_DATAW data;
  // False covers both the end of the listing and a failure. The handle stays open either way,
  // until End or the next First.
  if (!sys::FindNextFileW(state_->handle, &data)) return false;
  Fill(data, entry);
  return true;
}

void FolderSearch::End() {
  if (state_->handle != INVALID_HANDLE_VALUE) {
    sys::FindClose(state_->handle);
    state_->handle = INVALID_HANDLE_VALUE;
  }
}

}  // namespace lobbystore::platform
