/*
 * Gives the commands access to a data folder through the platform layer, using UTF-8 names
 * relative to the root with '/' between parts. FullPath is the one place where such a name becomes
 * a native UTF-16 path, and the listing, reading and writing methods all go through it. Reads are
 * whole or fail, and writes go to a side file that is then moved over the target. Failures come
 * back as text with the system error number, not as exceptions.
 */
#include "data_folder.h"

#include <algorithm>

#include "platform/folder_search.h"

namespace storectl {
namespace platform = lobbystore::platform;

namespace {

#if defined(_WIN32)
constexpr char16_t kSeparator = u'\\';
#else
constexpr char16_t kSeparator = u'/';
#endif

std::string ErrorText(const char* what) {
  return std::string(what) + " (system error " +
         std::to_string(platform::LastError()) + ")";
}

}  // namespace

std::u16string ToUtf16(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    uint32_t point = c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    // The mask leaves the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
    // further bytes. C3 A9 gives 3, then 3 * 64 + 0x29, which is 0xE9.
    if (extra > 0) point = c & (0x3F >> extra);
    ++i;
    for (; extra > 0 && i < text.size(); --extra, ++i) {
      point = (point << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    }
    if (point >= 0x10000) {
      point -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (point >> 10));
      out += static_cast<char16_t>(0xDC00 + (point & 0x3FF));
    } else {
      out += static_cast<char16_t>(point);
    }
  }
  return out;
}

std::string ToUtf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t point = text[i];
    // Only a full surrogate pair is joined: D83D DE00 becomes U+1F600. A lone surrogate is encoded
    // by itself in three bytes.
    if (point >= 0xD800 && point < 0xDC00 && i + 1 < text.size() &&
        text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      point = 0x10000 + ((point - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    if (point < 0x80) {
      out += static_cast<char>(point);
    } else if (point < 0x800) {
      out += static_cast<char>(0xC0 | (point >> 6));
      out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
      out += static_cast<char>(0xE0 | (point >> 12));
      out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (point >> 18));
      out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (point & 0x3F));
    }
  }
  return out;
}

// An empty root means the current folder, which also keeps path.back() valid. An empty relative
// name gives the root itself. Root "data" with "a/b" gives data\a\b on Windows and data/a/b
// elsewhere.
std::u16string DataFolder::FullPath(const std::string& relative) const {
  std::u16string path = ToUtf16(root_.empty() ? "." : root_);
  if (relative.empty()) return path;
  if (!platform::IsPathSeparator(path.back())) path += kSeparator;
  for (char16_t c : ToUtf16(relative)) path += c == u'/' ? kSeparator : c;
  return path;
}

bool DataFolder::Exists() const {
  return platform::PathExists(FullPath("").c_str());
}

bool DataFolder::IsEmptyOrAbsent() const {
  if (!Exists()) return true;
  const std::u16string pattern = FullPath("*");
  platform::FolderSearch search;
  platform::FoundEntry entry;
  for (bool more = search.First(pattern.c_str(), &entry); more;
       more = search.Next(&entry)) {
    const std::u16string name = entry.name;
    // Anything besides the two dot entries counts, folders and links included.
    if (name != u"." && name != u"..") return false;
  }
  return true;
}

void DataFolder::ListInto(const std::string& relative,
                          std::vector<std::string>* files) const {
  const std::u16string pattern =
      FullPath(relative.empty() ? "*" : relative + "/*");
  platform::FolderSearch search;
  platform::FoundEntry entry;
  for (bool more = search.First(pattern.c_str(), &entry); more;
       more = search.Next(&entry)) {
    const std::string name = ToUtf8(entry.name);
    // Following links could lead out of the folder or round in a circle, so they are not listed at
    // all.
    if (name == "." || name == ".." || entry.isLink) continue;
    // Joined with '/' on every platform, so the names in an export do not depend on where it was
    // made.
    const std::string path = relative.empty() ? name : relative + "/" + name;
    if (entry.isFolder) {
      ListInto(path, files);
    } else {
      files->push_back(path);
    }
  }
}

