#include "folder_diff.h"

#include <functional>
#include <map>
#include <set>

#include "commands.h"
#include "data_folder.h"

namespace storectl {
namespace {

// --- Changes of decoded content ---------------------------------------------

Json Added(const std::string& what, const Json& value) {
  return {{"what", what}, {"change", "added"}, {"value", value}};
}
Json Removed(const std::string& what, const Json& value) {
  return {{"what", what}, {"change", "removed"}, {"value", value}};
}
Json Changed(const std::string& what, const Json& fields) {
  return {{"what", what}, {"change", "changed"}, {"fields", fields}};
}

// Each field whose value differs, as [first, second]; a field on one side
// only has null on the other.
Json FieldChanges(const Json& first, const Json& second,
                  const std::set<std::string>& skipped = {}) {
  Json fields = Json::object();
  auto compare = [&](const std::string& key) {
    if (skipped.contains(key) || fields.contains(key)) return;
    const Json a = first.contains(key) ? first[key] : Json();
    const Json b = second.contains(key) ? second[key] : Json();
    if (a != b) fields[key] = Json::array({a, b});
  };
  for (auto it = first.begin(); it != first.end(); ++it) compare(it.key());
  for (auto it = second.begin(); it != second.end(); ++it) compare(it.key());
  return fields;
}

struct Pair {
  std::string label;
  const Json* first = nullptr;
  const Json* second = nullptr;
};

// The items of two lists paired by what they are about; the nth item with
// a label pairs with the nth item with that label on the other side.
std::vector<Pair> PairedBy(
    const Json& first, const Json& second,
    const std::function<std::string(const Json&)>& label) {
  std::vector<Pair> pairs;
  std::map<std::pair<std::string, int>, size_t> index;
  std::map<std::string, int> seen;
  auto labelled = [&](const Json& item) {
    const std::string name = label(item);
    const int nth = seen[name]++;
    return std::make_pair(name, nth);
  };
  auto shown = [](const std::pair<std::string, int>& key) {
    return key.second == 0
               ? key.first
               : key.first + " (#" + std::to_string(key.second + 1) + ")";
  };
  for (const Json& item : first) {
    const auto key = labelled(item);
    index[key] = pairs.size();
    pairs.push_back({shown(key), &item, nullptr});
  }
  seen.clear();
  for (const Json& item : second) {
    const auto key = labelled(item);
    const auto at = index.find(key);
    if (at != index.end()) {
      pairs[at->second].second = &item;
    } else {
      pairs.push_back({shown(key), nullptr, &item});
    }
  }
  return pairs;
}

// Added, removed, or changed in the fields that differ.
void CompareItem(const Pair& p, const std::set<std::string>& skipped,
                 Json* changes) {
  if (p.second == nullptr) {
    changes->push_back(Removed(p.label, *p.first));
  } else if (p.first == nullptr) {
    changes->push_back(Added(p.label, *p.second));
  } else {
    Json fields = FieldChanges(*p.first, *p.second, skipped);
    if (!fields.empty()) changes->push_back(Changed(p.label, fields));
  }
}

std::string RelationLabel(const Json& r) {
  return r.contains("buddy_uin") ? "relation with " + r["buddy_uin"].dump()
                                 : "relation in slot " + r["slot"].dump();
}

// Users by their uin, each user's relations by the buddy they are with.
Json BuddyChanges(const Json& first, const Json& second) {
  Json changes = Json::array();
  const auto users =
      PairedBy(first["sections"], second["sections"],
               [](const Json& s) { return "user " + s["owner_uin"].dump(); });
  for (const Pair& user : users) {
    // Where a section lies is no content of it.
    CompareItem(user, {"offset", "relations"}, &changes);
    if (user.first == nullptr || user.second == nullptr) continue;
    for (Pair relation : PairedBy((*user.first)["relations"],
                                  (*user.second)["relations"], RelationLabel)) {
      relation.label = user.label + ", " + relation.label;
      CompareItem(relation, {}, &changes);
    }
  }
  return changes;
}

// Slots by the account they hold; the slot's place is one of its fields.
Json AccountChanges(const Json& first, const Json& second) {
  auto placed = [](const Json& content) {
    Json slots = Json::array();
    for (const Json& slot : content["slots"]) {
      Json s = {{"slot", slots.size()}};
      s.update(slot);
      slots.push_back(std::move(s));
    }
    return slots;
  };
  // The pairs point into these, so they outlive the loop.
  const Json a = placed(first);
  const Json b = placed(second);
  Json changes = Json::array();
  for (const Pair& p : PairedBy(a, b, [](const Json& s) {
         return s["uin"] == 0 ? std::string("empty slot")
                              : "account " + s["uin"].dump();
       })) {
    CompareItem(p, {}, &changes);
  }
  return changes;
}

Json SettingsChanges(const Json& first, const Json& second) {
  Json changes = Json::array();
  if (first["encoding"] != second["encoding"]) {
    changes.push_back(Changed(
        "encoding", {{"encoding", {first["encoding"], second["encoding"]}}}));
  }
  auto keys = [](const Json& content) {
    std::map<std::string, Json> flat;
    const Json& sections = content["settings"];
    for (auto s = sections.begin(); s != sections.end(); ++s) {
      for (auto k = s->begin(); k != s->end(); ++k) {
        flat["[" + s.key() + "] " + k.key()] = *k;
      }
    }
    return flat;
  };
  const auto a = keys(first);
  const auto b = keys(second);
  for (const auto& [key, value] : a) {
    const auto other = b.find(key);
    if (other == b.end()) {
      changes.push_back(Removed(key, value));
    } else if (other->second != value) {
      changes.push_back(Changed(key, {{"value", {value, other->second}}}));
    }
  }
  for (const auto& [key, value] : b) {
    if (!a.contains(key)) changes.push_back(Added(key, value));
  }
  return changes;
}

// Records by their place in the queue, which is their order of sending.
Json QueueChanges(const Json& first, const Json& second) {
  Json changes = Json::array();
  const Json& a = first["records"];
  const Json& b = second["records"];
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const Pair p = {"record " + std::to_string(i),
                    i < a.size() ? &a[i] : nullptr,
                    i < b.size() ? &b[i] : nullptr};
    CompareItem(p, {}, &changes);
  }
  return changes;
}

// --- Files -------------------------------------------------------------------

Json FindingsJson(const std::vector<Finding>& findings) {
  Json out = Json::array();
  for (const Finding& f : findings) {
    out.push_back({{"offset", f.offset}, {"what", f.what}});
  }
  return out;
}

struct Side {
  bool present = false;
  ReadResult read;
  bool readable = false;
  std::vector<Finding> findings;
};

Side ReadSide(const DataFolder& folder, const std::set<std::string>& listed,
              const std::string& file, const Context& ctx) {
  Side side;
  side.present = listed.contains(file);
  if (!side.present) return side;
  side.readable = ReadKnown(folder, file, &side.read);
  if (side.readable) side.findings = Check(KindOf(file), side.read.bytes, ctx);
  return side;
}

// The entry of a file on one side only.
Json OneSided(Json entry, const Side& side, const char* status) {
  entry["status"] = status;
  if (!side.readable) entry["error"] = side.read.error;
  if (!side.findings.empty()) entry["findings"] = FindingsJson(side.findings);
  return entry;
}

Json Problem(const Side& side) {
  if (!side.readable) return side.read.error;
  return FindingsJson(side.findings);
}

// The changes of a file both sides hold well, or nothing when they agree.
Json FileChanges(Kind kind, const Side& a, const Side& b, const Context& ctx) {
  const Json first = Decode(kind, a.read.bytes, ctx, true);
  const Json second = Decode(kind, b.read.bytes, ctx, true);
  if (first.is_null() || second.is_null()) {
    return Json::array({Changed(
        "bytes", {{"size", {a.read.bytes.size(), b.read.bytes.size()}}})});
  }
  Json changes = ContentChanges(kind, first, second);
  // An encrypted file has a fresh nonce on every write; its plain content
  // is what counts.
  if (changes.empty() && !IsEncrypted(kind)) {
    changes.push_back({{"what", "bytes"},
                       {"change", "changed"},
                       {"note",
                        "the bytes differ where the decoded content does not "
                        "(a hidden secret, a comment or the layout)"}});
  }
  return changes;
}

std::set<std::string> Listed(const DataFolder& folder) {
  const std::vector<std::string> files = folder.ListFiles();
  return {files.begin(), files.end()};
}

}  // namespace

