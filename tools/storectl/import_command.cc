// import: the data folder built from an export (import_document.cc).
#include <memory>

#include "command_line.h"
#include "commands.h"

namespace storectl {
namespace {

struct ImportOptions {
  std::string from;
  bool force = false;
};

}  // namespace

void AddImportCommand(CLI::App* app, CommandRun* chosen) {
  auto o = std::make_shared<ImportOptions>();
  auto* import = app->add_subcommand(
      "import",
      "Build the data folder from an export; it must be empty or "
      "absent");
  import->add_option("IN.json", o->from, "The export")->required();
  import->add_flag("--force", o->force, "Write over a folder that holds files");
  import->callback([o, chosen] {
    *chosen = [o](const DataFolder& folder, const Context& ctx) {
      return RunImport(folder, ctx, o->from, o->force);
};
}  // namespace storectl
);
}

}  // namespace storectl
