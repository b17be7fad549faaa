/*
 * Carries out the tool's commands on one data folder: check, dump, export, import and repair. They
 * share one path: list the files, read each through ReadKnown, derive its kind with KindOf, and
 * hand the bytes to that kind's Check, Decode, Encode or Salvage. Results are gathered in memory
 * and printed to stdout at the end, while errors and progress go to stderr. Export and import are
 * two halves of one format, so ExportEntry and ImportEntry must change together.
 */
#include "commands.h"

#include <fstream>
#include <sstream>

#if defined(_WIN32)
#include <io.h>
#define STORECTL_ISATTY(fd) _isatty(fd)
#define STORECTL_FILENO(f) _fileno(f)
#else
#include <unistd.h>
#define STORECTL_ISATTY(fd) isatty(fd)
#define STORECTL_FILENO(f) fileno(f)
#endif

namespace storectl {
namespace {

// ExportDocument writes this number and RunImport accepts no other, so raising it makes existing
// exports unreadable to import.
constexpr int kExportVersion = 1;

// A progress line on stderr, only when stderr is a terminal, so that logs
// and pipes never see it.
class Progress {
 public:
  // Keeps the pointer what without copying the text, so it must outlive the object; the callers
  // pass string literals.
  Progress(const char* what, size_t total)
      : what_(what),
        total_(total),
        shown_(STORECTL_ISATTY(STORECTL_FILENO(stderr)) != 0) {}
  ~Progress() {
    // Returns to the start of the line and erases it, so that later terminal output does not land
    // on leftovers of the counter.
    if (shown_ && total_ > 0) std::fprintf(stderr, "\r\033[K");
  }
  void Step(size_t done) {
    if (shown_) std::fprintf(stderr, "\r%s %zu/%zu", what_, done, total_);
  }

 private:
  const char* what_;
  size_t total_;
  bool shown_;
};

// Leaves out files of kind kOther. Check and an unnamed dump use this list, while export and
// repair take the full ListFiles, so that unknown files are carried along too.
std::vector<std::string> KnownFiles(const DataFolder& folder) {
  std::vector<std::string> known;
  for (const std::string& file : folder.ListFiles()) {
    if (KindOf(file) != Kind::kOther) known.push_back(file);
  }
  return known;
}

FileReport CheckOne(const DataFolder& folder, const std::string& file,
                    const Context& ctx) {
  FileReport report = {file, KindOf(file), "ok", {}};
  ReadResult read;
  if (!ReadKnown(folder, file, &read)) {
    report.status = "unreadable";
    // The read error becomes a finding at offset 0, so a report that is not "ok" states its reason
    // in the same place as damage does.
    report.findings.push_back({0, read.error});
    return report;
  }
  report.findings = Check(report.kind, read.bytes, ctx);
  if (!report.findings.empty()) report.status = "damaged";
  return report;
}

Json FindingsJson(const std::vector<Finding>& findings) {
  // Starting from an array makes a file without findings show [] and not null.
  Json out = Json::array();
  for (const Finding& f : findings) {
    out.push_back({{"offset", f.offset}, {"what", f.what}});
  }
  return out;
}

// True means the folder is missing and the message is already printed, so callers just return 1.
bool MissingFolder(const DataFolder& folder) {
  if (folder.Exists()) return false;
  std::fprintf(stderr, "storectl: no folder %s\n", folder.root().c_str());
  return true;
}

// --- Dump as text ------------------------------------------------------------

void PrintText(const Json& value, int indent, std::string* out);

// Strings come out bare, without quotes or escapes; other values are printed as JSON, including
// the empty {} and [] that PrintText passes here.
void PrintScalar(const Json& value, std::string* out) {
  *out += value.is_string() ? value.get<std::string>() : value.dump();
}

// Prints nested values by recursion, two spaces deeper each time. At indent 2, {"a":{"b":1}}
// becomes "  a:" followed by "    b: 1".
void PrintText(const Json& value, int indent, std::string* out) {
  const std::string pad(indent, ' ');
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      *out += pad + it.key() + ":";
      // An empty object or array would print nothing in the recursive call, so it stays on the
      // key's line as {} or [].
      if (it->is_structured() && !it->empty()) {
        *out += "\n";
        PrintText(*it, indent + 2, out);
      } else {
        *out += " ";
        PrintScalar(*it, out);
        *out += "\n";
      }
    }
  } else if (value.is_array()) {
    for (const Json& item : value) {
      if (item.is_structured()) {
        *out += pad + "-\n";
        PrintText(item, indent + 2, out);
      } else {
        *out += pad + "- ";
        PrintScalar(item, out);
        *out += "\n";
      }
    }
  } else {
    *out += pad;
    PrintScalar(value, out);
    *out += "\n";
  }
}

