#include "sql_command.h"

#include <cstdio>
#include <iostream>
#include <memory>

#include "command_line.h"
#include "data_folder.h"
#include "sqlite_database.h"

#if defined(_WIN32)
#include <io.h>
#define STORECTL_STDIN_IS_TERMINAL() (_isatty(_fileno(stdin)) != 0)
#else
#include <unistd.h>
#define STORECTL_STDIN_IS_TERMINAL() (isatty(fileno(stdin)) != 0)
#endif

namespace storectl {
namespace {

// --- Read-only queries -------------------------------------------------------

// Pragmas that only describe the schema or check it; any other pragma could
// change the connection (query_only among them) and is refused.
bool IsDescribingPragma(const std::string& name) {
  static const char* const kAllowed[] = {
      "table_info",  "table_xinfo",    "table_list",       "index_list",
      "index_info",  "index_xinfo",    "foreign_key_list", "integrity_check",
      "quick_check", "collation_list", "function_list",    "pragma_list",
  };
  for (const char* allowed : kAllowed) {
    if (name == allowed) return true;
  }
  return false;
}

// Reads only: every write, ATTACH and DETACH, and every pragma that is not
// a description is refused when the query is prepared.
int AllowReadsOnly(void*, int action, const char* first, const char*,
                   const char*, const char*) {
  switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
      return SQLITE_OK;
    case SQLITE_PRAGMA:
      return first != nullptr && IsDescribingPragma(first) ? SQLITE_OK
                                                           : SQLITE_DENY;
    default:
      return SQLITE_DENY;
  }
}

struct Rows {
  std::vector<std::string> names;
  std::vector<std::vector<Json>> cells;
};

Json Cell(sqlite3_stmt* s, int i) {
  switch (sqlite3_column_type(s, i)) {
    case SQLITE_INTEGER:
      return sqlite3_column_int64(s, i);
    case SQLITE_FLOAT:
      return sqlite3_column_double(s, i);
    case SQLITE_TEXT:
      return std::string(
          reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
          static_cast<size_t>(sqlite3_column_bytes(s, i)));
    case SQLITE_BLOB: {
      const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(s, i));
      return ToHex(data, static_cast<size_t>(sqlite3_column_bytes(s, i)));
    }
    default:
      return nullptr;
  }
}

// --- Output ------------------------------------------------------------------

std::string Plain(const Json& cell) {
  if (cell.is_null()) return "NULL";
  if (cell.is_string()) return Printable(cell.get<std::string>());
  return cell.dump();
}

size_t Width(const std::string& text) {
  size_t width = 0;
  for (const char c : text) width += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
  return width;
}

void AppendPadded(const std::string& text, size_t width, std::string* out) {
  *out += text;
  out->append(width - std::min(width, Width(text)), ' ');
}

std::string AsTable(const Rows& rows) {
  std::vector<std::vector<std::string>> lines = {rows.names};
  for (const auto& row : rows.cells) {
    lines.emplace_back();
    for (const Json& cell : row) lines.back().push_back(Plain(cell));
  }
  std::vector<size_t> widths(rows.names.size(), 0);
  for (const auto& line : lines) {
    for (size_t i = 0; i < line.size(); ++i) {
      widths[i] = std::max(widths[i], Width(line[i]));
    }
  }
  std::string out;
  for (size_t n = 0; n < lines.size(); ++n) {
    for (size_t i = 0; i < widths.size(); ++i) {
      if (i > 0) out += "  ";
      AppendPadded(lines[n][i], i + 1 < widths.size() ? widths[i] : 0, &out);
    }
    out += "\n";
    if (n > 0) continue;
    for (size_t i = 0; i < widths.size(); ++i) {
      if (i > 0) out += "  ";
      out.append(widths[i], '-');
    }
    out += "\n";
  }
  return out;
}

