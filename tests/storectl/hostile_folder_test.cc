// storectl on folders made by an attacker: names that would not stay one
// component, links, huge sparse files, hostile import documents and
// settings files that hide a password from a second parser. Links, FIFOs,
// modes and names that are no UTF-8 exist on POSIX only: under Wine,
// CreateSymbolicLinkW reports success and makes nothing, and no junction can
// be made, so the reparse-point cases of the Windows walk cannot run there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "commands.h"
#include "safe_folder.h"
#include "settings_view.h"
#include "support/test_env.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace storectl {
namespace {

class HostileFolderTest : public lobbystore::test::ExeFolderTest {
 protected:
  std::string Dir() const { return lobbystore::test::ToUtf8(Folder()); }
  std::string At(const std::string& relative) const {
    return Dir() + "/" + relative;
  }
  void Put(const std::string& relative, const std::string& bytes) const {
    std::string error;
    ASSERT_TRUE(DataFolder(Dir()).Write(
        relative, Bytes(bytes.begin(), bytes.end()), &error))
        << error;
  }
  std::string Get(const std::string& relative) const {
    std::ifstream in(At(relative), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  Context ctx() const { return Context{cipher_, false}; }

  // The one report of that name; fails the test when there is none.
  FileReport ReportOf(const std::string& data, const std::string& file) const {
    for (const FileReport& r : CheckFolder(DataFolder(At(data)), ctx())) {
      if (r.file == file) return r;
    }
    ADD_FAILURE() << "no report for " << file;
    return {};
  }

  HostCipher cipher_;
};

// --- Import documents --------------------------------------------------------

struct HostileDocument {
  const char* name;
  std::string files;    // the "files" array
  const char* refusal;  // in the message; empty for a failure midway
};

std::string Slot(const std::string& uin, const std::string& flag) {
  return R"({"file":"Config/Dynamic/Account.cfg","kind":"accounts",)"
         R"("content":{"slots":[{"uin":)" +
         uin + R"(,"saved_data":"","save_data_flag":)" + flag +
         R"(,"last_time":0,"second_flag":0}]}})";
}

std::string DeepName(int parts) {
  std::string name;
  for (int i = 0; i < parts; ++i) name += "d/";
  return name + "f.bin";
}

TEST_F(HostileFolderTest, HostileImportDocumentsLeaveTheTargetAsItWas) {
  const std::string first = R"({"file":"first.bin","hex":"01"},)";
  const HostileDocument documents[] = {
      {"uin beyond 32 bits", "[" + first + Slot("4294967297", "0") + "]",
       "/files/1/content/slots/0/uin: 4294967297 is out of range"},
      {"flag beyond a byte", "[" + first + Slot("1", "257") + "]",
       "/files/1/content/slots/0/save_data_flag: 257 is out of range"},
      {"negative uin", "[" + first + Slot("-1", "0") + "]",
       "/files/1/content/slots/0/uin: -1 is out of range"},
      {"number as text", "[" + first + Slot("\"1\"", "0") + "]",
       "/files/1/content/slots/0/uin: not a whole number"},
      {"name of 3000 parts",
       "[" + first + R"({"file":")" + DeepName(3000) + R"(","hex":"00"}])",
       "/files/1/file"},
      {"section of the wrong type",
       "[" + first +
           R"({"file":"config/Dynamic/Buddies.dat","kind":"buddies",)"
           R"("content":{"sections":[7]}}])",
       "/files/1/content/sections/0/owner_uin: missing"},
      {"one file twice", "[" + first + R"({"file":"first.bin","hex":"00"}])",
       "/files/1/file: a second entry"},
      // Staging a file under a name another entry takes for a folder fails
      // midway, after the first file was written.
      {"failure midway",
       "[" + first + R"({"file":"first.bin/inner.bin","hex":"00"}])", ""},
  };
  const std::string target = At("target");
  Put("target/keep.bin", "kept");
  for (const HostileDocument& document : documents) {
    SCOPED_TRACE(document.name);
    std::ofstream(At("doc.json"))
        << R"({"storectl_export":1,"files":)" << document.files << "}";
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, RunImport(DataFolder(target), ctx(), At("doc.json"), true));
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, message.find(document.refusal)) << message;
    // Exactly what was there, nothing else: no file, no folder, no stage.
    const Listing listing = DataFolder(target).List();
    EXPECT_EQ(std::vector<std::string>{"keep.bin"}, listing.files);
    EXPECT_TRUE(listing.refused.empty());
    std::vector<safe::Entry> entries;
    std::string error;
    ASSERT_TRUE(safe::ListFolder(target, {}, &entries, &error));
    EXPECT_EQ(1u, entries.size());
    EXPECT_EQ("kept", Get("target/keep.bin"));
  }
  std::ofstream(At("version.json")) << R"({"storectl_export":"1","files":[]})";
  EXPECT_EQ(1, RunImport(DataFolder(target), ctx(), At("version.json"), true));
  // A failure into an absent folder leaves no folder either.
  EXPECT_EQ(1,
            RunImport(DataFolder(At("fresh")), ctx(), At("doc.json"), false));
  EXPECT_FALSE(DataFolder(At("fresh")).Exists());
}

// --- Settings files and secrets ----------------------------------------------

std::string Utf16(const std::string& ascii, bool oddTail) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) out += std::string(1, c) + '\0';
  if (oddTail) out += 'x';
  return out;
}