Json ContentChanges(Kind kind, const Json& first, const Json& second) {
  switch (kind) {
    case Kind::kBuddies:
      return BuddyChanges(first, second);
    case Kind::kAccounts:
      return AccountChanges(first, second);
    case Kind::kLoginSettings:
    case Kind::kInfoSettings:
      return SettingsChanges(first, second);
    case Kind::kRecordQueue:
      return QueueChanges(first, second);
    default: {
      const Json fields = FieldChanges(first, second);
      if (fields.empty()) return Json::array();
      return Json::array({Changed("content", fields)});
    }
  }
}

Json DiffFolders(const DataFolder& first, const DataFolder& second,
                 const Context& ctx) {
  const Context hidden{ctx.cipher, false};
  const std::set<std::string> inFirst = Listed(first);
  const std::set<std::string> inSecond = Listed(second);
  std::set<std::string> files = inFirst;
  files.insert(inSecond.begin(), inSecond.end());
  Json entries = Json::array();
  for (const std::string& file : files) {
    const Kind kind = KindOf(file);
    const Side a = ReadSide(first, inFirst, file, hidden);
    const Side b = ReadSide(second, inSecond, file, hidden);
    Json entry = {{"file", file}, {"kind", KindName(kind)}};
    if (!a.present || !b.present) {
      entries.push_back(
          OneSided(entry, a.present ? a : b, a.present ? "removed" : "added"));
    } else if (!a.readable || !b.readable) {
      entry["status"] = "unreadable";
      entry["first"] = a.readable ? Json() : Json(a.read.error);
      entry["second"] = b.readable ? Json() : Json(b.read.error);
      entries.push_back(std::move(entry));
    } else if (!a.findings.empty() || !b.findings.empty()) {
      entry["status"] = "damaged";
      entry["first"] = Problem(a);
      entry["second"] = Problem(b);
      entry["same_bytes"] = a.read.bytes == b.read.bytes;
      entries.push_back(std::move(entry));
    } else if (a.read.bytes != b.read.bytes) {
      Json changes = FileChanges(kind, a, b, hidden);
      if (changes.empty()) continue;
      entry["status"] = "changed";
      entry["changes"] = std::move(changes);
      entries.push_back(std::move(entry));
    }
  }
  return entries;
}