std::vector<std::string> DataFolder::ListFiles() const {
  std::vector<std::string> files;
  ListInto("", &files);
  // The order in which a file system lists names varies; sorting gives reports and exports a
  // stable order.
  std::sort(files.begin(), files.end());
  return files;
}

// The status becomes kRead only at the very end, once every byte has arrived; each earlier return
// leaves a message in error.
ReadResult DataFolder::Read(const std::string& relative,
                            platform::Share share) const {
  ReadResult result;
  platform::File file =
      platform::File::Open(FullPath(relative).c_str(), platform::Access::kRead,
                           share, platform::Disposition::kOpenExisting);
  if (!file.IsOpen()) {
    // A sharing violation gets its own status, so that a file in use can be told from one that
    // fails to open for another reason.
    if (platform::LastError() == platform::ErrorSharingViolation()) {
      result.status = ReadResult::Status::kHeld;
      result.error = "held by another process";
    } else {
      result.error = ErrorText("cannot be opened");
    }
    return result;
  }
  uint64_t size = 0;
  // File.Read counts in 32 bits, so a larger size is refused before the casts below could cut it.
  if (!file.Size(&size) || size > UINT32_MAX) {
    result.error = ErrorText("its size cannot be read");
    return result;
  }
  result.bytes.resize(static_cast<size_t>(size));
  uint32_t done = 0;
  // One call may return less than asked, so reading goes on until size is reached. Zero bytes
  // before that point, as when the file has shrunk, count as failure and keep the loop from
  // running forever.
  while (done < size) {
    uint32_t got = 0;
    if (!file.Read(result.bytes.data() + done,
                   static_cast<uint32_t>(size) - done, &got) ||
        got == 0) {
      // A short read is never taken for the whole file.
      result.bytes.clear();
      result.error = ErrorText("cannot be read whole");
      return result;
    }
    done += got;
  }
  result.status = ReadResult::Status::kRead;
  return result;
}

bool DataFolder::MakeFolders(const std::string& relative) const {
  if (!Exists() && !platform::CreateFolder(FullPath("").c_str())) return false;
  // Each prefix that ends before a slash is made in turn, parents first. For "a/b/c.dat" these are
  // "a" and "a/b"; the file name itself is never made a folder.
  for (size_t slash = relative.find('/'); slash != std::string::npos;
       slash = relative.find('/', slash + 1)) {
    const std::u16string folder = FullPath(relative.substr(0, slash));
    if (!platform::PathExists(folder.c_str()) &&
        !platform::CreateFolder(folder.c_str())) {
      return false;
    }
  }
  return true;
}

bool DataFolder::Write(const std::string& relative, const Bytes& bytes,
                       std::string* error) const {
  if (!MakeFolders(relative)) {
    *error = ErrorText("its folder cannot be made");
    return false;
  }
  const std::u16string target = FullPath(relative);
  // The new content is written beside the target, so a failed write leaves the old file untouched.
  const std::u16string beside = target + u".storectl-new";
  platform::File file = platform::File::Open(
      beside.c_str(), platform::Access::kWrite, platform::Share::kNone,
      platform::Disposition::kCreateAlways);
  if (!file.IsOpen()) {
    *error = ErrorText("cannot be created");
    return false;
  }
  uint32_t written = 0;
  const bool whole =
      bytes.empty() ||
      (file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()),
                  &written) &&
       written == bytes.size());
  // The file was opened without sharing and must be closed before it can be moved on Windows. The
  // result counts too, since a write error may surface only at close.
  const bool closed = file.Close();
  if (!whole || !closed ||
      !platform::MoveFile(beside.c_str(), target.c_str(), true)) {
    *error = ErrorText(whole && closed ? "cannot be moved into place"
                                       : "cannot be written whole");
    // Comes after the error text is built, because deleting could change the last system error.
    platform::DeleteFile(beside.c_str());
    return false;
  }
  return true;
}

}  // namespace storectl