// The dump of one file: its decoded content, or hex where no text fits.
Json DumpOne(const DataFolder& folder, const std::string& file,
             const Context& ctx) {
  const Kind kind = KindOf(file);
  Json entry = {{"file", file}, {"kind", KindName(kind)}};
  ReadResult read;
  if (!ReadKnown(folder, file, &read)) {
    // Only a failed read adds the "status" key; RunDump takes its presence as the sign of failure,
    // so no other entry may carry it.
    entry["status"] = "unreadable";
    entry["error"] = read.error;
    return entry;
  }
  Json content = Decode(kind, read.bytes, ctx, true);
  if (content.is_null()) {
    entry["hex"] = ToHex(read.bytes.data(), read.bytes.size());
  } else {
    entry["content"] = std::move(content);
  }
  return entry;
}

// --- Export / import
// -----------------------------------------------------------

// The entry of one file: decoded content when it gives the same bytes back
// (or, for a fresh-nonce file, the same plain content), else hex.
Json ExportEntry(const std::string& file, const Bytes& bytes,
                 const Context& ctx) {
  const Kind kind = KindOf(file);
  Json entry = {{"file", file}, {"kind", KindName(kind)}};
  Json content = Decode(kind, bytes, ctx, false);
  if (!content.is_null()) {
    // Import writes whatever Encode makes of the content. Encoding it here first shows whether
    // that would give the file back; if not, hex keeps the exact bytes.
    const std::optional<Bytes> again = Encode(kind, content, ctx);
    const bool faithful =
        again &&
        (IsEncrypted(kind) ? Decode(kind, *again, ctx, false) == content
                           : *again == bytes);
    if (faithful) {
      entry["content"] = std::move(content);
      return entry;
    }
  }
  entry["hex"] = ToHex(bytes.data(), bytes.size());
  return entry;
}

// A relative, '/' separated path that stays inside the folder.
bool IsSafeRelativePath(const std::string& path) {
  // Splitting at '/' makes "a//b" yield an empty part, which is refused. A trailing slash yields
  // no last part from getline, so the final line tests for it separately.
  if (path.empty() || path.front() == '/') return false;
  std::stringstream parts(path);
  std::string part;
  while (std::getline(parts, part, '/')) {
    if (part.empty() || part == "." || part == "..") return false;
    // A backslash is a separator on Windows, so "..\x" would pass the test above as one
    // harmless-looking part. A colon can name a drive or stream there.
    if (part.find_first_of("\\:*?\"<>|") != std::string::npos) return false;
    // The character list above is a C string and cannot hold a zero. JSON text can, and a zero
    // would cut the path short where it is passed on as a C string.
    if (part.find('\0') != std::string::npos) return false;
  }
  return path.back() != '/';
}

// Turns one export entry into a path and bytes. On false, error holds the message and bytes is
// left as it was. When an entry has both "hex" and "content", the hex wins and the content is not
// looked at.
bool ImportEntry(const Json& entry, const Context& ctx, std::string* file,
                 Bytes* bytes, std::string* error) {
  if (!entry.is_object() || !entry.contains("file") ||
      !entry["file"].is_string()) {
    *error = "an entry without a file name";
    return false;
  }
  *file = entry["file"].get<std::string>();
  if (!IsSafeRelativePath(*file)) {
    *error = "a file name that leaves the folder: " + *file;
    return false;
  }
  if (entry.contains("hex")) {
    std::optional<Bytes> raw = entry["hex"].is_string()
                                   ? FromHex(entry["hex"].get<std::string>())
                                   : std::nullopt;
    if (!raw) {
      *error = *file + ": hex that is not hex";
      return false;
    }
    *bytes = std::move(*raw);
    return true;
  }
  const Kind kind = KindOf(*file);
  // The kind follows from the file name, and the stored one must agree, so renaming an entry to
  // another kind is refused. The contains tests come first because operator[] on a const object
  // needs the key to exist.
  if (!entry.contains("kind") || entry["kind"] != KindName(kind) ||
      !entry.contains("content")) {
    *error = *file + ": content without its kind (" + KindName(kind) + ")";
    return false;
  }
  std::optional<Bytes> encoded = Encode(kind, entry["content"], ctx);
  if (!encoded) {
    *error =
        *file + ": content that does not fit a " + KindName(kind) + " file";
    return false;
  }
  *bytes = std::move(*encoded);
  return true;
}

