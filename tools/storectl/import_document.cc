// import: all or nothing. The whole document is checked first (paths,
// types, every number in its field's range); the files are then written
// into a new staging folder inside the target and moved in, and any failure
// puts back what was there and removes everything the import made.
#include <fstream>
#include <random>
#include <set>

#include "commands.h"
#include "safe_folder.h"

namespace storectl {
namespace {

// Far beyond any path the library uses, far below what a system refuses.
constexpr size_t kMostParts = 32;
constexpr size_t kLongestPath = 1024;

struct Planned {
  std::string file;
  safe::Parts parts;
  Bytes bytes;
};

// The JSON path of node inside root, '/' separated; empty when not inside.
bool PathTo(const Json& root, const Json* node, std::string* path) {
  if (&root == node) return true;
  if (root.is_object()) {
    for (auto it = root.begin(); it != root.end(); ++it) {
      if (PathTo(*it, node, path)) {
        *path = "/" + it.key() + *path;
        return true;
      }
    }
  } else if (root.is_array()) {
    for (size_t i = 0; i < root.size(); ++i) {
      if (PathTo(root[i], node, path)) {
        *path = "/" + std::to_string(i) + *path;
        return true;
      }
    }
  }
  return false;
}

std::string RefusalText(const Json& entry, const std::string& at) {
  const Refusal refusal = TakeRefusal();
  std::string path;
  if (refusal.node == nullptr || !PathTo(entry, refusal.node, &path)) {
    return at + "/content: content that does not fit its kind";
  }
  if (!refusal.key.empty()) path += "/" + refusal.key;
  return at + path + ": " + refusal.why;
}

// A relative, '/' separated path that stays inside the folder and names
// each part as one component on both targets.
bool CheckPath(const std::string& file, safe::Parts* parts, std::string* why) {
  if (file.find('\0') != std::string::npos || file.size() > kLongestPath ||
      !safe::SplitRelative(file, parts)) {
    *why = "a file name that leaves the folder or is too long";
    return false;
  }
  if (parts->size() > kMostParts) {
    *why = "a file name of more than " + std::to_string(kMostParts) + " parts";
    return false;
  }
  for (const std::string& part : *parts) {
    if (part.find_first_of("\\:*?\"<>|") != std::string::npos ||
        !safe::NameProblem(part).empty()) {
      *why = "a file name that is no plain name: " + Printable(file);
      return false;
    }
  }
  return true;
}

bool PlanEntry(const Json& entry, const Context& ctx, const std::string& at,
               Planned* planned, std::string* error) {
  if (!entry.is_object() || !entry.contains("file") ||
      !entry["file"].is_string()) {
    *error = at + ": an entry without a file name";
    return false;
  }
  planned->file = entry["file"].get<std::string>();
  std::string why;
  if (!CheckPath(planned->file, &planned->parts, &why)) {
    *error = at + "/file: " + why;
    return false;
  }
  if (entry.contains("hex")) {
    std::optional<Bytes> raw = entry["hex"].is_string()
                                   ? FromHex(entry["hex"].get<std::string>())
                                   : std::nullopt;
    if (!raw) {
      *error = at + "/hex: hex that is not hex";
      return false;
    }
    planned->bytes = std::move(*raw);
    return true;
  }
  const Kind kind = KindOf(planned->file);
  if (!entry.contains("kind") || entry["kind"] != KindName(kind) ||
      !entry.contains("content")) {
    *error = at + ": content without its kind (" + KindName(kind) + ")";
    return false;
  }
  TakeRefusal();
  std::optional<Bytes> encoded = Encode(kind, entry["content"], ctx);
  if (!encoded) {
    *error = RefusalText(entry, at);
    return false;
  }
  planned->bytes = std::move(*encoded);
  return true;
}

// Every entry, checked; two entries for one file are refused too.
bool PlanDocument(const Json& files, const Context& ctx,
                  std::vector<Planned>* plan, std::string* error) {
  std::set<std::string> seen;
  for (size_t i = 0; i < files.size(); ++i) {
    Planned planned;
    const std::string at = "/files/" + std::to_string(i);
    if (!PlanEntry(files[i], ctx, at, &planned, error)) return false;
    if (!seen.insert(planned.file).second) {
      *error = at + "/file: a second entry for " + Printable(planned.file);
      return false;
    }
    plan->push_back(std::move(planned));
  }
  return true;
}

safe::Parts Within(const safe::Parts& staging, const safe::Parts& parts) {
  safe::Parts out = staging;
  out.insert(out.end(), parts.begin(), parts.end());
  return out;
}

// One import into one folder, undone whole unless it is committed.
class Staged {
 public:
  explicit Staged(std::string root) : root_(std::move(root)) {}
  ~Staged() {
    if (!committed_) Undo();
  }

  bool Begin(std::string* error) {
    if (!safe::FolderExists(root_)) {
      if (!safe::MakeFolder(root_, {})) {
        *error = "the folder cannot be made";
        return false;
      }
      madeRoot_ = true;
    }
    staging_ = {".storectl-import-" + std::to_string(std::random_device{}())};
    if (!safe::MakeFolder(root_, staging_)) {
      staging_.clear();
      *error = "no staging folder can be made in it";
      return false;
    }
    return true;
  }