TEST_F(HostileFolderTest, DumpHidesEveryPasswordTheLibraryWouldRead) {
  const std::string clear = "hunter2clear";
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {
      {"8-bit with a byte above 0x7F",
       "[ProxySet]\r\nProxyHost=h\xE9\r\nProxyUserPwd=" + clear + "\r\n"},
      {"UTF-16 with an odd last byte",
       Utf16("[ProxySet]\r\nProxyUserPwd=" + clear + "\r\n", true)},
      {"UTF-8 with a byte-order mark",
       "\xEF\xBB\xBF[ProxySet]\r\nProxyUserPwd=" + clear + "\r\n"},
      {"CR-only line ends",
       "[ProxySet]\rProxyUser=u\rProxyUserPwd=" + clear + "\r"},
      {"key with a control character",
       "[ProxySet]\r\nProxyUserPwd\x0B=" + clear + "\r\n"},
      {"key with a control character inside",
       "[ProxySet]\r\nProxy\x01UserPwd=" + clear + "\r\n"},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    const Bytes bytes(file.bytes.begin(), file.bytes.end());
    const Json hidden = Decode(Kind::kInfoSettings, bytes, ctx(), true);
    EXPECT_EQ(
        std::string::npos,
        hidden.dump(-1, ' ', false, Json::error_handler_t::replace).find(clear))
        << hidden.dump(-1, ' ', false, Json::error_handler_t::replace);
    const Json shown =
        Decode(Kind::kInfoSettings, bytes, Context{cipher_, true}, true);
    EXPECT_NE(
        std::string::npos,
        shown.dump(-1, ' ', false, Json::error_handler_t::replace).find(clear));
  }
}

TEST_F(HostileFolderTest, TextOutputEscapesControlCharacters) {
  Put("config/Dynamic/Info.ini",
      "[ProxySet]\r\nProxyHost=\x1b]0;owned\x07\x1b[2J\r\n\x1b[31m=red\r\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(0, RunDump(DataFolder(Dir()), ctx(), {}, false));
  const std::string text = testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::string::npos, text.find('\x1b')) << text;
  EXPECT_EQ(std::string::npos, text.find('\x07')) << text;
  EXPECT_NE(std::string::npos, text.find("\\x1b]0;owned\\x07")) << text;
}

// A name typed on the command line still reaches the file the way the
// library's paths do: any separator, any letter case.
TEST_F(HostileFolderTest, DumpFindsATypedNameAsTheLibraryWould) {
  Put("config/Dynamic/GameInfo.dat", std::string(20, '\0'));
  for (const char* typed :
       {"config/Dynamic/GameInfo.dat", "CONFIG\\dynamic\\gameinfo.DAT"}) {
    SCOPED_TRACE(typed);
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, RunDump(DataFolder(Dir()), ctx(), {typed}, false));
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStdout().find("hash:"));
  }
}

