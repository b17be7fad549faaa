// The folder as an SQLite database: the tables that export --sqlite writes
// and that sql queries, built by the one code for both.
#ifndef LOBBYSTORE_TOOLS_STORECTL_SQLITE_DATABASE_H_
#define LOBBYSTORE_TOOLS_STORECTL_SQLITE_DATABASE_H_

#include <sqlite3.h>

#include <string>
#include <vector>

#include "data_folder.h"
#include "file_kinds.h"

namespace storectl {

// Where building stopped, so that each caller words its own message.
enum class BuildStep {
  kDone,
  kDatabase,  // the schema or the transaction: error is SQLite's message
  kRead,      // a file the folder cannot give: error is "FILE: why"
  kRow,       // a row SQLite refused: error is "FILE: SQLite's message"
};

// Creates the tables in db and fills them from every file of the folder,
// secrets hidden, in one transaction. The names the listing refused (links,
// devices, names no file should have) go to refused when it is given.
BuildStep BuildDatabase(sqlite3* db, const DataFolder& folder,
                        const Context& ctx, std::string* error,
                        std::vector<NameFinding>* refused = nullptr);

struct TableColumns {
  std::string table;
  std::vector<std::string> columns;  // "name TYPE", in order
};
// The tables and their columns as the schema makes them.
std::vector<TableColumns> DescribeTables();

}  // namespace storectl

#endif  // LOBBYSTORE_TOOLS_STORECTL_SQLITE_DATABASE_H_
