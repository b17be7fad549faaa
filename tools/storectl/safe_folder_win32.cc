// The Windows walk. A name cannot hold '\' here, so joining names into a
// path keeps each one a component; what needs care are reparse points
// (junctions and links): each folder on the way is checked to be none, and
// a file is opened as the reparse point itself and refused when it is one.
#include <windows.h>

#include <atomic>

#include "data_folder.h"
#include "safe_folder.h"

namespace storectl::safe {
namespace {

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (ok()) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

std::wstring Wide(const std::string& text) {
  const std::u16string units = ToUtf16(text);
  return std::wstring(units.begin(), units.end());
}

std::wstring PathOf(const std::string& root, const Parts& parts, size_t count) {
  std::wstring path = Wide(root.empty() ? "." : root);
  for (size_t i = 0; i < count; ++i) {
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/') {
      path += L'\\';
    }
    path += Wide(parts[i]);
  }
  return path;
}

std::string SystemError(const char* what) {
  return std::string(what) + " (system error " +
         std::to_string(GetLastError()) + ")";
}

bool IsLink(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Every folder of the first count parts is a folder and no reparse point.
bool PlainWay(const std::string& root, const Parts& parts, size_t count) {
  for (size_t i = 1; i <= count; ++i) {
    const DWORD attributes = GetFileAttributesW(PathOf(root, parts, i).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || IsLink(attributes) ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return false;
    }
  }
  return true;
}

std::string UniqueName(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  return "." + target + ".storectl-" + std::to_string(GetCurrentProcessId()) +
         "-" + std::to_string(counter++);
}

bool WriteAt(const std::wstring& folder, const std::string& name,
             const Bytes& bytes, std::string* error) {
  const std::wstring target = folder + L"\\" + Wide(name);
  const std::wstring temp = folder + L"\\" + Wide(UniqueName(name));
  {
    Handle file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.ok()) {
      *error = SystemError("cannot be created");
      return false;
    }
    DWORD wrote = 0;
    const bool whole =
        bytes.empty() ||
        (::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()),
                     &wrote, nullptr) &&
         wrote == bytes.size());
    if (!whole || !FlushFileBuffers(file.get())) {
      *error = SystemError("cannot be written whole");
      DeleteFileW(temp.c_str());
      return false;
    }
  }
  if (IsLink(GetFileAttributesW(target.c_str()))) {
    *error = "a link is at its name, not written over";
    DeleteFileW(temp.c_str());
    return false;
  }
  if (!MoveFileExW(temp.c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    *error = SystemError("cannot be moved into place");
    DeleteFileW(temp.c_str());
    return false;
  }
  return true;
}

bool RemovePath(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return DeleteFileW(path.c_str()) != 0;
  }
  // A junction or folder link is removed as itself, never entered.
  if (!IsLink(attributes)) {
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &data);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..") RemovePath(path + L"\\" + name);
      } while (FindNextFileW(search, &data));
      FindClose(search);
    }
  }
  return RemoveDirectoryW(path.c_str()) != 0;
}

}  // namespace

