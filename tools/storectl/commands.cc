#include "commands.h"

#include "safe_folder.h"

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

void PrintScalar(const Json& value, std::string* out) {
  *out +=
      value.is_string() ? Printable(value.get<std::string>()) : value.dump();
}

void PrintText(const Json& value, int indent, std::string* out) {
  const std::string pad(indent, ' ');
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      *out += pad + Printable(it.key()) + ":";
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

// Whether the export holds a protected secret: settings files with a
// password in them.
bool HoldsSecrets(const Json& entries) {
  for (const Json& entry : entries) {
    const Kind kind = KindOf(entry["file"].get<std::string>());
    if (kind == Kind::kInfoSettings || kind == Kind::kLoginSettings) {
      return true;
    }
  }
  return false;
}

void ReportRefused(const Listing& listing, const char* what) {
  for (const NameFinding& f : listing.refused) {
    std::fprintf(stderr, "storectl: %s: not %s: %s\n", f.file.c_str(), what,
                 f.what.c_str());
  }
}

std::string Dumped(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace

bool ReadKnown(const DataFolder& folder, const std::string& file,
               ReadResult* result) {
  const Kind kind = KindOf(file);
  *result = folder.Read(file, ShareOf(kind), SizeLimitOf(kind));
  return result->status == ReadResult::Status::kRead;
}

std::vector<FileReport> CheckFolder(const DataFolder& folder,
                                    const Context& ctx) {
  const Listing listing = folder.List();
  std::vector<std::string> files;
  for (const std::string& file : listing.files) {
    if (KindOf(file) != Kind::kOther) files.push_back(file);
  }
  std::vector<FileReport> reports;
  for (const NameFinding& f : listing.refused) {
    reports.push_back({f.file, Kind::kOther, "refused", {{0, f.what}}});
  }
  Progress progress("checking", files.size());
  for (const std::string& file : files) {
    reports.push_back(CheckOne(folder, file, ctx));
    progress.Step(reports.size());
  }
  return reports;
}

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
    text += Printable(r.file) + ": " + r.status + "\n";
    for (const Finding& f : r.findings) {
      text +=
          "  at " + std::to_string(f.offset) + ": " + Printable(f.what) + "\n";
    }
  }
  std::fputs(json ? Dumped(out).c_str() : text.c_str(), stdout);
  return allWell ? 0 : 1;
}

int RunDump(const DataFolder& folder, const Context& ctx,
            const std::vector<std::string>& named, bool json) {
  if (MissingFolder(folder)) return 1;
  std::vector<std::string> files = named;
  bool allRead = true;
  if (named.empty()) {
    const Listing listing = folder.List();
    ReportRefused(listing, "dumped");
    allRead = listing.refused.empty();
    for (const std::string& file : listing.files) {
      if (KindOf(file) != Kind::kOther) files.push_back(file);
    }
  } else {
    // A name on the command line is spelled as the library would take it.
    for (std::string& file : files) file = folder.Spelled(file);
  }
  Json out = Json::array();
  std::string text;
  Progress progress("reading", files.size());
  for (const std::string& file : files) {
    Json entry = DumpOne(folder, file, ctx);
    allRead = allRead && !entry.contains("status");
    text += "== " + Printable(file) + " (" + entry["kind"].get<std::string>() +
            ")\n";
    Json body = entry;
    body.erase("file");
    body.erase("kind");
    PrintText(body, 2, &text);
    out.push_back(std::move(entry));
    progress.Step(out.size());
  }
  std::fputs(json ? Dumped(out).c_str() : text.c_str(), stdout);
  return allRead ? 0 : 1;
}

bool ExportDocument(const DataFolder& folder, const Context& ctx, Json* doc,
                    std::string* error) {
  const Listing listing = folder.List();
  ReportRefused(listing, "exported");
  const std::vector<std::string>& files = listing.files;
  Json entries = Json::array();
  Progress progress("exporting", files.size());
  for (const std::string& file : files) {
    ReadResult read;
    if (!ReadKnown(folder, file, &read)) {
      *error = Printable(file) + ": " + read.error;
      return false;
    }
    entries.push_back(ExportEntry(file, read.bytes, ctx));
    progress.Step(entries.size());
  }
  *doc = {{"storectl_export", kExportVersion}, {"files", entries}};
  if (!listing.refused.empty()) {
    *error = std::to_string(listing.refused.size()) + " names not exported";
  }
  return true;
}

int RunExportJson(const DataFolder& folder, const Context& ctx,
                  const std::string& outPath) {
  if (MissingFolder(folder)) return 1;
  Json doc;
  std::string error;
  if (!ExportDocument(folder, ctx, &doc, &error)) {
    std::fprintf(stderr, "storectl: export stopped: %s\n", error.c_str());
    return 1;
  }
  // The protected passwords travel in the export: only the user reads it.
  const uint32_t mode =
      HoldsSecrets(doc["files"]) ? 0600 : safe::DefaultFileMode();
  std::string written;
  if (!safe::WriteOutputFile(
          outPath,
          doc.dump(1, ' ', false, Json::error_handler_t::replace) + "\n", mode,
          &written)) {
    std::fprintf(stderr, "storectl: cannot write %s: %s\n", outPath.c_str(),
                 written.c_str());
    return 1;
  }
  return error.empty() ? 0 : 1;
}

int RunRepair(const DataFolder& folder, const Context& ctx,
              const std::string& outFolder) {
  if (MissingFolder(folder)) return 1;
  const DataFolder out(outFolder);
  if (!out.IsEmptyOrAbsent()) {
    std::fprintf(stderr, "storectl: %s must be empty or absent\n",
                 outFolder.c_str());
    return 1;
  }
  const Listing listing = folder.List();
  const std::vector<std::string>& files = listing.files;
  bool complete = listing.refused.empty();
  std::string text;
  for (const NameFinding& f : listing.refused) {
    text += f.file + ": not copied: " + f.what + "\n";
  }
  Progress progress("repairing", files.size());
  size_t done = 0;
  for (const std::string& file : files) {
    progress.Step(++done);
    ReadResult read;
    if (!ReadKnown(folder, file, &read)) {
      text += Printable(file) + ": not copied: " + read.error + "\n";
      complete = false;
      continue;
    }
    const Kind kind = KindOf(file);
    std::optional<Bytes> kept = read.bytes;
    std::vector<Finding> dropped;
    if (!Check(kind, read.bytes, ctx).empty()) {
      kept = Salvage(kind, read.bytes, ctx, &dropped);
    }
    text += Printable(file) + ": " +
            (dropped.empty() ? "copied"
             : kept          ? "salvaged"
                             : "dropped whole") +
            "\n";
    for (const Finding& f : dropped) {
      text += "  at " + std::to_string(f.offset) + ": " + f.what + "\n";
    }
    std::string error;
    if (kept && !out.Write(file, *kept, &error, read.mode)) {
      text += Printable(file) + ": not written: " + error + "\n";
      complete = false;
    }
  }
  std::fputs(text.c_str(), stdout);
  return complete ? 0 : 1;
}

#if !defined(STORECTL_HAVE_SQLITE)
int RunExportSqlite(const DataFolder&, const Context&, const std::string&) {
  std::fprintf(stderr, "storectl: this build has no SQLite export\n");
  return 1;
}
#endif

}  // namespace storectl
