// export --sqlite: one table per kind of record, filled from the same
// decoded content as the JSON export. Every value goes in as a bound
// parameter, never as SQL text. Secrets stay hidden, as in a dump.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <variant>

#include "commands.h"
#include "sqlite_database.h"

namespace storectl {
namespace {

using Value = std::variant<std::nullptr_t, int64_t, std::string, Bytes>;

// The INSERT statements below name no columns and fill them by position, so a column added,
// removed or moved here needs the same change in the matching value list. The tables are created
// without IF NOT EXISTS, so a database that already has them makes the schema step fail.
constexpr char kSchema[] = R"sql(
CREATE TABLE files (file TEXT PRIMARY KEY, kind TEXT NOT NULL, size INTEGER NOT NULL);
CREATE TABLE raw_files (file TEXT PRIMARY KEY, bytes BLOB NOT NULL);
CREATE TABLE buddy_sections (file TEXT, offset INTEGER, owner_uin INTEGER,
  header_word INTEGER, header_short INTEGER, relation_count INTEGER,
  header_byte INTEGER, extra_block BLOB, trailer_short1 INTEGER,
  trailer_short2 INTEGER, trailer_byte1 INTEGER, trailer_byte2 INTEGER);
CREATE TABLE relations (owner_uin INTEGER, slot INTEGER, buddy_uin INTEGER,
  list_word1 INTEGER, list_word2 INTEGER, detail_word INTEGER,
  detail_byte1 INTEGER, detail_byte2 INTEGER, short_text TEXT,
  long_text TEXT, detail_byte3 INTEGER, raw BLOB);
CREATE TABLE dir_blocks (file TEXT, id INTEGER, word1 INTEGER, word2 INTEGER,
  length INTEGER, data BLOB);
CREATE TABLE info_files (file TEXT, hash BLOB, length INTEGER, data BLOB);
CREATE TABLE accounts (slot INTEGER, uin INTEGER, saved_data BLOB,
  save_data_flag INTEGER, last_time INTEGER, second_flag INTEGER);
CREATE TABLE settings (file TEXT, section TEXT, key TEXT, value TEXT);
CREATE TABLE queue_records (seq INTEGER, type INTEGER, entry_count INTEGER,
  entries BLOB);
CREATE TABLE string_files (file TEXT, plain BLOB);
CREATE TABLE family_records (file TEXT, stamp INTEGER, data BLOB);
)sql";

// Rows into a database someone else owns.
class Database {
 public:
  explicit Database(sqlite3* db) : db_(db) {}
  bool Exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  bool Insert(const char* sql, const std::vector<Value>& values) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) {
      return false;
    }
    for (size_t i = 0; i < values.size(); ++i)
      Bind(statement, i + 1, values[i]);
    const bool done = sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_finalize(statement);
    return done;
  }
  std::string Error() const { return db_ ? sqlite3_errmsg(db_) : "no memory"; }

 private:
  static void Bind(sqlite3_stmt* s, size_t at, const Value& v) {
    const int i = static_cast<int>(at);
    if (const auto* n = std::get_if<int64_t>(&v)) {
      sqlite3_bind_int64(s, i, *n);
    } else if (const auto* t = std::get_if<std::string>(&v)) {
      sqlite3_bind_text(s, i, t->c_str(), static_cast<int>(t->size()),
                        SQLITE_TRANSIENT);
    } else if (const auto* b = std::get_if<Bytes>(&v)) {
      // An empty vector has no data pointer, which SQLite takes for NULL;
      // an empty file is an empty blob.
      if (b->empty()) {
        sqlite3_bind_zeroblob(s, i, 0);
      } else {
        sqlite3_bind_blob(s, i, b->data(), static_cast<int>(b->size()),
                          SQLITE_TRANSIENT);
      }
    } else {
      sqlite3_bind_null(s, i);
    }
  }
  sqlite3* db_;
};

// N, B and T read one field as a number, as bytes written in hex, or as text. A field that is
// absent or of another type gives NULL in the row instead of stopping the export.
Value N(const Json& j, const char* key) {
  if (!j.contains(key) || !j[key].is_number()) return nullptr;
  return j[key].get<int64_t>();
}
Value B(const Json& j, const char* key) {
  if (!j.contains(key) || !j[key].is_string()) return nullptr;
  std::optional<Bytes> bytes = FromHex(j[key].get<std::string>());
  // Text that is not valid hex is also stored as NULL, which keeps it apart from an empty string
  // of bytes.
  if (!bytes) return nullptr;
  return *bytes;
}
Value T(const Json& j, const char* key) {
  if (!j.contains(key) || !j[key].is_string()) return nullptr;
  return j[key].get<std::string>();
}

