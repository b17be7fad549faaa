// sql over a folder the library wrote: the rows in each form, and queries
// that would write or reach another file refused.
#if defined(STORECTL_HAVE_SQLITE)
#include "sql_command.h"
#include "storectl_fixture.h"

namespace storectl {
namespace {

using lobbystore::test::ReadFileBytes;

struct Query {
  const char* query;
  SqlFormat format;
  const char* rows;
};

const Query kQueries[] = {
    {"SELECT owner_uin, buddy_uin, short_text FROM relations "
     "ORDER BY owner_uin",
     SqlFormat::kTable,
     "owner_uin  buddy_uin  short_text\n"
     "---------  ---------  ----------\n"
     "10001      20001      friend\n"
     "10002      20001      friend\n"},
    {"SELECT seq, type, entry_count FROM queue_records ORDER BY seq",
     SqlFormat::kCsv, "seq,type,entry_count\r\n0,3,1\r\n1,4,2\r\n"},
    {"SELECT uin, value FROM accounts, settings WHERE key = 'ProxyUserPwd'",
     SqlFormat::kJson,
     "[\n  {\n    \"uin\": 10001,\n    \"value\": \"(protected)\"\n  }\n]\n"},
    // Two statements in one query, and a blob as hex; a NULL in CSV is empty.
    {"SELECT 'a,\"b' AS t, NULL AS n; SELECT hash FROM info_files",
     SqlFormat::kCsv,
     "t,n\r\n\"a,\"\"b\",\r\nhash\r\n09090000000000000000000000000000\r\n"},
    // No byte of the folder reaches the terminal as a control character.
    {"SELECT char(27) || '[2J' || char(10) AS t", SqlFormat::kTable,
     "t\n-----------\n\\x1b[2J\\x0a\n"},
    {"SELECT char(27) AS t", SqlFormat::kCsv, "t\r\n\\x1b\r\n"},
    // A pragma that describes the schema is a read.
    {"PRAGMA table_info(files)", SqlFormat::kTable,
     "cid  name  type     notnull  dflt_value  pk\n"
     "---  ----  -------  -------  ----------  --\n"
     "0    file  TEXT     0        NULL        1\n"
     "1    kind  TEXT     1        NULL        0\n"
     "2    size  INTEGER  1        NULL        0\n"},
};

TEST_F(StorectlTest, SqlQueriesTheFolderTheLibraryWrote) {
  WriteWithLibrary();
  for (const Query& q : kQueries) {
    SCOPED_TRACE(q.query);
    std::string out, err;
    EXPECT_EQ(0,
              RunSql(DataFolder(Dir()), ctx(), {q.query}, q.format, &out, &err))
        << err;
    EXPECT_EQ(q.rows, out);
  }
}

TEST_F(StorectlTest, SqlRefusesWhatWouldWriteOrReachAnotherFile) {
  WriteWithLibrary();
  const std::string other = Sub("other.db");
  const std::string refused[] = {
      "INSERT INTO files VALUES ('x', 'other', 0)",
      "DELETE FROM accounts",
      "DROP TABLE relations",
      "CREATE TABLE t (a)",
      "ATTACH '" + other + "' AS other",
      "VACUUM INTO '" + other + "'",
      "PRAGMA query_only = 0",
      "PRAGMA writable_schema = 1",
  };
  const Bytes buddies = ReadFileBytes(PathOf(u"config\\Dynamic\\Buddies.dat"));
  for (const std::string& query : refused) {
    SCOPED_TRACE(query);
    std::string out, err;
    // The later query never runs: the first failure ends the command.
    EXPECT_EQ(1, RunSql(DataFolder(Dir()), ctx(), {query, "SELECT 1"},
                        SqlFormat::kTable, &out, &err));
    EXPECT_EQ("", out);
    EXPECT_TRUE(err.find("not authorized") != std::string::npos ||
                err.find("readonly") != std::string::npos)
        << err;
    EXPECT_FALSE(DataFolder(other).Exists());
  }
  EXPECT_EQ(buddies, ReadFileBytes(PathOf(u"config\\Dynamic\\Buddies.dat")));
}

TEST_F(StorectlTest, SqlErrorIsSqlitesOwnMessage) {
  std::string out, err;
  EXPECT_EQ(1, RunSql(DataFolder(Dir()), ctx(), {"SELEC 1"}, SqlFormat::kTable,
                      &out, &err));
  EXPECT_EQ("storectl: sql: near \"SELEC\": syntax error\n", err);
  err.clear();
  EXPECT_EQ(1, RunSql(DataFolder(Dir()), ctx(), {"SELECT * FROM missing"},
                      SqlFormat::kTable, &out, &err));
  EXPECT_EQ("storectl: sql: no such table: missing\n", err);
}

}  // namespace
}  // namespace storectl
#endif