bool WriteTextFile(const std::string& path, const std::string& text) {
  // Binary mode keeps "\n" from becoming "\r\n" on Windows.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing before the test flushes the buffer, so a failure in the last write still shows in the
  // stream's state.
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

// The share mode depends on the file's kind. Any status other than kRead gives false, a file held
// by another process included.
bool ReadKnown(const DataFolder& folder, const std::string& file,
               ReadResult* result) {
  *result = folder.Read(file, ShareOf(KindOf(file)));
  return result->status == ReadResult::Status::kRead;
}

std::vector<FileReport> CheckFolder(const DataFolder& folder,
                                    const Context& ctx) {
  const std::vector<std::string> files = KnownFiles(folder);
  std::vector<FileReport> reports;
  Progress progress("checking", files.size());
  for (const std::string& file : files) {
    reports.push_back(CheckOne(folder, file, ctx));
    progress.Step(reports.size());
  }
  return reports;
}

// Builds the text and the JSON side by side and prints one. A damaged or unreadable file makes the
// exit code 1; a folder without known files gives 0.
int RunCheck(const DataFolder& folder, const Context& ctx, bool json) {
  if (MissingFolder(folder)) return 1;
  const std::vector<FileReport> reports = CheckFolder(folder, ctx);
  bool allWell = true;
  Json out = Json::array();
  std::string text;
  for (const FileReport& r : reports) {
    allWell = allWell && r.status == "ok";
    out.push_back({{"file", r.file},
                   {"status", r.status},
                   {"findings", FindingsJson(r.findings)}});
    text += r.file + ": " + r.status + "\n";
    for (const Finding& f : r.findings) {
      text += "  at " + std::to_string(f.offset) + ": " + f.what + "\n";
    }
  }
  // The temporary string behind c_str() lives until the end of the whole statement, so fputs can
  // still read it.
  std::fputs(json ? (out.dump(2) + "\n").c_str() : text.c_str(), stdout);
  return allWell ? 0 : 1;
}

int RunDump(const DataFolder& folder, const Context& ctx,
            const std::vector<std::string>& named, bool json) {
  if (MissingFolder(folder)) return 1;
  // Named files are taken as given, even those of kind kOther. A name that cannot be read still
  // gets its entry and makes the exit code 1.
  const std::vector<std::string> files =
      named.empty() ? KnownFiles(folder) : named;
  bool allRead = true;
  Json out = Json::array();
  std::string text;
  Progress progress("reading", files.size());
  for (const std::string& file : files) {
    Json entry = DumpOne(folder, file, ctx);
    allRead = allRead && !entry.contains("status");
    text += "== " + file + " (" + entry["kind"].get<std::string>() + ")\n";
    // The heading already shows the file and kind, so the text body drops them from a copy; the
    // JSON output keeps the full entry.
    Json body = entry;
    body.erase("file");
    body.erase("kind");
    PrintText(body, 2, &text);
    out.push_back(std::move(entry));
    progress.Step(out.size());
  }
  std::fputs(json ? (out.dump(2) + "\n").c_str() : text.c_str(), stdout);
  return allRead ? 0 : 1;
}

// All or nothing: the first unreadable file stops the export, and doc is assigned only after every
// file has been read.
bool ExportDocument(const DataFolder& folder, const Context& ctx, Json* doc,
                    std::string* error) {
  const std::vector<std::string> files = folder.ListFiles();
  Json entries = Json::array();
  Progress progress("exporting", files.size());
  for (const std::string& file : files) {
    ReadResult read;
    if (!ReadKnown(folder, file, &read)) {
      *error = file + ": " + read.error;
      return false;
    }
    entries.push_back(ExportEntry(file, read.bytes, ctx));
    progress.Step(entries.size());
  }
  *doc = {{"storectl_export", kExportVersion}, {"files", entries}};
  return true;
}

int RunExportJson(const DataFolder& folder, const Context& ctx,
                  const std::string& outPath) {
  if (MissingFolder(folder)) return 1;
  Json doc;
  std::string error;
  // The document is complete before the output file is opened, so a failed read leaves an existing
  // file at outPath alone.
  if (!ExportDocument(folder, ctx, &doc, &error)) {
    std::fprintf(stderr, "storectl: export stopped: %s\n", error.c_str());
    return 1;
  }
  if (!WriteTextFile(outPath, doc.dump(1) + "\n")) {
    std::fprintf(stderr, "storectl: cannot write %s\n", outPath.c_str());
    return 1;
  }
  return 0;
}

int RunImport(const DataFolder& folder, const Context& ctx,
              const std::string& inPath, bool force) {
  std::ifstream in(inPath, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "storectl: cannot read %s\n", inPath.c_str());
    return 1;
  }
  // With exceptions turned off, a syntax error gives a discarded value, which the next test
  // catches. The is_object test must come before value(), which throws on other types. A missing
  // version counts as 0 and is refused.
  const Json doc = Json::parse(in, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() ||
      doc.value("storectl_export", 0) != kExportVersion ||
      !doc.contains("files") || !doc["files"].is_array()) {
    std::fprintf(stderr, "storectl: %s is no storectl export\n",
                 inPath.c_str());
    return 1;
  }
  // With force, files named in the document are written over, but nothing is deleted: other files
  // in the folder stay.
  if (!force && !folder.IsEmptyOrAbsent()) {
    std::fprintf(stderr, "storectl: %s is not empty (--force writes over it)\n",
                 folder.root().c_str());
    return 1;
  }
  // Every entry is made before any file is written, so a bad document
  // leaves the folder as it was.
  std::vector<std::pair<std::string, Bytes>> files;
  for (const Json& entry : doc["files"]) {
    std::string file, error;
    Bytes bytes;
    if (!ImportEntry(entry, ctx, &file, &bytes, &error)) {
      std::fprintf(stderr, "storectl: import refused: %s\n", error.c_str());
      return 1;
    }
    files.emplace_back(std::move(file), std::move(bytes));
  }
  Progress progress("importing", files.size());
  size_t done = 0;
  // The first failed write ends the import; files written before it stay in place.
  for (const auto& [file, bytes] : files) {
    std::string error;
    if (!folder.Write(file, bytes, &error)) {
      std::fprintf(stderr, "storectl: %s: %s\n", file.c_str(), error.c_str());
      return 1;
    }
    progress.Step(++done);
  }
  return 0;
}

