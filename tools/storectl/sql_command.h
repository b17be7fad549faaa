// sql: queries over the folder's tables, the ones export --sqlite writes,
// in a database of its own in memory that the queries can only read.
#ifndef LOBBYSTORE_TOOLS_STORECTL_SQL_COMMAND_H_
#define LOBBYSTORE_TOOLS_STORECTL_SQL_COMMAND_H_

#include <string>
#include <vector>

#include "data_folder.h"
#include "file_kinds.h"

namespace storectl {

enum class SqlFormat { kTable, kJson, kCsv };

// Runs each query in turn; the rows go to out, SQLite's message for a query
// that fails (or is refused) to err. 0 when every query ran, else 1.
int RunSql(const DataFolder& folder, const Context& ctx,
           const std::vector<std::string>& queries, SqlFormat format,
           std::string* out, std::string* err);

}  // namespace storectl

#endif  // LOBBYSTORE_TOOLS_STORECTL_SQL_COMMAND_H_