bool ListFolder(const std::string& root, const Parts& parts,
                std::vector<Entry>* entries, std::string* error) {
  if (!PlainWay(root, parts, parts.size())) {
    *error = "cannot be opened as a folder that is no link";
    return false;
  }
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(
      (PathOf(root, parts, parts.size()) + L"\\*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return true;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    const EntryType type = IsLink(data.dwFileAttributes) ? EntryType::kLink
                           : (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                               ? EntryType::kFolder
                               : EntryType::kFile;
    entries->push_back(
        {ToUtf8(std::u16string(name.begin(), name.end())), type});
  } while (FindNextFileW(search, &data));
  FindClose(search);
  return true;
}

ReadOutcome ReadFile(const std::string& root, const Parts& parts,
                     bool exclusive, uint64_t limit) {
  ReadOutcome out;
  if (parts.empty() || !PlainWay(root, parts, parts.size() - 1)) {
    out.error = "a link on the way or at its name, not followed";
    return out;
  }
  Handle file(CreateFileW(PathOf(root, parts, parts.size()).c_str(),
                          GENERIC_READ, exclusive ? 0 : FILE_SHARE_READ,
                          nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                          nullptr));
  if (!file.ok()) {
    if (GetLastError() == ERROR_SHARING_VIOLATION) {
      out.status = ReadOutcome::Status::kHeld;
      out.error = "held by another process";
    } else {
      out.error = SystemError("cannot be opened");
    }
    return out;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    out.error = "a link on the way or at its name, not followed";
    return out;
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      GetFileType(file.get()) != FILE_TYPE_DISK) {
    out.error = "not a regular file";
    return out;
  }
  const uint64_t size =
      (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (size > limit) {
    out.status = ReadOutcome::Status::kTooLarge;
    out.error = "too large: " + std::to_string(size) +
                " bytes, the library reads at most " + std::to_string(limit);
    return out;
  }
  out.mode = 0666;
  out.bytes.resize(static_cast<size_t>(size));
  size_t done = 0;
  while (done < out.bytes.size()) {
    DWORD got = 0;
    if (!::ReadFile(file.get(), out.bytes.data() + done,
                    static_cast<DWORD>(out.bytes.size() - done), &got,
                    nullptr) ||
        got == 0) {
      out.bytes.clear();
      out.error = SystemError("cannot be read whole");
      return out;
    }
    done += got;
  }
  out.status = ReadOutcome::Status::kRead;
  return out;
}

bool FolderExists(const std::string& root) {
  const DWORD attributes =
      GetFileAttributesW(Wide(root.empty() ? "." : root).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool WriteFile(const std::string& root, const Parts& parts, const Bytes& bytes,
               uint32_t, std::string* error) {
  if (!FolderExists(root)) CreateDirectoryW(Wide(root).c_str(), nullptr);
  for (size_t i = 1; i < parts.size(); ++i) {
    CreateDirectoryW(PathOf(root, parts, i).c_str(), nullptr);
  }
  if (!PlainWay(root, parts, parts.size() - 1)) {
    *error = "its folder cannot be made (a link on the way?)";
    return false;
  }
  return WriteAt(PathOf(root, parts, parts.size() - 1), parts.back(), bytes,
                 error);
}

uint32_t ModeOf(const std::string&, const Parts&) { return 0; }

bool Move(const std::string& root, const Parts& from, const Parts& to,
          std::string* error) {
  if (!PlainWay(root, from, from.size() - 1) ||
      !PlainWay(root, to, to.size() - 1)) {
    *error = "a link on the way";
    return false;
  }
  const std::wstring target = PathOf(root, to, to.size());
  if (IsLink(GetFileAttributesW(target.c_str()))) {
    *error = "a link is at its name, not written over";
    return false;
  }
  if (!MoveFileExW(PathOf(root, from, from.size()).c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    *error = SystemError("cannot be moved into place");
    return false;
  }
  return true;
}

bool MakeFolder(const std::string& root, const Parts& parts) {
  return PlainWay(root, parts, parts.empty() ? 0 : parts.size() - 1) &&
         CreateDirectoryW(PathOf(root, parts, parts.size()).c_str(), nullptr);
}

Presence PresenceOf(const std::string& root, const Parts& parts) {
  for (size_t i = 1; i <= parts.size(); ++i) {
    const DWORD attributes = GetFileAttributesW(PathOf(root, parts, i).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD code = GetLastError();
      return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND
                 ? Presence::kAbsent
                 : Presence::kBlocked;
    }
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (IsLink(attributes) || folder != (i < parts.size())) {
      return Presence::kBlocked;
    }
  }
  return parts.empty() ? Presence::kAbsent : Presence::kFile;
}

bool RemoveTree(const std::string& root, const Parts& parts) {
  if (parts.empty()) return RemoveDirectoryW(Wide(root).c_str()) != 0;
  return PlainWay(root, parts, parts.size() - 1) &&
         RemovePath(PathOf(root, parts, parts.size()));
}

uint32_t DefaultFileMode() { return 0666; }

bool WriteOutputFile(const std::string& path, const std::string& text, uint32_t,
                     std::string* error) {
  const size_t slash = path.find_last_of("/\\");
  const std::string folder =
      slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string name =
      slash == std::string::npos ? path : path.substr(slash + 1);
  return WriteAt(Wide(folder), name, Bytes(text.begin(), text.end()), error);
}

}  // namespace storectl::safe
