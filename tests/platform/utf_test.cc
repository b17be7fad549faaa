// The one UTF-8 / UTF-16 codec: the strict decoder refuses exactly what the
// lenient one mends, and the lenient one mends it as the Windows conversion
// does (one U+FFFD where a sequence went wrong, the rest of a cut-off one
// swallowed).
#include "platform/utf.h"

#include <gtest/gtest.h>

#include <string>

namespace lobbystore::platform {
namespace {

struct DecodeCase {
  const char* bytes;
  std::u16string lenient;  // also the strict result when valid
  bool valid;
};

TEST(UtfTest, StrictRefusesWhatLenientMends) {
  const DecodeCase cases[] = {
      {"a\xc3\xa9\xe6\x95\xb0\xf0\x9f\x98\x80z", u"a\u00e9\u6570\U0001F600z",
       true},
      {"\xef\xbf\xbf\xf4\x8f\xbf\xbf", u"\uFFFF\U0010FFFF", true},
      {"\xc0\xae\xc0\xae/", u"\uFFFD\uFFFD\uFFFD\uFFFD/", false},  // overlong
      {"\xe0\x80\xaf", u"\uFFFD\uFFFD", false},                    // overlong
      {"\xed\xa0\x80x", u"\uFFFD\uFFFDx", false},          // a surrogate
      {"\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD", false},  // past 10FFFF
      {"\xf8\x88\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
      {"a\x80z", u"a\uFFFDz", false},    // a stray continuation
      {"\xe6\x95z", u"\uFFFDz", false},  // a missing one
      {"a\xe6\x95", u"a\uFFFD", false},  // cut off by the end
      {"\xf0\x9f\x98", u"\uFFFD", false},
  };
  for (const DecodeCase& c : cases) {
    std::u16string strict;
    EXPECT_EQ(c.valid, utf::DecodeUtf8Strict(c.bytes, &strict)) << c.bytes;
    if (c.valid) {
      EXPECT_EQ(c.lenient, strict) << c.bytes;
    }
    EXPECT_EQ(c.lenient, utf::DecodeUtf8Lenient(c.bytes)) << c.bytes;
  }
}

TEST(UtfTest, LoneSurrogatesAreRefusedReplacedOrKeptByName) {
  const std::u16string whole = u"a\u00e9\u6570\U0001F600";
  const std::string wholeUtf8 = "a\xc3\xa9\xe6\x95\xb0\xf0\x9f\x98\x80";
  std::string strict;
  ASSERT_TRUE(utf::EncodeUtf8Strict(whole.c_str(), &strict));
  EXPECT_EQ(wholeUtf8, strict);
  std::string lenient;
  utf::AppendUtf8Lenient(whole, &lenient);
  EXPECT_EQ(wholeUtf8, lenient);
  EXPECT_EQ(wholeUtf8, utf::EncodeUtf8Lossless(whole));

  const std::u16string lone = u"x\xD800y\xDC00";
  EXPECT_FALSE(utf::EncodeUtf8Strict(lone.c_str(), &strict));
  lenient.clear();
  utf::AppendUtf8Lenient(lone, &lenient);
  EXPECT_EQ("x\xef\xbf\xbdy\xef\xbf\xbd", lenient);
  EXPECT_EQ(lenient.size(), utf::Utf8LenientSize(lone));
  EXPECT_EQ("x\xed\xa0\x80y\xed\xb0\x80", utf::EncodeUtf8Lossless(lone));
}

}  // namespace
}  // namespace lobbystore::platform
