// export: the whole folder as one JSON document or an SQLite database.
#include <cstdio>
#include <memory>

#include "command_line.h"
#include "command_support.h"
#include "commands.h"
#include "safe_folder.h"

namespace storectl {
namespace {

struct ExportOptions {
  std::string json, sqlite;
};

// The entry of one file: decoded content when it gives the same bytes back
// (or, for a fresh-nonce file, the same plain content), else hex.
Json ExportEntry(const std::string& file, const Bytes& bytes,
                 const Context& ctx) {
  const Kind kind = KindOf(file);
  Json entry = {{"file", file}, {"kind", KindName(kind)}};
  Json content = Decode(kind, bytes, ctx, false);
  if (!content.is_null()) {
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

// Whether the export holds a protected secret: a file of a kind that keeps
// passwords.
bool HoldsSecrets(const Json& entries) {
  for (const Json& entry : entries) {
    if (HoldsSecrets(KindOf(entry["file"].get<std::string>()))) return true;
  }
  return false;
}

}  // namespace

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

#if !defined(STORECTL_HAVE_SQLITE)
int RunExportSqlite(const DataFolder&, const Context&, const std::string&) {
  std::fprintf(stderr, "storectl: this build has no SQLite export\n");
  return 1;
}
#endif

void AddExportCommand(CLI::App* app, CommandRun* chosen) {
  auto o = std::make_shared<ExportOptions>();
  auto* exportCommand = app->add_subcommand(
      "export",
      "Write the whole folder as one JSON document or an SQLite "
      "database");
  auto* toJson = exportCommand->add_option("--json", o->json, "OUT.json");
  auto* toSqlite =
      exportCommand->add_option("--sqlite", o->sqlite, "OUT.db (Linux)");
  toJson->excludes(toSqlite);
  exportCommand->require_option(1);
  exportCommand->callback([o, chosen] {
    *chosen = [o](const DataFolder& folder, const Context& ctx) {
      return o->json.empty() ? RunExportSqlite(folder, ctx, o->sqlite)
                             : RunExportJson(folder, ctx, o->json);
    };
  });
}

}  // namespace storectl
