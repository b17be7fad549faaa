// diff: two data folders compared file by file in the formats' own terms.
#include <memory>

#include "command_line.h"
#include "folder_diff.h"

namespace storectl {
namespace {

struct DiffOptions {
  std::string first, second;
  bool json = false;
};

int RunCommand(const Context& ctx, const DiffOptions& o) {
  const DataFolder first(o.first);
  const DataFolder second(o.second);
  for (const DataFolder* folder : {&first, &second}) {
    if (folder->Exists()) continue;
    // 1 says the folders differ; a folder that is not there is a usage error.
    std::fprintf(stderr, "storectl: no folder %s\n", folder->root().c_str());
    return 2;
  }
  const Json entries = DiffFolders(first, second, ctx);
  const std::string out =
      o.json
          ? entries.dump(2, ' ', false, Json::error_handler_t::replace) + "\n"
          : DiffText(entries);
  std::fputs(out.c_str(), stdout);
  return Differ(entries) ? 1 : 0;
}

}  // namespace

void AddDiffCommand(CLI::App* app, CommandRun* chosen) {
  auto o = std::make_shared<DiffOptions>();
  auto* diff = app->add_subcommand(
      "diff",
      "Compare two data folders file by file: users, relations, slots, keys "
      "and records added, removed or changed; files on one side only; "
      "damaged files. Exit 0 the same, 1 they differ");
  diff->add_option("DIR1", o->first, "The first folder")->required();
  diff->add_option("DIR2", o->second, "The second folder")->required();
  diff->add_flag("--json", o->json,
                 "One JSON array, one object per file that differs");
  // A folder or a query may start with '/', which Windows-style options
  // would take for an option.
  diff->allow_windows_style_options(false);
  diff->callback([o, chosen] {
    *chosen = [o](const DataFolder&, const Context& ctx) {
      return RunCommand(ctx, *o);
    };
  });
}

}  // namespace storectl
