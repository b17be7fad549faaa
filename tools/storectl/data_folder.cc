#include "data_folder.h"

#include <algorithm>

#include "file_kinds.h"
#include "platform/ascii.h"
#include "platform/utf.h"
#include "safe_folder.h"

namespace storectl {
namespace platform = lobbystore::platform;

// Malformed bytes become U+FFFD, never a character they do not spell (an
// overlong '.' or separator): see SpellsAName for where they are refused.
std::u16string ToUtf16(const std::string& text) {
  return platform::utf::DecodeUtf8Lenient(text);
}

std::string ToUtf8(const std::u16string& text) {
  return platform::utf::EncodeUtf8Lossless(text);
}

namespace {

std::string Joined(const std::vector<std::string>& parts) {
  std::string path;
  for (const std::string& part : parts)
    path += (path.empty() ? "" : "/") + part;
  return path;
}

// On POSIX a name is its bytes, passed on as they are; Windows takes names
// as UTF-16, and bytes that are no UTF-8 spell none there.
bool SpellsAName(const std::string& relative) {
#if defined(_WIN32)
  std::u16string units;
  return platform::utf::DecodeUtf8Strict(relative, &units);
#else
  (void)relative;
  return true;
#endif
}

const char* TypeFinding(safe::EntryType type) {
  return type == safe::EntryType::kLink ? "a link, not followed"
                                        : "neither a file nor a folder";
}

}  // namespace

std::string Printable(const std::string& text) {
  // Bytes that are no UTF-8 would be taken apart by the terminal.
  if (!safe::IsUtf8(text)) {
    return "hex:" +
           ToHex(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out += std::string("\\x") + kDigits[byte >> 4] + kDigits[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

bool DataFolder::Exists() const { return safe::FolderExists(root_); }

bool DataFolder::IsEmptyOrAbsent() const {
  if (!Exists()) return true;
  std::vector<safe::Entry> entries;
  std::string error;
  return safe::ListFolder(root_, {}, &entries, &error) && entries.empty();
}

void DataFolder::ListInto(const std::vector<std::string>& parts,
                          Listing* listing) const {
  std::vector<safe::Entry> entries;
  std::string error;
  if (!safe::ListFolder(root_, parts, &entries, &error)) {
    listing->refused.push_back({Printable(Joined(parts)), error});
    return;
  }
  for (const safe::Entry& entry : entries) {
    std::vector<std::string> path = parts;
    path.push_back(entry.name);
    const std::string problem = safe::NameProblem(entry.name);
    if (!problem.empty()) {
      listing->refused.push_back({Printable(Joined(path)), problem});
    } else if (entry.type == safe::EntryType::kFolder) {
      ListInto(path, listing);
    } else if (entry.type == safe::EntryType::kFile) {
      listing->files.push_back(Joined(path));
    } else {
      listing->refused.push_back(
          {Printable(Joined(path)), TypeFinding(entry.type)});
    }
  }
}

Listing DataFolder::List() const {
  Listing listing;
  if (!Exists()) return listing;
  ListInto({}, &listing);
  std::sort(listing.files.begin(), listing.files.end());
  std::sort(listing.refused.begin(), listing.refused.end(),
            [](const NameFinding& a, const NameFinding& b) {
              return a.file < b.file;
            });
  return listing;
}

std::string DataFolder::Spelled(const std::string& typed) const {
  std::string slashed = typed;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  safe::Parts parts;
  if (!safe::SplitRelative(slashed, &parts)) return slashed;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::vector<safe::Entry> entries;
    std::string error;
    const safe::Parts way(parts.begin(), parts.begin() + i);
    if (!safe::ListFolder(root_, way, &entries, &error)) break;
    const auto same = [&](const safe::Entry& e, bool folded) {
      return folded ? lobbystore::platform::ascii::EqualFolded(e.name.c_str(),
                                                               parts[i].c_str())
                    : e.name == parts[i];
    };
    auto match =
        std::find_if(entries.begin(), entries.end(),
                     [&](const safe::Entry& e) { return same(e, false); });
    if (match == entries.end()) {
      match = std::find_if(entries.begin(), entries.end(),
                           [&](const safe::Entry& e) { return same(e, true); });
    }
    if (match == entries.end()) break;
    parts[i] = match->name;
  }
  return Joined(parts);
}

ReadResult DataFolder::Read(const std::string& relative, platform::Share share,
                            uint64_t limit) const {
  ReadResult result;
  safe::Parts parts;
  if (!safe::SplitRelative(relative, &parts)) {
    result.error = "a name that leaves the folder";
    return result;
  }
  if (!SpellsAName(relative)) {
    result.error = "a name that is not UTF-8";
    return result;
  }
  return safe::ReadFile(root_, parts, share == platform::Share::kNone, limit);
}

bool DataFolder::Write(const std::string& relative, const Bytes& bytes,
                       std::string* error, uint32_t mode) const {
  safe::Parts parts;
  if (!safe::SplitRelative(relative, &parts)) {
    *error = "a name that leaves the folder";
    return false;
  }
  if (!SpellsAName(relative)) {
    *error = "a name that is not UTF-8";
    return false;
  }
  if (mode == 0) mode = safe::ModeOf(root_, parts);
  if (mode == 0) mode = safe::DefaultFileMode();
  return safe::WriteFile(root_, parts, bytes, mode, error);
}

}  // namespace storectl
