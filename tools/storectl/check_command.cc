// check: every data file checked, ok or what is wrong and where.
#include <cstdio>
#include <memory>

#include "command_line.h"
#include "command_support.h"
#include "commands.h"

namespace storectl {
namespace {

FileReport CheckOne(const DataFolder& folder, const std::string& file,
                    const Context& ctx) {
  FileReport report = {file, KindOf(file), "ok", {}};
  ReadResult read;
  if (!ReadKnown(folder, file, &read)) {
    report.status = "unreadable";
    report.findings.push_back({0, read.error});
    return report;
  }
  report.findings = Check(report.kind, read.bytes, ctx);
  if (!report.findings.empty()) report.status = "damaged";
  return report;
}

}  // namespace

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

void AddCheckCommand(CLI::App* app, CommandRun* chosen) {
  auto json = std::make_shared<bool>(false);
  auto* check = app->add_subcommand(
      "check", "Check every data file: ok, or what is wrong and where");
  check->add_flag("--json", *json, "One JSON array, one object per file");
  check->callback([json, chosen] {
    *chosen = [json](const DataFolder& folder, const Context& ctx) {
      return RunCheck(folder, ctx, *json);
    };
  });
}

}  // namespace storectl