// Control characters spelled out as in the table (JSON keeps them exact);
// a field with a comma or a quote is quoted.
std::string CsvField(const std::string& raw) {
  std::string text = Printable(raw);
  if (text.find_first_of(",\"") == std::string::npos) return text;
  std::string out = "\"";
  for (const char c : text) {
    out += c;
    if (c == '"') out += c;
  }
  return out + "\"";
}

std::string AsCsv(const Rows& rows) {
  std::string out;
  auto line = [&out](const std::vector<std::string>& fields) {
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) out += ",";
      out += CsvField(fields[i]);
    }
    out += "\r\n";
  };
  line(rows.names);
  for (const auto& row : rows.cells) {
    std::vector<std::string> fields;
    fields.reserve(row.size());
    for (const Json& cell : row) {
      // In CSV a NULL is the empty field.
      fields.push_back(cell.is_null()     ? std::string()
                       : cell.is_string() ? cell.get<std::string>()
                                          : cell.dump());
    }
    line(fields);
  }
  return out;
}

std::string AsJson(const Rows& rows) {
  Json out = Json::array();
  for (const auto& row : rows.cells) {
    Json object = Json::object();
    for (size_t i = 0; i < row.size(); ++i) object[rows.names[i]] = row[i];
    out.push_back(std::move(object));
  }
  return out.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string Rendered(const Rows& rows, SqlFormat format) {
  switch (format) {
    case SqlFormat::kJson:
      return AsJson(rows);
    case SqlFormat::kCsv:
      return AsCsv(rows);
    case SqlFormat::kTable:
      return AsTable(rows);
  }
  return {};
}

// --- The session -------------------------------------------------------------

class QuerySession {
 public:
  ~QuerySession() { sqlite3_close(db_); }

  // The folder's tables in memory, then locked to reading.
  bool Open(const DataFolder& folder, const Context& ctx, std::string* error) {
    if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
      *error = db_ != nullptr ? sqlite3_errmsg(db_) : "no memory";
      return false;
    }
    const BuildStep step = BuildDatabase(db_, folder, ctx, error);
    if (step != BuildStep::kDone) return false;
    sqlite3_limit(db_, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    if (sqlite3_exec(db_, "PRAGMA query_only = 1", nullptr, nullptr, nullptr) !=
        SQLITE_OK) {
      *error = sqlite3_errmsg(db_);
      return false;
    }
    sqlite3_set_authorizer(db_, AllowReadsOnly, nullptr);
    return true;
  }

  // Every statement of the text in turn; stops at the first that fails.
  bool Run(const std::string& sql, SqlFormat format, std::string* out,
           std::string* error) {
    const char* next = sql.c_str();
    while (*next != 0) {
      sqlite3_stmt* s = nullptr;
      if (sqlite3_prepare_v2(db_, next, -1, &s, &next) != SQLITE_OK) {
        *error = sqlite3_errmsg(db_);
        return false;
      }
      if (s == nullptr) continue;  // only blanks or a comment
      const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> held(
          s, sqlite3_finalize);
      if (!sqlite3_stmt_readonly(s)) {
        *error = "attempt to write a readonly database";
        return false;
      }
      Rows rows;
      if (!Step(s, &rows, error)) return false;
      if (!rows.names.empty()) *out += Rendered(rows, format);
    }
    return true;
  }

 private:
  bool Step(sqlite3_stmt* s, Rows* rows, std::string* error) {
    const int columns = sqlite3_column_count(s);
    for (int i = 0; i < columns; ++i) {
      rows->names.push_back(sqlite3_column_name(s, i));
    }
    int code = SQLITE_ROW;
    while ((code = sqlite3_step(s)) == SQLITE_ROW) {
      rows->cells.emplace_back();
      for (int i = 0; i < columns; ++i)
        rows->cells.back().push_back(Cell(s, i));
    }
    if (code == SQLITE_DONE) return true;
    *error = sqlite3_errmsg(db_);
    return false;
  }

  sqlite3* db_ = nullptr;
};

std::string TablesHelp() {
  std::string out = "Tables (those of export --sqlite):\n";
  for (const TableColumns& t : DescribeTables()) {
    out += "  " + t.table + "(";
    for (size_t i = 0; i < t.columns.size(); ++i) {
      out += (i > 0 ? ", " : "") + t.columns[i];
    }
    out += ")\n";
  }
  return out;
}

struct SqlOptions {
  bool json = false;
  bool csv = false;
  std::vector<std::string> queries;
};

// One query a line until end of input; a failed query is reported and the
// next one read.
int RunTyped(QuerySession* session, SqlFormat format) {
  int code = 0;
  std::string line;
  while (std::fputs("sql> ", stderr), std::getline(std::cin, line)) {
    std::string out, error;
    const bool ran = session->Run(line, format, &out, &error);
    std::fputs(out.c_str(), stdout);
    std::fflush(stdout);
    if (!ran) {
      std::fprintf(stderr, "storectl: sql: %s\n", error.c_str());
      code = 1;
    }
  }
  std::fputs("\n", stderr);
  return code;
}

int RunCommand(const DataFolder& folder, const Context& ctx,
               const SqlOptions& o) {
  const SqlFormat format = o.json  ? SqlFormat::kJson
                           : o.csv ? SqlFormat::kCsv
                                   : SqlFormat::kTable;
  if (!o.queries.empty()) {
    std::string out, err;
    const int code = RunSql(folder, ctx, o.queries, format, &out, &err);
    std::fputs(out.c_str(), stdout);
    std::fputs(err.c_str(), stderr);
    return code;
  }
  if (!STORECTL_STDIN_IS_TERMINAL()) {
    std::fprintf(stderr,
                 "storectl: sql needs a QUERY when stdin is no terminal\n");
    return 2;
  }
  if (!folder.Exists()) {
    std::fprintf(stderr, "storectl: no folder %s\n", folder.root().c_str());
    return 1;
  }
  QuerySession session;
  std::string error;
  if (!session.Open(folder, ctx, &error)) {
    std::fprintf(stderr, "storectl: sql: %s\n", error.c_str());
    return 1;
  }
  return RunTyped(&session, format);
}

}  // namespace

