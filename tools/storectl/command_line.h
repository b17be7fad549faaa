// Commands that register their own subcommand: main parses the command
// line, and the callback of the subcommand given leaves its run here.
#ifndef LOBBYSTORE_TOOLS_STORECTL_COMMAND_LINE_H_
#define LOBBYSTORE_TOOLS_STORECTL_COMMAND_LINE_H_

#include <functional>

#include "CLI/CLI.hpp"
#include "data_folder.h"
#include "file_kinds.h"

namespace storectl {

// The chosen command, run on the folder of --data; returns the exit code.
using CommandRun = std::function<int(const DataFolder&, const Context&)>;

// Present only where SQLite is built in.
void AddSqlCommand(CLI::App* app, CommandRun* chosen);
void AddDiffCommand(CLI::App* app, CommandRun* chosen);

}  // namespace storectl

#endif  // LOBBYSTORE_TOOLS_STORECTL_COMMAND_LINE_H_