  bool Stage(const Planned& planned, std::string* error) {
    uint32_t mode = safe::ModeOf(root_, planned.parts);
    if (mode == 0) mode = safe::DefaultFileMode();
    return safe::WriteFile(root_, Within(staging_, planned.parts),
                           planned.bytes, mode, error);
  }

  // Moves every staged file into place, the file it replaces kept in the
  // staging folder until the end.
  bool MoveIn(const std::vector<Planned>& plan, std::string* error) {
    for (const Planned& planned : plan) {
      if (safe::PresenceOf(root_, planned.parts) == safe::Presence::kBlocked) {
        *error = Printable(planned.file) +
                 ": a link or no file at its name or on the way";
        return false;
      }
    }
    for (size_t i = 0; i < plan.size(); ++i) {
      const safe::Parts& parts = plan[i].parts;
      for (size_t n = 1; n < parts.size(); ++n) {
        const safe::Parts folder(parts.begin(), parts.begin() + n);
        if (safe::PresenceOf(root_, folder) == safe::Presence::kAbsent &&
            safe::MakeFolder(root_, folder)) {
          madeFolders_.push_back(folder);
        }
      }
      const safe::Parts old = {staging_[0], ".old-" + std::to_string(i)};
      if (safe::PresenceOf(root_, parts) == safe::Presence::kFile) {
        if (!safe::Move(root_, parts, old, error))
          return Failed(plan[i], error);
        replaced_.push_back({old, parts});
      }
      if (!safe::Move(root_, Within(staging_, parts), parts, error)) {
        return Failed(plan[i], error);
      }
      moved_.push_back({Within(staging_, parts), parts});
    }
    return true;
  }

  void Commit() {
    committed_ = true;
    safe::RemoveTree(root_, staging_);
  }

 private:
  bool Failed(const Planned& planned, std::string* error) {
    *error = Printable(planned.file) + ": " + *error;
    return false;
  }

  void Undo() {
    std::string ignored;
    for (auto it = moved_.rbegin(); it != moved_.rend(); ++it) {
      safe::Move(root_, it->second, it->first, &ignored);
    }
    for (auto it = replaced_.rbegin(); it != replaced_.rend(); ++it) {
      safe::Move(root_, it->first, it->second, &ignored);
    }
    for (auto it = madeFolders_.rbegin(); it != madeFolders_.rend(); ++it) {
      safe::RemoveTree(root_, *it);
    }
    if (!staging_.empty()) safe::RemoveTree(root_, staging_);
    if (madeRoot_) safe::RemoveTree(root_, {});
  }

  std::string root_;
  safe::Parts staging_;
  bool madeRoot_ = false;
  bool committed_ = false;
  std::vector<safe::Parts> madeFolders_;
  std::vector<std::pair<safe::Parts, safe::Parts>> replaced_, moved_;
};

}  // namespace

int RunImport(const DataFolder& folder, const Context& ctx,
              const std::string& inPath, bool force) {
  std::ifstream in(inPath, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "storectl: cannot read %s\n", inPath.c_str());
    return 1;
  }
  const Json doc = Json::parse(in, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() ||
      !doc.contains("storectl_export") ||
      doc["storectl_export"] != kExportVersion || !doc.contains("files") ||
      !doc["files"].is_array()) {
    std::fprintf(stderr, "storectl: %s is no storectl export\n",
                 inPath.c_str());
    return 1;
  }
  if (!force && !folder.IsEmptyOrAbsent()) {
    std::fprintf(stderr, "storectl: %s is not empty (--force writes over it)\n",
                 folder.root().c_str());
    return 1;
  }
  std::vector<Planned> plan;
  std::string error;
  bool planned = false;
  try {
    planned = PlanDocument(doc["files"], ctx, &plan, &error);
  } catch (const Json::exception& e) {
    // A value of another type than its field's, where a check missed it.
    error = std::string("a value of the wrong type: ") + e.what();
  }
  if (!planned) {
    std::fprintf(stderr, "storectl: import refused: %s\n", error.c_str());
    return 1;
  }
  if (plan.empty()) return 0;
  Staged staged(folder.root());
  if (!staged.Begin(&error)) {
    std::fprintf(stderr, "storectl: %s: %s\n", folder.root().c_str(),
                 error.c_str());
    return 1;
  }
  for (const Planned& planned : plan) {
    if (!staged.Stage(planned, &error)) {
      std::fprintf(stderr, "storectl: %s: %s; nothing imported\n",
                   Printable(planned.file).c_str(), error.c_str());
      return 1;
    }
  }
  if (!staged.MoveIn(plan, &error)) {
    std::fprintf(stderr, "storectl: %s; nothing imported\n", error.c_str());
    return 1;
  }
  staged.Commit();
  return 0;
}

}  // namespace storectl