// Bytes that are no UTF-8 spell no name: an overlong '.' never becomes a
// parent reference that reaches outside the folder.
TEST_F(HostileFolderTest, OverlongDotsReachNothingOutside) {
  Put("secret.dat", "outside");
  Put("data/plain.bin", "x");
  const DataFolder data(At("data"));
  const std::string up = "\xC0\xAE\xC0\xAE/secret.dat";
  const ReadResult read = data.Read(up, lobbystore::platform::Share::kRead);
  EXPECT_NE(ReadResult::Status::kRead, read.status);
  EXPECT_TRUE(read.bytes.empty());
#if defined(_WIN32)
  // On POSIX the bytes are a name of their own, inside the folder.
  std::string error;
  EXPECT_FALSE(data.Write(up, Bytes{'x'}, &error));
  EXPECT_EQ("a name that is not UTF-8", error);
#endif
  EXPECT_EQ("outside", Get("secret.dat"));
}

#if !defined(_WIN32)

// --- Names, links and devices (POSIX) ----------------------------------------

TEST_F(HostileFolderTest, BackslashNamesAreFindingsAndReachNothingOutside) {
  // victim/ sits beside data/; each name below walks up and into it when
  // its backslashes are taken for separators.
  Put("victim/secret.txt", "outside secret");
  Put("victim/admin.conf", "outside admin");
  ASSERT_EQ(0, chmod(At("victim/admin.conf").c_str(), 0600));
  Put("data/config/Dynamic/Buddies.dat", "");
  ASSERT_EQ(0, mkdir(At("data/..\\victim").c_str(), 0700));
  Put("data/..\\victim/secret.txt", "inside");
  Put("data/..\\victim\\admin.conf", "chosen by the folder");

  const FileReport report = ReportOf("data", "..\\victim");
  EXPECT_EQ("refused", report.status);
  ASSERT_EQ(1u, report.findings.size());
  EXPECT_EQ("name holds a backslash", report.findings[0].what);
  EXPECT_EQ("refused", ReportOf("data", "..\\victim\\admin.conf").status);

  testing::internal::CaptureStderr();
  EXPECT_EQ(1, RunExportJson(DataFolder(At("data")), ctx(), At("out.json")));
  EXPECT_EQ(1, RunRepair(DataFolder(At("data")), ctx(), At("new")));
  testing::internal::GetCapturedStderr();
  const std::string exported = Get("out.json");
  EXPECT_EQ(std::string::npos, exported.find("outside")) << exported;
  EXPECT_EQ(std::string::npos, exported.find("victim")) << exported;
  EXPECT_EQ("outside admin", Get("victim/admin.conf"));
  struct stat st;
  ASSERT_EQ(0, stat(At("victim/admin.conf").c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  EXPECT_EQ(std::vector<std::string>{"config/Dynamic/Buddies.dat"},
            DataFolder(At("new")).List().files);
}

TEST_F(HostileFolderTest, NoLinkIsFollowedAndDumpFileRefusesOne) {
  Put("outside/secret.dat", "outside secret bytes");
  Put("data/config/Dynamic/Account.cfg", "");
  ASSERT_EQ(0, symlink(At("outside/secret.dat").c_str(),
                       At("data/config/Dynamic/Buddies.dat").c_str()));
  ASSERT_EQ(0, symlink(At("outside").c_str(),
                       At("data/config/Dynamic/DirBlock").c_str()));
  ASSERT_EQ(0, mkfifo(At("data/config/Dynamic/SIStorg.dat").c_str(), 0600));
  const struct {
    const char* file;
    const char* what;
  } refused[] = {
      {"config/Dynamic/Buddies.dat", "a link, not followed"},
      {"config/Dynamic/DirBlock", "a link, not followed"},
      {"config/Dynamic/SIStorg.dat", "neither a file nor a folder"},
  };
  for (const auto& entry : refused) {
    SCOPED_TRACE(entry.file);
    const FileReport report = ReportOf("data", entry.file);
    EXPECT_EQ("refused", report.status);
    ASSERT_FALSE(report.findings.empty());
    EXPECT_EQ(entry.what, report.findings[0].what);
  }
  // A dump of the whole folder says what it left out.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(1, RunDump(DataFolder(At("data")), ctx(), {}, false));
  testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find(
                                   "config/Dynamic/Buddies.dat: not dumped: "
                                   "a link, not followed"));
  for (const char* named :
       {"config/Dynamic/Buddies.dat", "config/Dynamic/DirBlock/secret.dat",
        "config/Dynamic/SIStorg.dat", "config/../../outside/secret.dat"}) {
    SCOPED_TRACE(named);
    testing::internal::CaptureStdout();
    EXPECT_EQ(1, RunDump(DataFolder(At("data")), ctx(), {named}, false));
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string::npos, text.find("6f7574736964")) << text;
    EXPECT_NE(std::string::npos, text.find("unreadable")) << text;
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(1, RunExportJson(DataFolder(At("data")), ctx(), At("out.json")));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::string::npos, Get("out.json").find("6f7574736964"));
}