// Writes one row per section and one per relation in it. After the first failure ok stays false
// and && skips the remaining inserts, so the message that Error returns is still the one from the
// insert that failed.
bool InsertBuddies(Database& db, const std::string& file, const Json& c) {
  bool ok = true;
  for (const Json& s : c["sections"]) {
    ok =
        ok && db.Insert(
                  "INSERT INTO buddy_sections VALUES "
                  "(?,?,?,?,?,?,?,?,?,?,?,?)",
                  {file, N(s, "offset"), N(s, "owner_uin"), N(s, "header_word"),
                   N(s, "header_short"), N(s, "relation_count"),
                   N(s, "header_byte"), B(s, "extra_block"),
                   N(s, "trailer_short1"), N(s, "trailer_short2"),
                   N(s, "trailer_byte1"), N(s, "trailer_byte2")});
    for (const Json& r : s["relations"]) {
      // Each relation carries its section's owner_uin, the column that ties it back to
      // buddy_sections; the table has no file column.
      ok = ok &&
           db.Insert(
               "INSERT INTO relations VALUES (?,?,?,?,?,?,?,?,?,?,?,?)",
               {N(s, "owner_uin"), N(r, "slot"), N(r, "buddy_uin"),
                N(r, "list_word1"), N(r, "list_word2"), N(r, "detail_word"),
                N(r, "detail_byte1"), N(r, "detail_byte2"), T(r, "short_text"),
                T(r, "long_text"), N(r, "detail_byte3"), B(r, "hex")});
    }
  }
  return ok;
}

bool InsertSettings(Database& db, const std::string& file, const Json& c) {
  bool ok = true;
  // Iterators are used here because the names are needed as well as the values: the outer key is
  // the section and the inner one the setting. Each value must be a JSON string, or get throws.
  for (auto section = c["settings"].begin(); section != c["settings"].end();
       ++section) {
    for (auto key = section->begin(); key != section->end(); ++key) {
      ok = ok &&
           db.Insert("INSERT INTO settings VALUES (?,?,?,?)",
                     {file, section.key(), key.key(), key->get<std::string>()});
    }
  }
  return ok;
}

// Sends decoded content to the tables of its kind. The keys read here must match those that Decode
// writes; a renamed number, hex or text field would turn into NULL without an error.
bool InsertContent(Database& db, const std::string& file, Kind kind,
                   const Json& c) {
  switch (kind) {
    case Kind::kBuddies:
      return InsertBuddies(db, file, c);
    case Kind::kBlock:
      return db.Insert("INSERT INTO dir_blocks VALUES (?,?,?,?,?,?)",
                       {file, N(c, "id"), N(c, "word1"), N(c, "word2"),
                        N(c, "length"), B(c, "data")});
    case Kind::kInfo:
      return db.Insert("INSERT INTO info_files VALUES (?,?,?,?)",
                       {file, B(c, "hash"), N(c, "length"), B(c, "data")});
    case Kind::kAccounts: {
      bool ok = true;
      // The slot number is the position in the decoded array: the first entry is 0, the third is
      // 2.
      int64_t slot = 0;
      for (const Json& s : c["slots"]) {
        ok = ok && db.Insert("INSERT INTO accounts VALUES (?,?,?,?,?,?)",
                             {slot++, N(s, "uin"), B(s, "saved_data"),
                              N(s, "save_data_flag"), N(s, "last_time"),
                              N(s, "second_flag")});
      }
      return ok;
    }
    case Kind::kLoginSettings:
    case Kind::kInfoSettings:
      return InsertSettings(db, file, c);
    case Kind::kRecordQueue: {
      bool ok = true;
      // Numbered from 0 in array order, so sorting by seq gives back the order of the records.
      int64_t seq = 0;
      for (const Json& r : c["records"]) {
        ok = ok && db.Insert("INSERT INTO queue_records VALUES (?,?,?,?)",
                             {seq++, N(r, "type"), N(r, "entry_count"),
                              B(r, "entries")});
      }
      return ok;
    }
    case Kind::kStringFile:
      return db.Insert("INSERT INTO string_files VALUES (?,?)",
                       {file, B(c, "plain")});
    case Kind::kFamily:
      return db.Insert("INSERT INTO family_records VALUES (?,?,?)",
                       {file, N(c, "stamp"), B(c, "data")});
    case Kind::kOther:
      // This kind has no table of its own; decoded content arriving here counts as a failure.
      return false;
  }
  return false;
}

// The file's row in files and its content in the tables of its kind. False
// with the message when the folder cannot give it.
BuildStep InsertFile(Database& db, const DataFolder& folder,
                     const std::string& file, const Context& hidden,
                     std::string* error) {
  ReadResult read;
  if (!ReadKnown(folder, file, &read)) {
    *error = Printable(file) + ": " + read.error;
    return BuildStep::kRead;
  }
  const Kind kind = KindOf(file);
  const Json content = Decode(kind, read.bytes, hidden, true);
  const bool ok =
      db.Insert("INSERT INTO files VALUES (?,?,?)",
                {file, std::string(KindName(kind)),
                 static_cast<int64_t>(read.bytes.size())}) &&
      (content.is_null()
           ? db.Insert("INSERT INTO raw_files VALUES (?,?)", {file, read.bytes})
           : InsertContent(db, file, kind, content));
  if (ok) return BuildStep::kDone;
  *error = Printable(file) + ": " + db.Error();
  return BuildStep::kRow;
}

}  // namespace