int RunSql(const DataFolder& folder, const Context& ctx,
           const std::vector<std::string>& queries, SqlFormat format,
           std::string* out, std::string* err) {
  if (!folder.Exists()) {
    *err += "storectl: no folder " + folder.root() + "\n";
    return 1;
  }
  QuerySession session;
  std::string error;
  if (!session.Open(folder, ctx, &error)) {
    *err += "storectl: sql: " + error + "\n";
    return 1;
  }
  for (const std::string& query : queries) {
    if (!session.Run(query, format, out, &error)) {
      *err += "storectl: sql: " + error + "\n";
      return 1;
    }
  }
  return 0;
}

void AddSqlCommand(CLI::App* app, CommandRun* chosen) {
  auto o = std::make_shared<SqlOptions>();
  auto* sql = app->add_subcommand(
      "sql",
      "Run SQL queries over the folder's tables, built in memory; the "
      "queries can only read");
  sql->add_option("QUERY", o->queries,
                  "Queries, run in turn; with none and a terminal on stdin, "
                  "one query a line until end of input");
  auto* json = sql->add_flag("--json", o->json, "Rows as JSON");
  auto* csv = sql->add_flag("--csv", o->csv, "Rows as CSV");
  json->excludes(csv);
  sql->footer(TablesHelp);
  // A folder or a query may start with '/', which Windows-style options
  // would take for an option.
  sql->allow_windows_style_options(false);
  sql->callback([o, chosen] {
    *chosen = [o](const DataFolder& folder, const Context& ctx) {
      return RunCommand(folder, ctx, *o);
    };
  });
}

}  // namespace storectl
