// The commands of the command line. Each registers its own subcommand in a
// file of its own (<name>_command.cc); main parses the command line, and the
// callback of the subcommand given leaves its run here.
#ifndef LOBBYSTORE_TOOLS_STORECTL_COMMAND_LINE_H_
#define LOBBYSTORE_TOOLS_STORECTL_COMMAND_LINE_H_

#include <functional>

#include "CLI/CLI.hpp"
#include "data_folder.h"
#include "file_kinds.h"

namespace storectl {

// The chosen command, run on the folder of --data; returns the exit code.
using CommandRun = std::function<int(const DataFolder&, const Context&)>;
using AddCommand = void (*)(CLI::App* app, CommandRun* chosen);

void AddClassesCommand(CLI::App* app, CommandRun* chosen);
void AddCheckCommand(CLI::App* app, CommandRun* chosen);
void AddDumpCommand(CLI::App* app, CommandRun* chosen);
void AddExportCommand(CLI::App* app, CommandRun* chosen);
void AddImportCommand(CLI::App* app, CommandRun* chosen);
void AddRepairCommand(CLI::App* app, CommandRun* chosen);
// Present only where SQLite is built in.
void AddSqlCommand(CLI::App* app, CommandRun* chosen);
void AddDiffCommand(CLI::App* app, CommandRun* chosen);

// Every command, in the order the help lists them.
inline constexpr AddCommand kCommands[] = {
    AddClassesCommand, AddCheckCommand,  AddDumpCommand,
    AddExportCommand,  AddImportCommand, AddRepairCommand,
#if defined(STORECTL_HAVE_SQLITE)
    AddSqlCommand,
#endif
    AddDiffCommand,
};

}  // namespace storectl

#endif  // LOBBYSTORE_TOOLS_STORECTL_COMMAND_LINE_H_
