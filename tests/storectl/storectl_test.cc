// storectl's commands on folders the library wrote, on each kind of damage,
// through the JSON round trip and through repair.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>

#include "commands.h"
#include "platform/platform.h"
#include "storectl_fixture.h"
#include "support/other_process.h"
#include "support/test_env.h"

#if defined(STORECTL_HAVE_SQLITE)
#include <sqlite3.h>
#endif

namespace storectl {
namespace {

using lobbystore::test::ReadFileBytes;
using lobbystore::test::WriteFileBytes;

// Appends the value low byte first whatever the host's byte order: 120807 (0x1D7E7) becomes E7 D7
// 01 00.
void Put32(Bytes* out, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

TEST_F(StorectlTest, FolderTheLibraryWroteChecksWell) {
  WriteWithLibrary();
  const std::vector<FileReport> reports = CheckOf(Dir());
  // Stops the test on a wrong count, so that a missing file cannot pass unnoticed through the loop
  // below, which judges just the reports it gets.
  ASSERT_EQ(9u, reports.size());
  for (const FileReport& r : reports) {
    EXPECT_EQ("ok", r.status) << r.file;
    EXPECT_NE(Kind::kOther, r.kind) << r.file;
  }
  EXPECT_EQ(0, RunCheck(DataFolder(Dir()), ctx(), true));
}

TEST_F(StorectlTest, DumpHidesTheProtectedPassword) {
  WriteWithLibrary();
  const Json dumped =
      Decode(Kind::kInfoSettings,
             ReadFileBytes(PathOf(u"config\\Dynamic\\Info.ini")), ctx(), true);
  EXPECT_EQ("(protected)", dumped["settings"]["ProxySet"]["ProxyUserPwd"]);
  // The second decode takes the same file and differs only in this flag, so the changed password
  // text comes from the Context alone.
  const Context secrets{cipher_, true};
  const Json shown = Decode(Kind::kInfoSettings,
                            ReadFileBytes(PathOf(u"config\\Dynamic\\Info.ini")),
                            secrets, true);
  EXPECT_EQ("hunter2", shown["settings"]["ProxySet"]["ProxyUserPwd"]);
}

TEST_F(StorectlTest, JsonRoundTripGivesTheSameFiles) {
  WriteWithLibrary();
  // 0xFF cannot occur in UTF-8 and 0x00 ends a C string, so these bytes survive the trip only if
  // they are not treated as text.
  WriteFileBytes(PathOf(u"notes.txt"), {0xFF, 0x00, 0x41});
  Json doc;
  std::string error;
  // The document is built before export.json and the copy exist in this same folder, so neither
  // can turn up among its entries.
  ASSERT_TRUE(ExportDocument(DataFolder(Dir()), ctx(), &doc, &error)) << error;
  const std::string exported = Sub("export.json");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before RunImport reads it.
  std::ofstream(exported) << doc.dump();

  ASSERT_EQ(0, RunImport(DataFolder(Sub("copy")), ctx(), exported, false));
  // An import never writes into a folder that holds files unless forced.
  EXPECT_EQ(1, RunImport(DataFolder(Sub("copy")), ctx(), exported, false));
  EXPECT_EQ(0, RunImport(DataFolder(Sub("copy")), ctx(), exported, true));

  for (const Json& entry : doc["files"]) {
    const std::string file = entry["file"];
    const Kind kind = KindOf(file);
    const Bytes original = DataFolder(Dir()).Read(file, ShareOf(kind)).bytes;
    const Bytes copy = DataFolder(Sub("copy")).Read(file, ShareOf(kind)).bytes;
    // Import encrypts anew, so equal bytes would mean a reused nonce. Equality is therefore tested
    // on the decoded content, while unencrypted files must match byte for byte.
    if (IsEncrypted(kind)) {
      EXPECT_NE(original, copy) << file << " has a fresh nonce";
      EXPECT_EQ(Decode(kind, original, ctx(), false),
                Decode(kind, copy, ctx(), false))
          << file;
    } else {
      EXPECT_EQ(original, copy) << file;
    }
    EXPECT_TRUE(entry.contains("content") || kind == Kind::kOther) << file;
  }
}

TEST_F(StorectlTest, ImportRefusesPathsThatLeaveTheFolder) {
  const std::string bad = Sub("bad.json");
  // The acceptable entry comes first on purpose: an import that wrote entries as it met them would
  // leave ok.bin behind before reaching the bad path.
  std::ofstream(bad) << R"({"storectl_export":1,"files":[)"
                        R"({"file":"ok.bin","hex":"00"},)"
                        R"({"file":"../escape.bin","hex":"00"}]})";
  EXPECT_EQ(1, RunImport(DataFolder(Sub("target")), ctx(), bad, false));
  // Nothing of a refused document is written.
  EXPECT_FALSE(DataFolder(Sub("target")).Exists());
  // From the target folder, "../escape.bin" leads to Dir(), so this is where an escaped file would
  // appear.
  EXPECT_FALSE(DataFolder(Dir())
                   .Read("escape.bin", lobbystore::platform::Share::kRead)
                   .status == ReadResult::Status::kRead);
}

// The buffer is 120807 bytes long whatever size says, which lets a caller store a false length.
// The count goes low byte first at bytes 14 and 15: 303 becomes 2F 01.
Bytes Section(uint32_t size, uint32_t owner, uint16_t count) {
  Bytes s;
  Put32(&s, size);
  Put32(&s, owner);
  s.resize(120807, 0);
  s[14] = static_cast<uint8_t>(count);
  s[15] = static_cast<uint8_t>(count >> 8);
  return s;
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One damaged file and the first finding expected for it. The name also serves as the folder's
// name, so it must be unique and valid in a path.
struct Damage {
  const char* name;
  std::u16string file;
  // A plain function pointer, so the lambdas cannot capture; it runs inside the test, not when the
  // table is set up.
  Bytes (*make)();
  // Counted from the start of the file, not of the section or slot at fault.
  uint64_t offset;
  // A part of the finding's text, not the whole of it.
  const char* what;
};

const Damage kDamages[] = {
    {"torn section", u"config\\Dynamic\\Buddies.dat",
     [] { return Concat(Section(120807, 10001, 0), Bytes(100, 1)); }, 120807,
     "torn section"},
    {"count beyond the table", u"config\\Dynamic\\Buddies.dat",
     [] {
       // The first section is sound and ends at 120807, where the second begins. Its count lies 14
       // bytes further on, so the finding is due at 120821.
       return Concat(Section(120807, 10001, 0), Section(120807, 10002, 303));
     },
     120807 + 14, "beyond the table"},
    {"section length that lies", u"config\\Dynamic\\Buddies.dat",
     [] { return Section(1000, 10001, 0); }, 0, "lies"},
    {"block length that lies", u"Config\\Dynamic\\DirBlock\\5.dat",
     [] {
       Bytes b;
       // Four numbers fill 16 bytes, with the length 50 last, at byte 12. Padding to 26 leaves
       // only 10 bytes of data, which contradicts that length.
       for (uint32_t v : {5u, 0u, 0u, 50u}) Put32(&b, v);
       b.resize(26, 7);
       return b;
     },
     12, "lies"},
    {"info file torn", u"Config\\Dynamic\\SvrInfo.dat",
     [] { return Bytes(10, 3); }, 0, "torn header"},
    {"cut slot", u"Config\\Dynamic\\Account.cfg",
     [] {
       Bytes b;
       Put32(&b, 10001);
       // With the finding due at 26, the last 10 of these 36 bytes are the slot that was cut.
       b.resize(36, 0);
       return b;
     },
     26, "cut slot"},
    {"queue that does not decrypt", u"config\\Dynamic\\SIStorg.dat",
     [] {
       Bytes b;
       // This number stays in the clear and must be accepted, so that the finding falls on the
       // encrypted part behind it, at byte 4.
       Put32(&b, 1 + 0x5349);
       b.resize(60, 0x11);
       return b;
     },
     4, "does not decrypt"},
    {"string file that does not decrypt", u"config\\Original\\chn.as",
     [] { return Bytes(64, 0x22); }, 0, "does not decrypt"},
    {"stamp in the future", u"config\\Dynamic\\FamilyInfo\\3.data",
     [] {
       uint64_t now = 0;
       lobbystore::platform::FileTimeSeconds(&now);
       Bytes b;
       // The 64-bit stamp is written as two halves, low one first. Being 86400 seconds, one day,
       // ahead of the clock, it is still in the future when the check runs.
       Put32(&b, static_cast<uint32_t>(now + 86400));
       Put32(&b, static_cast<uint32_t>((now + 86400) >> 32));
       b.resize(20, 4);
       return b;
     },
     0, "stamp in the future"},
};

TEST_F(StorectlTest, EachDamageIsFoundAndRepairLeavesAFolderThatChecks) {
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.name);
    const std::string dir = Sub(damage.name);
    const DataFolder folder(dir);
    const std::u16string path =
        lobbystore::test::ToU16(dir) + u"/" + damage.file;
    std::string error;
    std::string relative = lobbystore::test::ToUtf8(damage.file);
    // The table spells paths with backslashes, while DataFolder is given forward slashes.
    for (char& c : relative) c = c == '\\' ? '/' : c;
    // Kept for the comparison at the end; a second call to make() could give other bytes in the
    // row that reads the clock.
    const Bytes bytes = damage.make();
    ASSERT_TRUE(folder.Write(relative, bytes, &error)) << error;

    const std::vector<FileReport> reports = CheckOf(dir);
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ("damaged", reports[0].status);
    ASSERT_FALSE(reports[0].findings.empty());
    EXPECT_EQ(damage.offset, reports[0].findings[0].offset);
    EXPECT_NE(std::string::npos, reports[0].findings[0].what.find(damage.what))
        << reports[0].findings[0].what;
    EXPECT_EQ(1, RunCheck(folder, ctx(), false));

    EXPECT_EQ(0, RunRepair(folder, ctx(), dir + "-repaired"));
    // Also holds when repair could keep nothing and there is no report to judge.
    for (const FileReport& r : CheckOf(dir + "-repaired")) {
      EXPECT_EQ("ok", r.status) << r.file;
    }
    // Neither check nor repair changed the damaged folder.
    EXPECT_EQ(bytes, folder.Read(relative, ShareOf(KindOf(relative))).bytes);
  }
}

TEST_F(StorectlTest, RepairKeepsTheWholeSections) {
  WriteWithLibrary();
  const std::u16string buddies = PathOf(u"config\\Dynamic\\Buddies.dat");
  const Bytes whole = ReadFileBytes(buddies);
  // The 500 added bytes are far too few for a section, so repair has to drop them and give back
  // exactly the earlier bytes.
  ASSERT_TRUE(WriteFileBytes(buddies, Concat(whole, Bytes(500, 9))));
  EXPECT_EQ(0, RunRepair(DataFolder(Dir()), ctx(), Sub("repaired")));
  EXPECT_EQ(whole, DataFolder(Sub("repaired"))
                       .Read("config/Dynamic/Buddies.dat",
                             lobbystore::platform::Share::kNone)
                       .bytes);
  for (const FileReport& r : CheckOf(Sub("repaired"))) {
    EXPECT_EQ("ok", r.status) << r.file;
  }
}

TEST_F(StorectlTest, FileHeldByAnotherProcessIsReportedHeld) {
  WriteWithLibrary();
  // The hold lasts until the end of the test, so it is in force during the check below.
  lobbystore::test::OtherProcessHold hold(
      PathOf(u"config\\Dynamic\\Buddies.dat"));
  ASSERT_TRUE(hold.ok());
  for (const FileReport& r : CheckOf(Dir())) {
    if (r.kind != Kind::kBuddies) continue;
    // A file that cannot be opened is not called damaged, since nothing is known of its content.
    EXPECT_EQ("unreadable", r.status);
    ASSERT_EQ(1u, r.findings.size());
    EXPECT_NE(std::string::npos, r.findings[0].what.find("held"));
  }
}

#if defined(STORECTL_HAVE_SQLITE)
int64_t QueryNumber(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  // Stays -1 if the SQL does not prepare, as with a missing table, or yields no row; no expected
  // count is -1, so the comparison then fails.
  int64_t value = -1;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    value = sqlite3_column_int64(statement, 0);
  }
  // Needed on every path, since sqlite3_close refuses while a statement is open; finalizing a null
  // statement does nothing.
  sqlite3_finalize(statement);
  return value;
}

TEST_F(StorectlTest, SqliteExportHasOneTablePerKindOfRecord) {
  WriteWithLibrary();
  const std::string out = Sub("out.db");
  ASSERT_EQ(0, RunExportSqlite(DataFolder(Dir()), ctx(), out));
  // An existing database is never written over.
  EXPECT_EQ(1, RunExportSqlite(DataFolder(Dir()), ctx(), out));
  sqlite3* db = nullptr;
  // Read-only mode also keeps SQLite from creating an empty database if the export left none.
  ASSERT_EQ(SQLITE_OK,
            sqlite3_open_v2(out.c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
  EXPECT_EQ(2, QueryNumber(db, "SELECT count(*) FROM buddy_sections"));
  EXPECT_EQ(2, QueryNumber(db,
                           "SELECT count(*) FROM relations WHERE "
                           "buddy_uin = 20001 AND short_text = 'friend'"));
  EXPECT_EQ(1, QueryNumber(db, "SELECT count(*) FROM dir_blocks WHERE id = 7"));
  // Rows count appends, not entries: the two calls passed counts of 1 and 2, yet two rows are due.
  EXPECT_EQ(2, QueryNumber(db, "SELECT count(*) FROM queue_records"));
  EXPECT_EQ(2, QueryNumber(db, "SELECT count(*) FROM family_records"));
  // The export ran with ctx(), so the database must hold the placeholder and not the password.
  EXPECT_EQ(1, QueryNumber(db,
                           "SELECT count(*) FROM settings WHERE key = "
                           "'ProxyUserPwd' AND value = '(protected)'"));
  sqlite3_close(db);
}
#endif

}  // namespace
}  // namespace storectl
