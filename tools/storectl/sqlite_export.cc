#include "commands.h"
int storectl::RunExportSqlite(const DataFolder&, const Context&, const std::string&) { return 1; }