TEST_F(HostileFolderTest, FileSwappedForALinkAfterTheListingIsRefused) {
  Put("outside/secret.dat", "outside secret bytes");
  Put("data/config/Dynamic/GameInfo.dat", std::string(20, '\0'));
  const DataFolder folder(At("data"));
  ASSERT_EQ(1u, folder.List().files.size());
  const std::string swapped = At("data/config/Dynamic/GameInfo.dat");
  ASSERT_EQ(0, unlink(swapped.c_str()));
  ASSERT_EQ(0, symlink(At("outside/secret.dat").c_str(), swapped.c_str()));
  ReadResult read;
  EXPECT_FALSE(ReadKnown(folder, "config/Dynamic/GameInfo.dat", &read));
  EXPECT_TRUE(read.bytes.empty());
  EXPECT_NE(std::string::npos, read.error.find("link")) << read.error;
}

TEST_F(HostileFolderTest, NamesThatAreNoUtf8AreReportedInHex) {
  Put("data/plain.bin", "x");
  Put("data/caf\xE9.bin", "x");
  const FileReport report = ReportOf("data", "hex:636166e92e62696e");
  EXPECT_EQ("refused", report.status);
  ASSERT_EQ(1u, report.findings.size());
  EXPECT_NE(std::string::npos,
            report.findings[0].what.find("not UTF-8 (hex 636166e92e62696e)"));
  // The fixture's clean-up takes names as text.
  ASSERT_EQ(0, unlink(At("data/caf\xE9.bin").c_str()));
}

TEST_F(HostileFolderTest, ForcedImportWritesThroughNoPlantedLink) {
  Put("outside/victim.dat", "outside");
  Put("data/config/Dynamic/Account.cfg", "");
  std::ofstream(At("doc.json"))
      << R"({"storectl_export":1,"files":[)"
         R"({"file":"config/Dynamic/Buddies.dat","hex":"0102"}]})";
  // A link planted under the side file's old name, and under every name a
  // writer could guess, is never written through.
  for (const char* side : {"config/Dynamic/Buddies.dat.storectl-new",
                           "config/Dynamic/.Buddies.dat.storectl-0"}) {
    ASSERT_EQ(0, symlink(At("outside/victim.dat").c_str(),
                         At(std::string("data/") + side).c_str()));
  }
  EXPECT_EQ(0, RunImport(DataFolder(At("data")), ctx(), At("doc.json"), true));
  EXPECT_EQ("\x01\x02", Get("data/config/Dynamic/Buddies.dat"));
  EXPECT_EQ("outside", Get("outside/victim.dat"));

  // A link at the target's name, or a linked folder on the way, refuses
  // the whole import.
  const struct {
    const char* link;
    std::string to;
  } blocked[] = {
      {"data/config/Dynamic/Buddies.dat", At("outside/victim.dat")},
      {"data/config", At("outside")},
  };
  for (const auto& b : blocked) {
    SCOPED_TRACE(b.link);
    std::filesystem::remove_all(At("data"));
    Put("data/config/Dynamic/Account.cfg", "");
    std::filesystem::remove_all(At(b.link));
    ASSERT_EQ(0, symlink(b.to.c_str(), At(b.link).c_str()));
    testing::internal::CaptureStderr();
    EXPECT_EQ(1,
              RunImport(DataFolder(At("data")), ctx(), At("doc.json"), true));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ("outside", Get("outside/victim.dat"));
    std::vector<safe::Entry> outside;
    std::string error;
    ASSERT_TRUE(safe::ListFolder(At("outside"), {}, &outside, &error));
    EXPECT_EQ(1u, outside.size());
  }
}

