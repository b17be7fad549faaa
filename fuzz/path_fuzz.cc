// Arbitrary UTF-16 through the path helpers and the POSIX path mapping,
// each compared with a model of what it must give: joins that fit or leave
// the output alone, copies that never overrun, conversions that round-trip,
// mapped paths with the same components as the path asked for.
//
// Input: an output capacity and how many units name the executable from the
// end (fuzz_input.h), then UTF-16LE units from the front: the executable's
// path, then the path under test.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame/paths.h"
#include "fuzz_input.h"
#include "memory_host.h"
#include "platform/platform.h"
#include "platform/posix/posix_path.h"

namespace {

namespace posix = lobbystore::platform::posix;
constexpr char16_t kUntouched = 0x5A5A;

void Check(bool condition) {
  if (!condition) std::abort();
}

char FoldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path + '/') {
    if (c == '/' || c == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part.push_back(FoldAscii(c));
    }
  }
  return parts;
}

// A few folders in memory for the mapping to find; a relative path is
// taken from the root there.
void MakeWorkingFolder() {
  static const bool made = [] {
    fuzz::UseMemoryHost();
    fuzz::memory_fs::MakeFolders("/Config/Dynamic");
    fuzz::memory_fs::MakeFolders("/config/other");
    return true;
  }();
  (void)made;
}

void CheckConversions(const std::u16string& text) {
  std::string utf8;
  bool lone = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() &&
        text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      lone = true;
    }
  }
  const bool converted = posix::Utf16ToUtf8(text.c_str(), &utf8);
  Check(converted == !lone);
  if (!converted) return;
  std::u16string back;
  Check(posix::Utf8ToUtf16(utf8.data(), utf8.size(), &back) && back == text);

  std::string last;
  Check(posix::LastComponent(text.c_str(), &last));
  const std::vector<std::string> parts = Components(utf8);
  if (parts.empty()) return;
  std::string folded;
  for (char c : last) folded.push_back(FoldAscii(c));
  Check(folded == parts.back());
}

void CheckMapping(const std::u16string& text) {
  std::string utf8;
  if (!posix::Utf16ToUtf8(text.c_str(), &utf8)) return;
  std::string mapped;
  const bool absolute = !utf8.empty() && utf8[0] == '/';
  if (!posix::MapPath(text.c_str(), &mapped)) {
    Check(!absolute && Components(utf8).empty());
    return;
  }
  Check(mapped.find('\\') == std::string::npos &&
        mapped.find("//") == std::string::npos);
  Check(absolute == (!mapped.empty() && mapped[0] == '/'));
  Check(Components(mapped) == Components(utf8));
  Check(lobbystore::IsRelativeDataPath(text.c_str()) == (absolute ? 0 : 1));
}

void CheckJoin(const std::u16string& text, int32_t capacity) {
  std::vector<char16_t> out(capacity + 1, kUntouched);
  char16_t exeFolder[lobbystore::kPathCapacity];
  const std::u16string folder = lobbystore::GetExeFolder(exeFolder);
  if (lobbystore::JoinExeFolder(text.c_str(), out.data(), capacity)) {
    const std::u16string joined =
        folder + (!text.empty() && text[0] == u'\\' ? u"" : u"\\") + text;
    Check(!folder.empty() && joined.size() < static_cast<size_t>(capacity));
    Check(std::u16string(out.data()) == joined);
  } else {
    for (char16_t c : out) Check(c == kUntouched);
  }
  Check(out[capacity] == kUntouched);
}

void CheckCopies(const std::u16string& text, int32_t capacity) {
  std::vector<char16_t> out(capacity + 1, kUntouched);
  const bool fits = text.size() < static_cast<size_t>(capacity);
  Check(lobbystore::SafeCopyText(out.data(), capacity, text.c_str()) ==
        (fits && capacity > 0 ? 1 : 0));
  if (fits && capacity > 0) Check(std::u16string(out.data()) == text);
  Check(out[capacity] == kUntouched);
  Check(lobbystore::IsShorterThan(text.c_str(), capacity) == (fits ? 1 : 0));

  std::vector<char16_t> counted(capacity + 1, kUntouched);
  const int32_t count = capacity / 2;
  const bool copies = count >= 1;
  Check(lobbystore::CopyTextCount(counted.data(), capacity, text.c_str(),
                                  count) == (copies ? 1 : 0));
  if (copies) {
    for (int32_t i = 0; i < count; ++i) {
      Check(counted[i] == (static_cast<size_t>(i) < text.size() ? text[i] : 0));
    }
    Check(counted[count] == 0);
  }
  Check(counted[capacity] == kUntouched);
}

void CheckSearches(const std::u16string& text) {
  const char16_t* last = lobbystore::FindLastSeparator(text.c_str());
  const size_t at = text.find_last_of(u"\\/");
  Check(at == std::u16string::npos ? last == nullptr
                                   : last == text.c_str() + at);
  Check(lobbystore::FindLastBackslashOrSlash(text.c_str()) == last);
  const bool valid = text.find_first_of(u"<>\"|*?") == std::u16string::npos;
  Check(lobbystore::IsValidFileName(text.c_str()) == (valid ? 1 : 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MakeWorkingFolder();
  FuzzedDataProvider input(data, size);
  const int32_t capacity =
      input.ConsumeIntegralInRange<int32_t>(1, lobbystore::kPathCapacity);
  const size_t exeUnits = input.ConsumeIntegral<uint8_t>();
  // Text well past every capacity the helpers know; longer only costs a
  // run more, as every check is a walk over the text.
  constexpr size_t kLongestText = 4 * lobbystore::kPathCapacity;
  const std::u16string units = fuzz::TakeUtf16Rest(input, kLongestText);
  const size_t exeLength = std::min(exeUnits, units.size());
  std::u16string exe = units.substr(0, exeLength);
  std::u16string text = units.substr(exeLength);
  exe = exe.c_str();  // the helpers see text up to its first zero
  text = text.c_str();

  lobbystore::platform::SetExecutablePathForTesting(exe.c_str());
  CheckConversions(text);
  CheckMapping(text);
  CheckJoin(text, capacity);
  CheckCopies(text, capacity);
  CheckSearches(text);
  return 0;
}
