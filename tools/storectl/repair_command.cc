// repair: a salvaged copy of the folder, which stays as it is.
#include <cstdio>
#include <memory>

#include "command_line.h"
#include "command_support.h"
#include "commands.h"

namespace storectl {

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

void AddRepairCommand(CLI::App* app, CommandRun* chosen) {
  auto out = std::make_shared<std::string>();
  auto* repair = app->add_subcommand(
      "repair", "Write a salvaged copy of the folder, never changing it");
  repair->add_option("--out", *out, "NEWDIR, empty or absent")->required();
  repair->callback([out, chosen] {
    *chosen = [out](const DataFolder& folder, const Context& ctx) {
      return RunRepair(folder, ctx, *out);
    };
  });
}

}  // namespace storectl