BuildStep BuildDatabase(sqlite3* db, const DataFolder& folder,
                        const Context& ctx, std::string* error,
                        std::vector<NameFinding>* refused) {
  const Context hidden{ctx.cipher, false};
  Database rows(db);
  if (!rows.Exec(kSchema) || !rows.Exec("BEGIN")) {
    *error = rows.Error();
    return BuildStep::kDatabase;
  }
  Listing listing = folder.List();
  if (refused != nullptr) *refused = std::move(listing.refused);
  for (const std::string& file : listing.files) {
    const BuildStep step = InsertFile(rows, folder, file, hidden, error);
    if (step != BuildStep::kDone) return step;
  }
  if (!rows.Exec("COMMIT")) {
    *error = rows.Error();
    return BuildStep::kDatabase;
  }
  return BuildStep::kDone;
}

std::vector<TableColumns> DescribeTables() {
  std::vector<TableColumns> tables;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) ==
          SQLITE_OK &&
      sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT m.name, p.name, p.type FROM sqlite_schema m, "
                       "pragma_table_info(m.name) p WHERE m.type = 'table' "
                       "ORDER BY m.rowid, p.cid",
                       -1, &s, nullptr);
    while (s != nullptr && sqlite3_step(s) == SQLITE_ROW) {
      const auto text = [s](int i) {
        return std::string(
            reinterpret_cast<const char*>(sqlite3_column_text(s, i)));
      };
      if (tables.empty() || tables.back().table != text(0)) {
        tables.push_back({text(0), {}});
      }
      tables.back().columns.push_back(text(1) + " " + text(2));
    }
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return tables;
}

namespace {

// Builds the database into the file at path, which is there and empty.
BuildStep BuildInto(const std::string& path, const DataFolder& folder,
                    const Context& ctx, std::string* error,
                    std::vector<NameFinding>* refused) {
  sqlite3* db = nullptr;
  BuildStep step = BuildStep::kDatabase;
  if (sqlite3_open_v2(path.c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW,
                      nullptr) == SQLITE_OK) {
    step = BuildDatabase(db, folder, ctx, error, refused);
  } else {
    *error = db != nullptr ? sqlite3_errmsg(db) : "no memory";
  }
  if (sqlite3_close(db) != SQLITE_OK && step == BuildStep::kDone) {
    step = BuildStep::kDatabase;
    *error = "cannot close the database";
  }
  return step;
}

// The exit code of a build that stopped at step, with its message.
int ReportStop(BuildStep step, const std::string& outPath,
               const std::string& error) {
  switch (step) {
    case BuildStep::kDone:
      return 0;
    case BuildStep::kDatabase:
      std::fprintf(stderr, "storectl: %s: %s\n", outPath.c_str(),
                   error.c_str());
      return 1;
    case BuildStep::kRead:
      std::fprintf(stderr, "storectl: export stopped: %s\n", error.c_str());
      return 1;
    case BuildStep::kRow:
      std::fprintf(stderr, "storectl: %s\n", error.c_str());
      return 1;
  }
  return 1;
}

}  // namespace

int RunExportSqlite(const DataFolder& folder, const Context& ctx,
                    const std::string& outPath) {
  if (!folder.Exists()) {
    std::fprintf(stderr, "storectl: no folder %s\n", folder.root().c_str());
    return 1;
  }
  struct stat st;
  if (lstat(outPath.c_str(), &st) == 0) {
    std::fprintf(stderr, "storectl: %s exists already\n", outPath.c_str());
    return 1;
  }
  // The database is built under a name of its own, made exclusively, and
  // linked to its name only when whole: a file or link that appears at the
  // name meanwhile is never written.
  const std::string temp =
      outPath + ".storectl-" + std::to_string(getpid()) + "-new";
  const int fd = open(
      temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    std::fprintf(stderr, "storectl: %s cannot be created\n", temp.c_str());
    return 1;
  }
  close(fd);
  struct Removed {
    const std::string& path;
    ~Removed() { unlink(path.c_str()); }
  } removed{temp};
  std::string error;
  std::vector<NameFinding> refused;
  const BuildStep step = BuildInto(temp, folder, ctx, &error, &refused);
  for (const NameFinding& f : refused) {
    std::fprintf(stderr, "storectl: %s: not exported: %s\n", f.file.c_str(),
                 f.what.c_str());
  }
  if (step != BuildStep::kDone) return ReportStop(step, outPath, error);
  if (link(temp.c_str(), outPath.c_str()) != 0) {
    std::fprintf(stderr, "storectl: %s exists already\n", outPath.c_str());
    return 1;
  }
  return refused.empty() ? 0 : 1;
}

}  // namespace storectl