bool Differ(const Json& entries) {
  for (const Json& entry : entries) {
    if (entry["status"] != "damaged" || !entry["same_bytes"].get<bool>()) {
      return true;
    }
  }
  return false;
}

namespace {

// A value for people: JSON, and a long one cut to its start and length.
std::string Shown(const Json& value) {
  constexpr size_t kShown = 40;
  std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (text.size() <= kShown) return text;
  return text.substr(0, kShown - 8) + "... (" + std::to_string(text.size()) +
         " characters)";
}

std::string ChangeLine(const Json& change) {
  std::string line = "  " + change["what"].get<std::string>() + ": " +
                     change["change"].get<std::string>();
  if (change.contains("fields")) {
    const char* separator = ": ";
    for (auto f = change["fields"].begin(); f != change["fields"].end(); ++f) {
      line +=
          separator + f.key() + " " + Shown((*f)[0]) + " -> " + Shown((*f)[1]);
      separator = ", ";
    }
  }
  if (change.contains("note")) line += ": " + change["note"].get<std::string>();
  return line + "\n";
}

std::string ProblemLines(const char* side, const Json& problem) {
  if (problem.is_string()) {
    return std::string("  ") + side + ": " + problem.get<std::string>() + "\n";
  }
  std::string out;
  for (const Json& f : problem) {
    out += std::string("  ") + side + " at " + f["offset"].dump() + ": " +
           f["what"].get<std::string>() + "\n";
  }
  return out;
}

}  // namespace

std::string DiffText(const Json& entries) {
  std::string out;
  for (const Json& e : entries) {
    const std::string status = e["status"];
    std::string head = e["file"].get<std::string>() + " (" +
                       e["kind"].get<std::string>() + "): ";
    std::string body;
    if (status == "added" || status == "removed") {
      head += status == "added" ? "only in the second folder"
                                : "only in the first folder";
      if (e.contains("error")) body += ProblemLines("unreadable", e["error"]);
      if (e.contains("findings"))
        body += ProblemLines("damaged", e["findings"]);
    } else if (status == "changed") {
      head += "changed";
      for (const Json& change : e["changes"]) body += ChangeLine(change);
    } else {
      head += status;
      if (status == "damaged" && e["same_bytes"].get<bool>()) {
        head += ", the same bytes on both sides";
      }
      if (!e["first"].is_null() && !e["first"].empty()) {
        body += ProblemLines("first", e["first"]);
      }
      if (!e["second"].is_null() && !e["second"].empty()) {
        body += ProblemLines("second", e["second"]);
      }
    }
    out += Printable(head) + "\n";
    // Each line of the body on its own, escaped but for its line end.
    size_t start = 0;
    while (start < body.size()) {
      const size_t end = body.find('\n', start);
      out += Printable(body.substr(start, end - start)) + "\n";
      start = end + 1;
    }
  }
  return out;
}

}  // namespace storectl
