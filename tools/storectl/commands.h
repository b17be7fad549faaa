// The commands of storectl on a client's data folder. Each returns the exit
// code: 0 success or every file well, 1 findings or a failed operation.
#ifndef LOBBYSTORE_TOOLS_STORECTL_COMMANDS_H_
#define LOBBYSTORE_TOOLS_STORECTL_COMMANDS_H_

#include <cstdio>
#include <string>
#include <vector>

#include "data_folder.h"
#include "file_kinds.h"

namespace storectl {

struct FileReport {
  std::string file;
  Kind kind;
  std::string status;  // "ok", "damaged" or "unreadable"
  std::vector<Finding> findings;
};

// Every known data file in the folder, checked; absent files are not listed.
std::vector<FileReport> CheckFolder(const DataFolder& folder,
                                    const Context& ctx);

int RunCheck(const DataFolder& folder, const Context& ctx, bool json);
int RunDump(const DataFolder& folder, const Context& ctx,
            const std::vector<std::string>& named, bool json);
int RunExportJson(const DataFolder& folder, const Context& ctx,
                  const std::string& outPath);
int RunExportSqlite(const DataFolder& folder, const Context& ctx,
                    const std::string& outPath);
int RunImport(const DataFolder& folder, const Context& ctx,
              const std::string& inPath, bool force);
int RunRepair(const DataFolder& folder, const Context& ctx,
              const std::string& outFolder);

// The version an export document carries and an import takes.
inline constexpr int kExportVersion = 1;

// The whole folder as one document; false with a message when a file
// cannot be read.
bool ExportDocument(const DataFolder& folder, const Context& ctx, Json* doc,
                    std::string* error);
// Bytes read whole for a file, or a message saying why not.
bool ReadKnown(const DataFolder& folder, const std::string& file,
               ReadResult* result);

}  // namespace storectl

#endif  // LOBBYSTORE_TOOLS_STORECTL_COMMANDS_H_