// Writes only to a separate folder that must be empty or absent, so the source stays as it was and
// no older file mixes with the result. complete turns false only on a failed read or write; what
// salvage drops is listed in the text and leaves the exit code at 0.
int RunRepair(const DataFolder& folder, const Context& ctx,
              const std::string& outFolder) {
  if (MissingFolder(folder)) return 1;
  const DataFolder out(outFolder);
  if (!out.IsEmptyOrAbsent()) {
    std::fprintf(stderr, "storectl: %s must be empty or absent\n",
                 outFolder.c_str());
    return 1;
  }
  const std::vector<std::string> files = folder.ListFiles();
  bool complete = true;
  std::string text;
  Progress progress("repairing", files.size());
  size_t done = 0;
  for (const std::string& file : files) {
    // Counted before the work, because an unreadable file leaves the loop body early.
    progress.Step(++done);
    ReadResult read;
    if (!ReadKnown(folder, file, &read)) {
      text += file + ": not copied: " + read.error + "\n";
      complete = false;
      continue;
    }
    const Kind kind = KindOf(file);
    // Starts as the whole file, so one without findings is copied byte for byte. Only a file with
    // findings goes through Salvage, which may keep part of it or nothing.
    std::optional<Bytes> kept = read.bytes;
    std::vector<Finding> dropped;
    if (!Check(kind, read.bytes, ctx).empty()) {
      kept = Salvage(kind, read.bytes, ctx, &dropped);
    }
    text += file + ": " +
            (dropped.empty() ? "copied"
             : kept          ? "salvaged"
                             : "dropped whole") +
            "\n";
    for (const Finding& f : dropped) {
      text += "  at " + std::to_string(f.offset) + ": " + f.what + "\n";
    }
    std::string error;
    if (kept && !out.Write(file, *kept, &error)) {
      text += file + ": not written: " + error + "\n";
      complete = false;
    }
  }
  std::fputs(text.c_str(), stdout);
  return complete ? 0 : 1;
}

#if !defined(STORECTL_HAVE_SQLITE)
// Stands in when SQLite support is not built in. With STORECTL_HAVE_SQLITE defined this body drops
// out, and the link needs another definition.
int RunExportSqlite(const DataFolder&, const Context&, const std::string&) {
  std::fprintf(stderr, "storectl: this build has no SQLite export\n");
  return 1;
}
#endif

}  // namespace storectl
