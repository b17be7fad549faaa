// Folder search: a full path finds the entry itself, a pattern the entries
// of its folder that match, "." and ".." included.
#include "platform/folder_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "platform/platform.h"
#include "platform_test_util.h"

namespace lobbystore::platform {
namespace {

using testing::TempFolder;
using testing::WriteWhole;

// The tree is built anew for each test, so an entry that one test adds is not seen by the others.
// The names mix upper and lower case, and one has no extension, so that the matching rules can be
// told apart.
class FolderSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder_.root() / "Top" / "Sub");
    const std::u16string top = folder_.Path(u"Top") + testing::kSeparator;
    ASSERT_TRUE(WriteWhole(top + u"a.txt", "a"));
    ASSERT_TRUE(WriteWhole(top + u"abc", "b"));
    ASSERT_TRUE(WriteWhole(top + u"Readme.TXT", "c"));
    // This comes after the write, because a read-only file refuses writers.
    ASSERT_TRUE(SetReadOnly((top + u"abc").c_str(), true));
  }

  // First already delivers an entry, so it is stored before Next is called. The set makes
  // comparisons independent of the order on disk. No match gives an empty set, and a finished
  // search must stay finished.
  std::set<std::u16string> Names(const std::u16string& pattern) {
    std::set<std::u16string> names;
    FolderSearch search;
    FoundEntry entry;
    if (!search.First(pattern.c_str(), &entry)) return names;
    do {
      names.insert(entry.name);
    } while (search.Next(&entry));
    EXPECT_FALSE(search.Next(&entry));
    return names;
  }

  TempFolder folder_;
};

TEST_F(FolderSearchTest, AFullPathFindsTheEntryItself) {
  FolderSearch search;
  FoundEntry entry;
  // The backslash and the capitals are used on both platforms, so the POSIX backend has to
  // translate the separator and ignore case.
  ASSERT_TRUE(search.First((folder_.Path(u"Top") + u"\\SUB").c_str(), &entry));
  EXPECT_EQ(u"Sub", std::u16string(entry.name));  // spelled as on disk
  EXPECT_TRUE(entry.isFolder);
  EXPECT_FALSE(entry.isLink);
  EXPECT_FALSE(search.Next(&entry));

  // The same object starts a new search without End in between.
  ASSERT_TRUE(search.First((folder_.Path(u"Top") + u"\\abc").c_str(), &entry));
  EXPECT_FALSE(entry.isFolder);
  EXPECT_TRUE(entry.isReadOnly);
  search.End();
  EXPECT_FALSE(search.Next(&entry));
}

TEST_F(FolderSearchTest, PatternsMatchNamesWithoutRegardToCase) {
  const std::u16string top = folder_.Path(u"Top") + u"\\";
  // As on Windows, "*.*" also matches names without a dot, such as "abc", and "abc.*" matches
  // plain "abc". Sub is empty, so only its two dot entries are found.
  EXPECT_EQ((std::set<std::u16string>{u".", u"..", u"Sub", u"a.txt", u"abc",
                                      u"Readme.TXT"}),
            Names(top + u"*.*"));
  EXPECT_EQ(Names(top + u"*.*"), Names(top + u"*"));
  EXPECT_EQ((std::set<std::u16string>{u"a.txt", u"Readme.TXT"}),
            Names(top + u"*.txt"));
  EXPECT_EQ((std::set<std::u16string>{u"abc"}), Names(top + u"A?C"));
  EXPECT_EQ((std::set<std::u16string>{u"abc"}), Names(top + u"abc.*"));
  EXPECT_EQ((std::set<std::u16string>{u".", u".."}), Names(top + u"Sub\\*"));
}

TEST_F(FolderSearchTest, NothingToFindIsAFailure) {
  FolderSearch search;
  FoundEntry entry;
  EXPECT_FALSE(
      search.First((folder_.Path(u"Top") + u"\\none").c_str(), &entry));
  EXPECT_FALSE(
      search.First((folder_.Path(u"Top") + u"\\*.zip").c_str(), &entry));
  EXPECT_FALSE(
      search.First((folder_.Path(u"None") + u"\\*.*").c_str(), &entry));
  EXPECT_FALSE(search.First(nullptr, &entry));
  // After a failed First there is no search to continue, so Next must fail as well.
  EXPECT_FALSE(search.Next(&entry));
}

#if !defined(_WIN32)
// The link points to a folder but is not reported as one, so a caller that descends only where
// isFolder is set does not follow it out of the tree.
TEST_F(FolderSearchTest, ALinkIsReportedAsItself) {
  std::filesystem::create_directory_symlink(folder_.root() / "Top" / "Sub",
                                            folder_.root() / "Top" / "link");
  FolderSearch search;
  FoundEntry entry;
  ASSERT_TRUE(search.First((folder_.Path(u"Top") + u"\\link").c_str(), &entry));
  EXPECT_TRUE(entry.isLink);
  EXPECT_FALSE(entry.isFolder);
  EXPECT_FALSE(entry.isReadOnly);
}
#endif

}  // namespace
}  // namespace lobbystore::platform
