#include "support/test_env.h"

#include "frame/paths.h"
#include "hostkit.h"
#include "platform/folder_search.h"
#include "platform/platform.h"
#include "platform/testing/test_seam.h"
#include "platform/utf.h"

namespace lobbystore::test {

std::u16string ToU16(std::string_view utf8) {
  return platform::utf::DecodeUtf8Lenient(utf8);
}

std::string ToUtf8(std::u16string_view text) {
  return platform::utf::EncodeUtf8Lossless(text);
}

std::filesystem::path ToFsPath(std::u16string_view path) {
#if defined(_WIN32)
  // wchar_t is 16 bits wide on Windows, so the units carry over one to one.
  return std::filesystem::path(std::wstring(path.begin(), path.end()));
#else
  std::string native = ToUtf8(path);
  // Test paths are joined with backslashes, which POSIX takes as ordinary name characters.
  // Replacing single bytes works in UTF-8 because every byte of a multi-byte sequence is 0x80 or
  // above.
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  return std::filesystem::path(native);
#endif
}

std::u16string FromFsPath(const std::filesystem::path& path) {
#if defined(_WIN32)
  const std::wstring wide = path.wstring();
  return std::u16string(wide.begin(), wide.end());
#else
  return ToU16(path.string());
#endif
}

// A failed open, size query or read gives an empty vector, the same result as an empty file; a
// test that must tell them apart also needs FileExists.
std::vector<uint8_t> ReadFileBytes(const std::u16string& path) {
  std::vector<uint8_t> bytes;
  platform::File file = platform::File::Open(
      path.c_str(), platform::Access::kRead, platform::Share::kRead,
      platform::Disposition::kOpenExisting);
  if (!file.IsOpen()) return bytes;
  uint64_t size = 0;
  if (!file.Size(&size)) return bytes;
  bytes.resize(static_cast<size_t>(size));
  uint32_t got = 0;
  if (size > 0 && !file.Read(bytes.data(), static_cast<uint32_t>(size), &got)) {
    got = 0;
  }
  // Cuts the buffer to what was really read, which is nothing after a failed read.
  bytes.resize(got);
  return bytes;
}

bool WriteFileBytes(const std::u16string& path,
                    const std::vector<uint8_t>& bytes) {
  platform::File file = platform::File::Open(
      path.c_str(), platform::Access::kWrite, platform::Share::kNone,
      platform::Disposition::kCreateAlways);
  if (!file.IsOpen()) return false;
  uint32_t written = 0;
  // An empty vector skips the write; written stays 0 and equals the size, so creating an empty
  // file counts as success.
  if (!bytes.empty() &&
      !file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()),
                  &written)) {
    return false;
  }
  return file.Close() && written == bytes.size();
}

// A search that finds nothing gives an empty list.
std::vector<std::u16string> FolderEntries(const std::u16string& folder) {
  std::vector<std::u16string> names;
  platform::FolderSearch search;
  platform::FoundEntry entry;
  const std::u16string pattern = folder + u"\\*";
  for (bool more = search.First(pattern.c_str(), &entry); more;
       more = search.Next(&entry)) {
    const std::u16string name = entry.name;
    if (name != u"." && name != u"..") names.push_back(name);
  }
  return names;
}

bool FileExists(const std::u16string& path) {
  return platform::PathExists(path.c_str());
}

namespace {

std::u16string FromKit(const uint16_t* text) {
  std::u16string out;
  // A null pointer from the kit becomes an empty string.
  if (text == nullptr) return out;
  for (; *text != 0; ++text) out.push_back(static_cast<char16_t>(*text));
  return out;
}

}  // namespace

std::vector<LogLine> LogLines() {
  std::vector<LogLine> lines;
  const int32_t count = hostkit_log_line_count();
  for (int32_t i = 0; i < count; ++i) {
    lines.push_back({FromKit(hostkit_log_line_channel(i)),
                     FromKit(hostkit_log_line_label(i)),
                     FromKit(hostkit_log_line_text(i)),
                     hostkit_log_line_level(i)});
  }
  return lines;
}

int CountLogLines(std::u16string_view text) {
  int count = 0;
  for (const LogLine& line : LogLines()) {
    if (line.text == text) ++count;
  }
  return count;
}

void ExeFolderTest::SetUp() {
  root_ = std::make_unique<TempFolder>();
  folder_ = FromFsPath(root_->root());
#if defined(_WIN32)
  const std::u16string exe = folder_ + u"\\host.exe";
#else
  const std::u16string exe = folder_ + u"/host.exe";
#endif
  platform::SetExecutablePathForTesting(exe.c_str());
  hostkit_log_reset();
  hostkit_alloc_reset();
  hostkit_loader_refuse(0);
}

void ExeFolderTest::TearDown() {
  // The system-call table goes back first and the folder goes last, once the executable path no
  // longer points into it.
  platform::seam::Restore();
  platform::SetExecutablePathForTesting(nullptr);
  root_.reset();
}

std::u16string ExeFolderTest::PathOf(std::u16string_view relative) const {
  return folder_ + u"\\" + std::u16string(relative);
}

void ExeFolderTest::MakeFolders(std::u16string_view relative) const {
  MakeFolderTree(PathOf(relative).c_str());
}

}  // namespace lobbystore::test
