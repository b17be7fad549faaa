// What only the POSIX backend has to do: map Windows-style paths onto a
// case-sensitive file system and move files between file systems.
#if !defined(_WIN32)

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/posix_path.h"
#include "platform/posix/settings_engine.h"
#include "platform/settings.h"
#include "platform_test_util.h"

namespace lobbystore::platform {
namespace {

using testing::ReadWhole;
using testing::TempFolder;
using testing::WriteWhole;
using testing::fs::path;

// Lists through std::filesystem rather than the layer under test, so names appear as spelled on
// disk. Directory order is unspecified, hence the sort before lists are compared.
std::vector<std::string> Names(const path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : testing::fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct MapCase {
  const char16_t* input;
  const char* mapped;
};

// A leading slash is kept as the root, while leading backslashes are dropped, which makes a share
// path relative: \\server\share\x.dat becomes server/share/x.dat. Runs of either separator shrink
// to one slash, and a trailing one goes.
TEST(PosixPathTest, SeparatorsCollapseAndOnlySlashIsAbsolute) {
  // None of these exist, so every component stands as written.
  const MapCase cases[] = {
      {u"/lobbystore-none/a//b\\\\c", "/lobbystore-none/a/b/c"},
      {u"C:\\lobbystore-none\\x.dat", "C:/lobbystore-none/x.dat"},
      {u"\\\\server\\share\\x.dat", "server/share/x.dat"},
      {u"\\lobbystore-none\\x", "lobbystore-none/x"},
      {u"lobbystore-none\\dir\\", "lobbystore-none/dir"},
      {u"/", "/"},
      {u"//", "/"},
      {u"lobbystore-\u6570.dat", "lobbystore-\xe6\x95\xb0.dat"},
      {u"lobbystore-\u00e9\U0001F600", "lobbystore-\xc3\xa9\xf0\x9f\x98\x80"},
  };
  for (const MapCase& c : cases) {
    std::string mapped;
    ASSERT_TRUE(posix::MapPath(c.input, &mapped));
    EXPECT_EQ(mapped, c.mapped);
  }
  std::string mapped;
  // An empty path and one made of backslashes alone leave neither a root nor a component to name,
  // so mapping fails; "//" above still has its root.
  EXPECT_FALSE(posix::MapPath(u"", &mapped));
  EXPECT_FALSE(posix::MapPath(u"\\\\", &mapped));
  EXPECT_FALSE(posix::MapPath(u"bad\xd800name", &mapped)) << "lone surrogate";
}

TEST(PosixPathTest, ExistingComponentsMatchWithoutRegardToCase) {
  TempFolder temp;
  std::u16string root = temp.Path();
  ASSERT_TRUE(CreateFolder((root + u"\\Config").c_str()));
  ASSERT_TRUE(CreateFolder((root + u"\\config\\Dynamic").c_str()));
  EXPECT_FALSE(CreateFolder((root + u"\\CONFIG\\dynamic").c_str()))
      << "the folder exists under another case";
  // A single entry shows that the lookups under "config" and "CONFIG" went to "Config" and made no
  // second folder beside it.
  EXPECT_EQ(Names(temp.root()), std::vector<std::string>{"Config"});

  File file =
      File::Open((root + u"\\config\\Dynamic\\Buddies.dat").c_str(),
                 Access::kReadWrite, Share::kNone, Disposition::kOpenAlways);
  ASSERT_TRUE(file.IsOpen()) << LastError();
  ASSERT_TRUE(file.Write("abc", 3, nullptr));
  file.Close();
  EXPECT_EQ(ReadWhole(temp.Path(u"Config/Dynamic/Buddies.dat")), "abc");

  // Every existing component is found, a new one is created as spelled.
  EXPECT_TRUE(PathExists((root + u"/CONFIG/DYNAMIC/buddies.DAT").c_str()));
  ASSERT_TRUE(CreateFolder((root + u"\\config\\dynamic\\DirBlock").c_str()));
  EXPECT_EQ(Names(temp.root() / "Config" / "Dynamic"),
            (std::vector<std::string>{"Buddies.dat", "DirBlock"}));
  EXPECT_TRUE(DeleteFile((root + u"\\config\\dynamic\\BUDDIES.dat").c_str()));
  EXPECT_EQ(Names(temp.root() / "Config" / "Dynamic"),
            std::vector<std::string>{"DirBlock"});
}

// However deep the part that exists, it is found, in its own spelling, and
// the rest stands as written.
TEST(PosixPathTest, TheExistingPartIsFoundAtAnyDepth) {
  const std::vector<std::string> names = {"Aa", "Bb", "Cc", "Dd",
                                          "Ee", "Ff", "Gg", "Hh"};
  // The bound is inclusive: nine rounds, from no folder to all eight, each in a fresh temporary
  // folder so that no round finds folders of the one before.
  for (size_t depth = 0; depth <= names.size(); ++depth) {
    TempFolder temp;
    std::u16string folder = temp.Path();
    for (size_t i = 0; i < depth; ++i) {
      folder += u"/" + std::u16string(names[i].begin(), names[i].end());
      ASSERT_TRUE(CreateFolder(folder.c_str()));
    }
    std::string root;
    ASSERT_TRUE(posix::MapPath(temp.Path().c_str(), &root));
    std::u16string asked = temp.Path();
    std::string expected = root;
    for (const std::string& name : names) {
      std::string lower = name;
      for (char& c : lower) c = static_cast<char>(std::tolower(c));
      asked += u"\\" + std::u16string(lower.begin(), lower.end());
      // `name` refers into the vector, so the pointer difference is its index; a loop over copies
      // would break this. With depth 2, Aa and Bb are expected in their own spelling and cc to hh
      // as asked.
      expected +=
          "/" +
          (&name - names.data() < static_cast<ptrdiff_t>(depth) ? name : lower);
    }
    std::string mapped;
    ASSERT_TRUE(posix::MapPath(asked.c_str(), &mapped));
    EXPECT_EQ(mapped, expected) << depth << " folders exist";
  }
}

// Needs a case-sensitive disk, where the two names are two files. "Abc.txt" matches both without
// regard to case, and 'A' (65) sorts before 'a' (97), so ABC.txt is chosen.
TEST(PosixPathTest, ExactNameWinsOverOtherCases) {
  TempFolder temp;
  ASSERT_TRUE(WriteWhole(temp.Path(u"abc.txt"), "lower"));
  ASSERT_TRUE(WriteWhole(temp.Path(u"ABC.txt"), "upper"));
  auto read = [&](const std::u16string& name) {
    File file = File::Open(temp.Path(name).c_str(), Access::kRead, Share::kRead,
                           Disposition::kOpenExisting);
    char buffer[8] = {};
    uint32_t got = 0;
    EXPECT_TRUE(file.Read(buffer, sizeof(buffer), &got));
    return std::string(buffer, got);
  };
  EXPECT_EQ(read(u"abc.txt"), "lower");
  EXPECT_EQ(read(u"ABC.txt"), "upper");
  // No exact match: the first name in byte order.
  EXPECT_EQ(read(u"Abc.txt"), "upper");
}

TEST(PosixPathTest, MoveCanChangeOnlyTheCase) {
  TempFolder temp;
  ASSERT_TRUE(WriteWhole(temp.Path(u"info.ini"), "x"));
  // "Info.ini" matches the existing info.ini, so the target looks taken although `replace` is
  // false. The match is the source itself, and the move has to go through.
  EXPECT_TRUE(MoveFile(temp.Path(u"info.ini").c_str(),
                       temp.Path(u"Info.ini").c_str(), false));
  EXPECT_EQ(Names(temp.root()), std::vector<std::string>{"Info.ini"});
}

TEST(PosixFileTest, ReadOnlyIsTheOwnerWriteBit) {
  TempFolder temp;
  std::u16string name = temp.Path(u"a.dat");
  ASSERT_TRUE(WriteWhole(name, "a"));
  ASSERT_TRUE(SetReadOnly(name.c_str(), true));
  struct stat info;
  ASSERT_EQ(stat(testing::ToFs(name).c_str(), &info), 0);
  // 0222 covers the write bits of owner, group and others: marking read-only clears all three,
  // while clearing the mark is held to restoring the owner's.
  EXPECT_EQ(info.st_mode & 0222, 0u);
  ASSERT_TRUE(SetReadOnly(name.c_str(), false));
  ASSERT_EQ(stat(testing::ToFs(name).c_str(), &info), 0);
  EXPECT_NE(info.st_mode & S_IWUSR, 0u);
}

// /dev/shm is a file system of its own on Linux; a move onto it cannot be a
// rename.
class CrossDeviceMoveTest : public ::testing::Test {
 protected:
  // Equal st_dev values mean one file system, where the move could be a plain rename and would
  // prove nothing here. GTEST_SKIP returns at once, so other_ stays null and the test body does
  // not run.
  void SetUp() override {
    struct stat here;
    struct stat there;
    if (stat(temp_.root().c_str(), &here) != 0 ||
        stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev) {
      GTEST_SKIP() << "no second file system at /dev/shm";
    }
    other_ = std::make_unique<path>(path("/dev/shm") / temp_.root().filename());
    testing::fs::create_directories(*other_);
  }
  void TearDown() override {
    // TearDown runs after a skip as well, so a null other_ has to be expected. With an error code,
    // opening a folder that cannot be listed gives an empty loop instead of an exception.
    if (other_) {
      std::error_code error;
      for (const auto& entry :
           testing::fs::directory_iterator(*other_, error)) {
        SetReadOnly(entry.path().u16string().c_str(), false);
      }
      testing::fs::remove_all(*other_, error);
    }
  }
  std::u16string Other(const std::u16string& name) {
    return other_->u16string() + u"/" + name;
  }

  TempFolder temp_;
  std::unique_ptr<path> other_;
};

TEST_F(CrossDeviceMoveTest, CopiesThenRemovesTheSource) {
  std::u16string from = temp_.Path(u"ADIndexT.tmp");
  ASSERT_TRUE(WriteWhole(from, std::string(100000, 'q')));
  // The read-only source checks two things: the mark must reach the copy, and it must not keep the
  // source from being removed.
  ASSERT_TRUE(SetReadOnly(from.c_str(), true));
  ASSERT_TRUE(MoveFile(from.c_str(), Other(u"ad.dat").c_str(), false))
      << LastError();
  EXPECT_FALSE(testing::Exists(from));
  EXPECT_EQ(ReadWhole(Other(u"ad.dat")), std::string(100000, 'q'));
  EXPECT_TRUE(IsReadOnly(Other(u"ad.dat").c_str()));
  EXPECT_EQ(Names(*other_), std::vector<std::string>{"ad.dat"})
      << "no work file is left behind";
}

TEST_F(CrossDeviceMoveTest, KeepsReplaceRules) {
  std::u16string from = temp_.Path(u"new.dat");
  std::u16string to = Other(u"old.dat");
  ASSERT_TRUE(WriteWhole(from, "new"));
  ASSERT_TRUE(WriteWhole(to, "old"));
  // Across file systems a move is a copy and a delete, so a refusal has to leave both files whole;
  // with `replace` on, the same call then succeeds.
  EXPECT_FALSE(MoveFile(from.c_str(), to.c_str(), false));
  EXPECT_EQ(ReadWhole(from), "new");
  EXPECT_EQ(ReadWhole(to), "old");
  EXPECT_TRUE(MoveFile(from.c_str(), to.c_str(), true)) << LastError();
  EXPECT_FALSE(testing::Exists(from));
  EXPECT_EQ(ReadWhole(to), "new");
  EXPECT_EQ(Names(*other_), std::vector<std::string>{"old.dat"});
}

TEST_F(CrossDeviceMoveTest, FoldersDoNotMoveAcross) {
  std::u16string from = temp_.Path(u"folder");
  ASSERT_TRUE(CreateFolder(from.c_str()));
  // Files may cross to the other file system but folders are refused, so a caller has to be ready
  // for this failure; the source folder stays.
  EXPECT_FALSE(MoveFile(from.c_str(), Other(u"folder").c_str(), false));
  EXPECT_TRUE(PathExists(from.c_str()));
}

// The engine writes an 8-bit file back without its empty lines; one whose
// first line then began with the bytes of a byte-order mark was read back
// in that encoding, and a single write lost every key of the file.
TEST(PosixSettingsTest, EightBitFileStaysEightBitWhateverItsFirstLine) {
  TempFolder temp;
  for (const std::string mark : {"\xFF\xFE", "\xFE\xFF", "\xEF\xBB\xBF"}) {
    SCOPED_TRACE(mark);
    const std::u16string file = temp.Path(u"Info.ini");
    // The marks are those of UTF-16 in both byte orders and of UTF-8. The empty first line keeps
    // the mark away from the start of the file; dropping it on write would put the mark at offset
    // 0, where the next read would take it for an encoding.
    ASSERT_TRUE(WriteWhole(file, "\r\n" + mark + "head=1\r\n[S]\r\nk=v\r\n"));
    ASSERT_TRUE(WriteSettingsText(file.c_str(), u"S", u"j", u"x"));
    char16_t value[8] = {};
    EXPECT_EQ(1u, ReadSettingsText(file.c_str(), u"S", u"k", u"", value, 8));
    EXPECT_EQ(std::u16string(u"v"), std::u16string(value));
    EXPECT_EQ(1u, ReadSettingsText(file.c_str(), u"S", u"j", u"", value, 8));
    // The whole file is compared: the empty line and the mark stay where they were, and the new
    // key follows the last one of its section.
    EXPECT_EQ("\r\n" + mark + "head=1\r\n[S]\r\nk=v\r\nj=x\r\n",
              ReadWhole(file));
  }
}

// A writer skips reading back its own text only for documents that are
// sure to come back as they stand: each of these comes back otherwise.
TEST(PosixSettingsTest, OnlyDocumentsThatReadBackAsThemselvesSaySo) {
  using settings::Encoding;
  const auto document = [](Encoding encoding, std::u16string section,
                           std::u16string key, std::u16string value) {
    settings::Document made;
    made.encoding = encoding;
    made.sections.push_back(settings::Section{});
    made.sections.push_back(
        settings::Section{section, {settings::Key{key, value, true}}});
    return made;
  };
  const auto readBack = [](const settings::Document& made) {
    const std::vector<uint8_t> bytes = settings::Serialize(made);
    return settings::Parse(bytes.data(), bytes.size());
  };
  const settings::Document plain =
      document(Encoding::kUtf8, u"ProxySet", u"IP", u"a=b [c] \u6570");
  ASSERT_TRUE(settings::ReadsBackAsItself(plain));
  const settings::Document back = readBack(plain);
  ASSERT_EQ(2u, back.sections.size());
  EXPECT_EQ(u"a=b [c] \u6570", back.sections[1].keys.at(0).value);

  const settings::Document odd[] = {
      document(Encoding::kAnsi, u"ProxySet\x1a", u"IP", u"1"),
      document(Encoding::kAnsi, u" S", u"IP", u"1"),
      document(Encoding::kAnsi, u"", u"IP", u"1"),
      document(Encoding::kAnsi, u"S", u"IP ", u"1"),
      document(Encoding::kAnsi, u"S", u"a=b", u"1"),
      document(Encoding::kAnsi, u"S", u"[T]", u"1"),
      document(Encoding::kAnsi, u"S", u"[T", u"1]"),
      document(Encoding::kAnsi, u"S", u"IP", u" 1"),
      document(Encoding::kAnsi, u"S", u"IP", u"1\t"),
      document(Encoding::kAnsi, u"S", u"IP", u"1\r\n[T]"),
      document(Encoding::kAnsi, u"S", u"", u"1\n"),
      document(Encoding::kAnsi, u"S\u6570", u"IP", u"1"),
      document(Encoding::kAnsi, u"S", u"IP", u"\u0080"),
      document(Encoding::kUtf8, u"S", u"IP", u"\xD800"),
  };
  settings::Document nameless = document(Encoding::kAnsi, u"S", u"", u"1");
  EXPECT_TRUE(settings::ReadsBackAsItself(nameless));
  nameless.sections[1].keys.push_back(settings::Key{u"", u"2", true});
  settings::Document valueless = document(Encoding::kAnsi, u"S", u"a", u"1");
  valueless.sections[1].keys.push_back(settings::Key{u"", u"", false});
  for (const settings::Document& made : odd) {
    SCOPED_TRACE(::testing::PrintToString(made.sections[1].name) + " " +
                 ::testing::PrintToString(made.sections[1].keys[0].name));
    EXPECT_FALSE(settings::ReadsBackAsItself(made));
  }
  EXPECT_FALSE(settings::ReadsBackAsItself(nameless));
  EXPECT_FALSE(settings::ReadsBackAsItself(valueless));
  // A key set into a document that reads back is looked at alone: a value
  // on its own line reads back as the reader finds it, a line break or an
  // odd name takes reading the whole text again.
  struct SetCase {
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;
    bool staysOnItsLine;
    const char16_t* readBack;
  };
  const SetCase sets[] = {
      {u"ProxySet", u"Port", u"80", true, u"80"},
      {u"ProxySet", u"Port", u"80 \t", true, u"80"},
      {u"ProxySet", u"User", u"\u6570\xD800x", true, u"\u6570\xFFFDx"},
      {u"ProxySet", u"Port", u"8\n[T]", false, nullptr},
      {u"S ", u"k", u"v", false, nullptr},
      {u"ProxySet", u"[k", u"v]", false, nullptr},
  };
  for (const SetCase& set : sets) {
    SCOPED_TRACE(::testing::PrintToString(std::u16string(set.value)));
    settings::Document edited = plain;
    ASSERT_TRUE(settings::Set(&edited, set.section, set.key, set.value));
    settings::KeyPlace place;
    ASSERT_EQ(set.staysOnItsLine,
              settings::FindPlace(edited, set.section, set.key, &place) &&
                  settings::StaysOnItsLine(edited, place));
    if (!set.staysOnItsLine) continue;
    const settings::Key& key =
        readBack(edited).sections[place.section].keys[place.key];
    EXPECT_EQ(set.readBack, key.value);
    EXPECT_EQ(set.readBack,
              settings::ValueAsReadBack(
                  edited.sections[place.section].keys[place.key].value,
                  edited.encoding));
  }
}

TEST(PosixTextTest, Utf8RoundTrip) {
  const std::u16string text = u"a\u00e9\u6570\U0001F600z";
  std::string utf8;
  ASSERT_TRUE(posix::Utf16ToUtf8(text.c_str(), &utf8));
  EXPECT_EQ(utf8, "a\xc3\xa9\xe6\x95\xb0\xf0\x9f\x98\x80z");
  std::u16string back;
  ASSERT_TRUE(posix::Utf8ToUtf16(utf8.data(), utf8.size(), &back));
  EXPECT_EQ(back, text);
  // In order: a lead byte without its continuation, an overlong zero, an encoded surrogate, a byte
  // that UTF-8 never uses, and a three-byte sequence cut short. None holds a zero byte, so strlen
  // gives the true length.
  for (const char* bad :
       {"\xc3", "\xc0\x80", "\xed\xa0\x80", "\xff", "\xe6\x95"}) {
    EXPECT_FALSE(posix::Utf8ToUtf16(bad, std::strlen(bad), &back)) << bad;
  }
}

}  // namespace
}  // namespace lobbystore::platform

#endif  // !defined(_WIN32)
