#include "frame/whole_file.h"

namespace lobbystore {
namespace {

// The folder that holds path, or "." for a bare name.
std::u16string FolderOf(const std::u16string& path) {
  for (size_t i = path.size(); i > 0; --i) {
    if (platform::IsPathSeparator(path[i - 1])) {
      return i == 1 ? path.substr(0, 1) : path.substr(0, i - 1);
    }
  }
  return u".";
}

// Opens an existing target as a rewrite in place would, into *probe; true
// when that worked or there is none. The open itself tells a missing target
// from one that cannot be had, so no look-up goes before it.
bool TargetIsWritable(const char16_t* target, platform::File* probe) {
  *probe = platform::File::Open(target, platform::Access::kWrite,
                                platform::Share::kNone,
                                platform::Disposition::kOpenExisting);
  return probe->IsOpen() || platform::IsNotFoundError(platform::LastError());
}

}  // namespace

// A target reached through a link is replaced where the link leads, so the
// link stays; the new file keeps the mode of the one it replaces.
WholeFileReplacement::WholeFileReplacement(const char16_t* target) {
  if (target == nullptr || target[0] == 0 ||
      !platform::ReplacementTarget(target, &target_)) {
    return;
  }
  platform::File probe;
  if (!TargetIsWritable(target_.c_str(), &probe)) return;
  side_ = platform::SideFileName(target_.c_str());
  file_ = platform::File::Open(side_.c_str(), platform::Access::kWrite,
                               platform::Share::kNone,
                               platform::Disposition::kCreateNew);
  if (file_.IsOpen() && probe.IsOpen() &&
      !platform::CopyPermissions(probe, file_)) {
    file_.Close();
  }
}

WholeFileReplacement::~WholeFileReplacement() {
  if (moved_ || side_.empty()) return;
  const bool created = file_.IsOpen() || platform::PathExists(side_.c_str());
  const uint32_t saved = platform::LastError();
  file_.Close();
  if (created) platform::DeleteFile(side_.c_str());
  platform::SetLastError(saved);
}

bool WholeFileReplacement::Write(const void* data, uint32_t size) {
  uint32_t written = 0;
  return file_.Write(data, size, &written) && written == size;
}

bool WholeFileReplacement::Commit() {
  if (side_.empty()) return false;
  // The data must be on the disk before the name points at it, or a power
  // cut could leave the name on an empty file.
  if (file_.IsOpen() && (!file_.Flush() || !file_.Close())) return false;
  if (!platform::MoveFile(side_.c_str(), target_.c_str(), true)) return false;
  moved_ = true;
  platform::FlushFolder(FolderOf(target_).c_str());
  return true;
}

bool ReplaceWholeFile(const char16_t* target, const void* data, uint32_t size) {
  WholeFileReplacement replacement(target);
  return replacement.IsOpen() && replacement.Write(data, size) &&
         replacement.Commit();
}

}  // namespace lobbystore