uint32_t ModeAt(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(HostileFolderTest, OutputsKeepTheSourceModes) {
  const mode_t mask = umask(022);
  Put("data/config/Dynamic/FamilyInfo/3.data", std::string(20, '\0'));
  Put("data/config/Dynamic/Info.ini", "[ProxySet]\r\nProxyUserPwd=x\r\n");
  ASSERT_EQ(0,
            chmod(At("data/config/Dynamic/FamilyInfo/3.data").c_str(), 0600));
  ASSERT_EQ(0, chmod(At("data/config/Dynamic/Info.ini").c_str(), 04755));
  EXPECT_EQ(0, RunRepair(DataFolder(At("data")), ctx(), At("new")));
  EXPECT_EQ(0600u, ModeAt(At("new/config/Dynamic/FamilyInfo/3.data")));
  // The setuid bit of the source is not copied.
  EXPECT_EQ(0755u, ModeAt(At("new/config/Dynamic/Info.ini")));
  // The export holds protected passwords: only its owner reads it.
  EXPECT_EQ(0, RunExportJson(DataFolder(At("data")), ctx(), At("out.json")));
  EXPECT_EQ(0600u, ModeAt(At("out.json")));
  // An import over a file keeps that file's mode.
  EXPECT_EQ(0, RunImport(DataFolder(At("new")), ctx(), At("out.json"), true));
  EXPECT_EQ(0600u, ModeAt(At("new/config/Dynamic/FamilyInfo/3.data")));
  umask(mask);
}

// Runs step in a child and gives its peak resident memory in MiB, or -1.
long PeakMebibytesOf(const std::function<void()>& step) {
  const pid_t child = fork();
  if (child == 0) {
    step();
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    _exit(static_cast<int>(std::min<long>(usage.ru_maxrss / 1024, 250)));
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
}

TEST_F(HostileFolderTest, FilesBeyondTheLibrarysLimitAreNotLoaded) {
  const struct {
    const char* file;
    off_t size;
  } huge[] = {
      {"config/Dynamic/Buddies.dat", (off_t{4} << 30) - 1},
      {"config/Dynamic/Info.ini", (off_t{64} << 20) + 1},
  };
  for (const auto& h : huge) {
    Put(std::string("data/") + h.file, "");
    ASSERT_EQ(0, truncate(At(std::string("data/") + h.file).c_str(), h.size));
    EXPECT_NE(std::string::npos,
              ReportOf("data", h.file).findings.at(0).what.find("too large"))
        << h.file;
  }
  // A file of no known kind, as large, is exported as hex: not loaded either.
  Put("data/notes.bin", "");
  ASSERT_EQ(0, truncate(At("data/notes.bin").c_str(), (off_t{4} << 30) - 1));
  const DataFolder folder(At("data"));
  const Context context = ctx();
  const std::string out = At("out.json");
  const long peak = PeakMebibytesOf([&] {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    RunCheck(folder, context, false);
    RunDump(folder, context, {}, true);
    RunExportJson(folder, context, out);
  });
  EXPECT_GE(peak, 0);
  // 250 is where the child's report stops: anything near it is too much.
  EXPECT_LT(peak, 200);
}

#endif  // !_WIN32

}  // namespace
}  // namespace storectl
