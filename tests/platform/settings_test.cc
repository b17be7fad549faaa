// Settings files: the platform's private-profile functions on Windows and
// the POSIX engine must answer and write alike. Every expectation below was
// taken from the Windows build (run under Wine) and holds on both targets.
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/testing/test_seam.h"
#include "platform_test_util.h"
#include "support/fault_injection.h"
#include "support/test_env.h"

namespace lobbystore::platform {
namespace {

using testing::ReadWhole;
using testing::TempFolder;
using testing::WriteWhole;

// Writes each unit low byte first, so U+4E2D becomes 2D 4E. Surrogates go through as they are,
// which lets a test store broken pairs as well.
std::string Utf16(std::u16string_view text, bool mark = true) {
  std::string out = mark ? "\xFF\xFE" : "";
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

// Comparing in hex makes line ends, zeros and high bytes readable in a failure message. The loop
// takes unsigned char because a negative char would index in front of kDigits.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

class SettingsTest : public ::testing::Test {
 protected:
  std::u16string Path(const std::u16string& name) { return folder_.Path(name); }
  void Put(const std::u16string& name, const std::string& bytes) {
    // An ASSERT leaves only the function it stands in, so a failed Put is reported but the test
    // that called it runs on.
    ASSERT_TRUE(WriteWhole(Path(name), bytes));
  }
  // Inside the fixture this name hides the platform's File class, which is why a test below spells
  // out platform::File.
  std::string File(const std::u16string& name) { return ReadWhole(Path(name)); }
  // The text and the count the read gives.
  std::pair<std::u16string, uint32_t> Text(const std::u16string& name,
                                           const char16_t* section,
                                           const char16_t* key,
                                           uint32_t capacity = 64,
                                           const char16_t* fallback = u"") {
    // The buffer is filled with '#' and has one unit more than the reader is told of, so a missing
    // terminator shows up as stray '#' in the text.
    std::u16string out(capacity + 1, u'#');
    const uint32_t n = ReadSettingsText(Path(name).c_str(), section, key,
                                        fallback, out.data(), capacity);
    // The text is cut at its first zero and not at n, so the text and the count can be checked
    // against each other.
    out.resize(std::char_traits<char16_t>::length(out.c_str()));
    return {out, n};
  }
  // The capacity of 64 includes the terminator, so values longer than 63 characters need Text with
  // a larger one.
  std::u16string Value(const std::u16string& name, const char16_t* section,
                       const char16_t* key, const char16_t* fallback = u"") {
    return Text(name, section, key, 64, fallback).first;
  }
  bool Write(const std::u16string& name, const char16_t* section,
             const char16_t* key, const char16_t* value) {
    return WriteSettingsText(Path(name).c_str(), section, key, value);
  }

 private:
  TempFolder folder_;
};

TEST_F(SettingsTest, IntegersParseAsWindowsParsesThem) {
  // The literal is split after \x02 because a hex escape takes in every hex digit that follows,
  // and the 5 would become part of it.
  Put(u"n.ini",
      "[N]\r\na=0x10\r\nb=0X10\r\nc= 12abc\r\nd=-5\r\ne=+7\r\nf=abc\r\ng=\r\n"
      "h=\"5\"\r\ni=4294967295\r\nj=99999999999\r\nk=-  5\r\nl=0b101\r\n"
      "m=0o17\r\nn='7'\r\no=\"\r\np=1234567890123456789012345678901234\r\n"
      "q=\t 9\r\nr=\" -5\"\r\ns=-0x10\r\nt=0x\r\nu=00012\r\nv=1e3\r\n"
      "w=\x01\x02"
      "5\r\nx=-\r\ny=+-3\r\nz=2147483648\r\nza=-2147483649\r\n"
      "zb=0xFFFFFFFFF\r\nzc=0b\r\nzd=0b2\r\n");
  // Each key is read with default 0 and with default 1. Equal columns mean the number came from
  // the file, different ones that the default was used: "g=" gives the default, while "f=abc" is 0
  // either way. Values wrap at 32 bits, so 99999999999 less 23 times 4294967296 is 1215752191. The
  // prefixes 0x, 0b and 0o count in lower case; 0X10 stops after its 0.
  const struct {
    const char16_t* key;
    uint32_t withZero;
    uint32_t withOne;
  } cases[] = {
      {u"a", 16, 16},
      {u"b", 0, 0},
      {u"c", 12, 12},
      {u"d", 0xFFFFFFFBu, 0xFFFFFFFBu},
      {u"e", 7, 7},
      {u"f", 0, 0},
      {u"g", 0, 1},  // empty: the default
      {u"h", 5, 5},
      {u"i", 0xFFFFFFFFu, 0xFFFFFFFFu},
      {u"j", 1215752191, 1215752191},
      {u"k", 0, 0},
      {u"l", 5, 5},
      {u"m", 15, 15},
      {u"n", 7, 7},
      {u"o", 0, 0},
      {u"p", 1849262357, 1849262357},  // the first 29 characters, wrapped
      {u"q", 9, 9},
      {u"r", 0xFFFFFFFBu, 0xFFFFFFFBu},
      {u"s", 0xFFFFFFF0u, 0xFFFFFFF0u},
      {u"t", 0, 0},
      {u"u", 12, 12},
      {u"v", 1, 1},
      {u"w", 5, 5},
      {u"x", 0, 0},
      {u"y", 0, 0},
      {u"z", 0x80000000u, 0x80000000u},
      {u"za", 0x7FFFFFFFu, 0x7FFFFFFFu},
      {u"zb", 0xFFFFFFFFu, 0xFFFFFFFFu},
      {u"zc", 0, 0},
      {u"zd", 0, 0},
      {u"missing", 0, 1},
  };
  const std::u16string path = Path(u"n.ini");
  for (const auto& c : cases) {
    SCOPED_TRACE(
        std::string(c.key, c.key + std::char_traits<char16_t>::length(c.key)));
    EXPECT_EQ(c.withZero, ReadSettingsInt(path.c_str(), u"N", c.key, 0));
    // The section is asked for as "n" though the file has [N]: names match whatever their case.
    EXPECT_EQ(c.withOne, ReadSettingsInt(path.c_str(), u"n", c.key, 1));
  }
  EXPECT_EQ(77u, ReadSettingsInt(Path(u"none.ini").c_str(), u"N", u"a", 77));
}

TEST_F(SettingsTest, TextsLoseOnePairOfQuotesAndFitTheirCapacity) {
  Put(u"q.ini",
      "[Q]\r\na=\"abc\"\r\nb='abc'\r\nc=\"abc'\r\nd=abcdef\r\ne=\"\"\r\n");
  // The capacity counts the terminator, so 4 holds the plain "abc". The quoted value still gives
  // "ab" at 4 and is whole only from 5 on.
  const struct {
    uint32_t capacity;
    const char16_t* quoted;
    const char16_t* plain;
  } cases[] = {{1, u"", u""},      {2, u"a", u"a"},      {3, u"ab", u"ab"},
               {4, u"ab", u"abc"}, {5, u"abc", u"abcd"}, {6, u"abc", u"abcde"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capacity);
    const auto quoted = Text(u"q.ini", u"Q", u"a", c.capacity);
    EXPECT_EQ(c.quoted, quoted.first);
    // The count is the length of the text given, without its terminator, also when the text was
    // cut.
    EXPECT_EQ(quoted.first.size(), quoted.second);
    EXPECT_EQ(c.plain, Text(u"q.ini", u"Q", u"d", c.capacity).first);
  }
  EXPECT_EQ(u"abc", Value(u"q.ini", u"Q", u"b"));
  // Quotes that do not match stay part of the value.
  EXPECT_EQ(u"\"abc'", Value(u"q.ini", u"Q", u"c"));
  EXPECT_EQ(std::make_pair(std::u16string(), 0u), Text(u"q.ini", u"Q", u"e"));
  // Defaults lose their trailing spaces and their quotes too.
  EXPECT_EQ(u"ab", Text(u"q.ini", u"Q", u"none", 3, u"abcdef").first);
  // Only the blanks at the end of a default go, the leading ones stay; a default that is a single
  // blank is kept as it is.
  EXPECT_EQ(u"  ab", Value(u"q.ini", u"Q", u"none", u"  ab  "));
  EXPECT_EQ(u" ", Value(u"q.ini", u"Q", u"none", u" "));
  EXPECT_EQ(u"ab", Value(u"q.ini", u"Q", u"none", u"\"ab\""));
  // No room at all: nothing is written.
  char16_t untouched = u'#';
  // With a capacity of 0 not even a terminator may be stored, hence the check on the one
  // character.
  EXPECT_EQ(0u, ReadSettingsText(Path(u"q.ini").c_str(), u"Q", u"d", u"",
                                 &untouched, 0));
  EXPECT_EQ(u'#', untouched);
}

TEST_F(SettingsTest, OddLinesAreReadAndWrittenBackTidied) {
  // The lines end in CR LF, in LF alone and in CR alone, and the last one has no end at all; each
  // of them must be read as a line.
  Put(u"a.ini",
      "; head comment\r\n\r\n  [ Sec ]  trailing\r\n  key1 =  value one  \r\n"
      "noequals\r\n\r\n\r\n=empty\r\n=empty2\r\n[Other]\nx=1\ry=2\n[Sec]\nz=3");
  // Blanks around the requested section name do not count, just as those inside the brackets do
  // not.
  EXPECT_EQ(u"value one", Value(u"a.ini", u" Sec ", u"key1"));
  EXPECT_EQ(u"value one", Value(u"a.ini", u"sec", u"KEY1"));
  EXPECT_EQ(u"", Value(u"a.ini", u"Sec", u"z"));  // only the first [Sec]
  EXPECT_EQ(u"2", Value(u"a.ini", u"Other", u"y"));
  // A line without '=' gives no value even when asked for by its name, so the default is returned.
  EXPECT_EQ(u"dflt", Value(u"a.ini", u"Sec", u"noequals", u"dflt  "));

  // A write that changes nothing leaves the file as it was.
  const std::string before = File(u"a.ini");
  // The value is already 1, so the file is not even tidied: its odd blanks and line ends stay.
  EXPECT_TRUE(Write(u"a.ini", u"Other", u"x", u"1"));
  EXPECT_EQ(Hex(before), Hex(File(u"a.ini")));

  // A real change writes the whole file anew. Blank lines, the text after a bracket and the second
  // nameless key go, every line ends in CR LF, and the new key closes its section. In this 8-bit
  // file U+4E2D has no byte and is stored as '?', so it cannot be read back.
  EXPECT_TRUE(Write(u"a.ini", u"Other", u"new", u"  \u00e9t\u20ac\u4e2d"));
  EXPECT_EQ(Hex("; head comment\r\n[Sec]\r\nkey1=value one\r\nnoequals\r\n"
                "=empty\r\n[Other]\r\nx=1\r\ny=2\r\nnew=\xE9t\x80?\r\n"
                "[Sec]\r\nz=3\r\n"),
            Hex(File(u"a.ini")));
  EXPECT_EQ(u"\u00e9t\u20ac?", Value(u"a.ini", u"Other", u"new"));
}

TEST_F(SettingsTest, SectionLinesEndAtTheirLastBracket) {
  Put(u"s.ini",
      "[ a b ]\r\nk=1\r\n[Se]c]\r\nk=2\r\n[abc\r\nk=3\r\n[\t x \t] junk\r\n"
      "k=4\r\n[]\r\nk=5\r\n");
  // Inner blanks belong to the name, outer ones do not.
  EXPECT_EQ(u"1", Value(u"s.ini", u"a b", u"k"));
  // The name runs to the last ']' of the line, so [Se]c] is the section "Se]c" and there is no
  // section "Se".
  EXPECT_EQ(u"2", Value(u"s.ini", u"Se]c", u"k"));
  EXPECT_EQ(u"none", Value(u"s.ini", u"Se", u"k", u"none"));
  EXPECT_EQ(u"4", Value(u"s.ini", u"x", u"k"));
  // An empty pair of brackets does not lead to the keys ahead of the first section, which is what
  // an empty name asks for.
  EXPECT_EQ(u"none", Value(u"s.ini", u"", u"k", u"none"));
  EXPECT_TRUE(Write(u"s.ini", u"a b", u"k", u"9"));
  // "[abc" has no closing bracket and stays an ordinary line, with k=3 a second k of the section
  // above it. The "[]" line is not written back, so k=5 now follows k=4 under [x].
  EXPECT_EQ(Hex("[a b]\r\nk=9\r\n[Se]c]\r\nk=2\r\n[abc\r\nk=3\r\n[x]\r\nk=4\r\n"
                "k=5\r\n"),
            Hex(File(u"s.ini")));

  Put(u"b.ini", "[\r\nk=1\r\n]\r\n[S]\r\n[\r\n");
  // A lone "[" starts no section, so k=1 still stands ahead of the first one and is found under
  // the empty name.
  EXPECT_EQ(u"1", Value(u"b.ini", u"", u"k"));
  EXPECT_TRUE(Write(u"b.ini", u"S", u"n", u"1"));
  // The "[" after [S] counts as a line of that section, and the new key goes behind it.
  EXPECT_EQ(Hex("[\r\nk=1\r\n]\r\n[S]\r\n[\r\nn=1\r\n"), Hex(File(u"b.ini")));
}

TEST_F(SettingsTest, NewKeysAndSectionsGoWhereWindowsPutsThem) {
  Put(u"d.ini", "[A]\r\nx=1\r\nx=2\r\n[a]\r\ny=2\r\n");
  // With a repeated key the first one answers, and with a repeated section only the first is
  // searched, so the y of the second [a] is not found.
  EXPECT_EQ(u"1", Value(u"d.ini", u"A", u"x"));
  EXPECT_EQ(u"none", Value(u"d.ini", u"A", u"y", u"none"));
  // The key goes to the end of the first matching section, although the second has a y of its own.
  EXPECT_TRUE(Write(u"d.ini", u"a", u"Y", u"3"));
  EXPECT_TRUE(Write(u"d.ini", u"A", u"X", u"9"));
  // Changing X touches only the first x and keeps the spelling the file had; a new key keeps the
  // caller's, hence Y.
  EXPECT_EQ(Hex("[A]\r\nx=9\r\nx=2\r\nY=3\r\n[a]\r\ny=2\r\n"),
            Hex(File(u"d.ini")));

  // Keys before any section; names with blanks; a value with line breaks is
  // written as it comes (the callers cut such values).
  Put(u"p.ini", "top=1\r\n[S]\r\nk=v");
  EXPECT_EQ(u"1", Value(u"p.ini", u"", u"top"));
  // The section name is matched without its blanks. A new key loses the leading ones but is
  // written with the trailing ones, as "nk  =a".
  EXPECT_TRUE(Write(u"p.ini", u"  S  ", u"  nk  ", u"a\r\nb=c\r\n[T]"));
  EXPECT_EQ(Hex("top=1\r\n[S]\r\nk=v\r\nnk  =a\r\nb=c\r\n[T]\r\n"),
            Hex(File(u"p.ini")));
  // The line break in the value made a line of its own, which is now a key of [S].
  EXPECT_EQ(u"c", Value(u"p.ini", u"S", u"b"));
  EXPECT_EQ(u"a", Value(u"p.ini", u"S", u"nk"));
  // This write starts from what the file now reads as: "nk  " becomes nk, and the [T] that came in
  // with the value is a real section. The new keys therefore go in front of [T].
  EXPECT_TRUE(Write(u"p.ini", u"S", u"eq", u"x=y"));
  EXPECT_TRUE(Write(u"p.ini", u"S", u"emp", u""));
  EXPECT_EQ(
      Hex("top=1\r\n[S]\r\nk=v\r\nnk=a\r\nb=c\r\neq=x=y\r\nemp=\r\n[T]\r\n"),
      Hex(File(u"p.ini")));
  // Only the first '=' parts the key from its value.
  EXPECT_EQ(u"x=y", Value(u"p.ini", u"S", u"eq"));
  // An empty value gives the default when read as a number.
  EXPECT_EQ(1u, ReadSettingsInt(Path(u"p.ini").c_str(), u"S", u"emp", 1));

  // Keys without a name: only the first of a run is kept.
  Put(u"e.ini", "[S]\r\n=x\r\n=y\r\n[T]\r\n=z\r\n");
  EXPECT_EQ(u"x", Value(u"e.ini", u"S", u""));
  // The second nameless key of [S] disappears in the rewrite; the one in [T] belongs to another
  // section and stays.
  EXPECT_TRUE(Write(u"e.ini", u"S", u"q", u"1"));
  EXPECT_EQ(Hex("[S]\r\n=x\r\nq=1\r\n[T]\r\n=z\r\n"), Hex(File(u"e.ini")));

  Put(u"u.ini", Utf16(u""));
  // An empty section name places the key ahead of any section header.
  EXPECT_TRUE(Write(u"u.ini", u"", u"k", u"\tv"));
  EXPECT_TRUE(Write(u"u.ini", u"S", u"k", u"v  "));
  // Leading blanks of a value are dropped, trailing ones are written. The mark alone was enough to
  // make this a UTF-16 file, and both writes keep it so.
  EXPECT_EQ(Hex(Utf16(u"k=v\r\n[S]\r\nk=v  \r\n")), Hex(File(u"u.ini")));
}

TEST_F(SettingsTest, EachEncodingStaysAsItIs) {
  // UTF-16LE with an odd last byte, which reads as a character of its own.
  Put(u"le.ini", Utf16(u"[S]\nk=v") + "Z");
#if defined(_WIN32)
  // The system takes the high half of that character from memory past the
  // file's end, so only its low half is known.
  std::u16string odd = Value(u"le.ini", u"S", u"k");
  ASSERT_EQ(odd.size(), 2u);
  EXPECT_EQ(odd[0], u'v');
  EXPECT_EQ(odd[1] & 0xFF, u'Z');
#else
  EXPECT_EQ(u"vZ", Value(u"le.ini", u"S", u"k"));
  // After a rewrite the odd byte has become a full unit, 5A 00.
  EXPECT_TRUE(Write(u"le.ini", u"S", u"j", u"x"));
  EXPECT_EQ(Hex(Utf16(u"[S]\r\nk=vZ\r\nj=x\r\n")), Hex(File(u"le.ini")));
#endif

  std::string be = "\xFE\xFF";
  // A zero goes in front of every ASCII character, high byte first. It is built with a count
  // because the literal "\0" would give an empty string.
  for (char c : std::string("[S]\nk=v")) be += std::string(1, '\0') + c;
  Put(u"be.ini", be);
  EXPECT_EQ(u"v", Value(u"be.ini", u"S", u"k"));
  EXPECT_TRUE(Write(u"be.ini", u"S", u"j", u"x"));
  std::string beAfter = "\xFE\xFF";
  for (char c : std::string("[S]\r\nk=v\r\nj=x\r\n")) {
    beAfter += std::string(1, '\0') + c;
  }
  EXPECT_EQ(Hex(beAfter), Hex(File(u"be.ini")));

  Put(u"u8.ini", "\xEF\xBB\xBF[S]\r\nk=\xC3\xA9\r\n");
  EXPECT_EQ(u"\u00e9", Value(u"u8.ini", u"S", u"k"));
  EXPECT_TRUE(Write(u"u8.ini", u"S", u"j", u"x"));
  EXPECT_EQ(Hex("\xEF\xBB\xBF[S]\r\nk=\xC3\xA9\r\nj=x\r\n"),
            Hex(File(u"u8.ini")));

  // An empty file, a lone FF and a missing file are 8-bit files.
  Put(u"e.ini", "");
  // One FF is only half of a UTF-16 mark and must not be taken for it.
  Put(u"f.ini", "\xFF");
  for (const char16_t* name : {u"e.ini", u"f.ini", u"new.ini"}) {
    EXPECT_TRUE(Write(name, u"S", u"k", u"v"));
  }
  EXPECT_EQ(Hex("[S]\r\nk=v\r\n"), Hex(File(u"e.ini")));
  // The stray byte is kept as a line of its own in front of the new section.
  EXPECT_EQ(Hex("\xFF\r\n[S]\r\nk=v\r\n"), Hex(File(u"f.ini")));
  EXPECT_EQ(Hex("[S]\r\nk=v\r\n"), Hex(File(u"new.ini")));
}

TEST_F(SettingsTest, EightBitFilesAreCodePage1252) {
  std::string high;
  for (int b = 0x80; b < 0x100; ++b) high.push_back(static_cast<char>(b));
  Put(u"c.ini", "[S]\r\nk=" + high + "\r\n");
  // These are the characters of bytes 0x80 to 0x9F. The five that the code page leaves unassigned,
  // 81, 8D, 8F, 90 and 9D, read as the control character of the same number; from 0xA0 on byte and
  // character are equal.
  const std::u16string expected =
      u"\u20ac\u0081\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160"
      u"\u2039\u0152\u008d\u017d\u008f\u0090\u2018\u2019\u201c\u201d\u2022"
      u"\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\u009d\u017e\u0178";
  std::u16string latin;
  for (char16_t c = 0xA0; c <= 0xFF; ++c) latin.push_back(c);
  // The value has 128 characters, more than the 64 units that Value offers.
  const auto read = Text(u"c.ini", u"S", u"k", 200);
  EXPECT_EQ(expected + latin, read.first);
  EXPECT_TRUE(Write(u"c.ini", u"S", u"j", u"1"));
  // Every high byte survives being read and written again, the five unassigned ones too.
  EXPECT_EQ(Hex("[S]\r\nk=" + high + "\r\nj=1\r\n"), Hex(File(u"c.ini")));
}

TEST_F(SettingsTest, BadUtf8ReadsAsReplacementCharacters) {
  // The count of replacement characters is part of what is checked. A sequence broken off after a
  // valid start gives one, so E2 82 before '(' is a single U+FFFD, while F4 90 80 80 gives three
  // and F5 80 80 80 four. At the end of the file a cut sequence takes the rest with it: E2 41
  // gives one U+FFFD and no A. Literals are split where the next letter would be read as a hex
  // digit.
  const struct {
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"\xC3(b\xE2\x82(c\xF0\x9F\x98(d\x80\xBF"
       "e\xED\xA0\x80"
       "f\xC0\xAF",
       u"\ufffd(b\ufffd(c\ufffd(d\ufffd\ufffde\ufffd\ufffdf\ufffd\ufffd"},
      {"\xE0\x80"
       "A",
       u"\ufffdA"},
      {"\xF4\x90\x80\x80"
       "B",
       u"\ufffd\ufffd\ufffdB"},
      {"\xF0\x80\x80\x80"
       "B",
       u"\ufffd\ufffd\ufffdB"},
      {"\xED\x9F\xBF"
       "B",
       u"\ud7ffB"},
      {"\xF0\x9F\x98\x80"
       "B",
       u"\U0001F600B"},
      {"\xF5\x80\x80\x80"
       "B",
       u"\ufffd\ufffd\ufffd\ufffdB"},
      {"\xFF"
       "B",
       u"\ufffdB"},
      {"\xC2\x80"
       "B",
       u"\u0080B"},
      {"\xE0\xA0\x80"
       "B",
       u"\u0800B"},
      {"\xEE\x80"
       "B",
       u"\ufffdB"},
      {"\xE2\x82", u"\ufffd"},  // cut off by the end of the file
      {"\xE2\x41", u"\ufffd"},
      {"\xF0\x9F\x41", u"\ufffd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Hex(c.bytes));
    // The bytes under test are the last of the file, with no line end after them, which the
    // cut-off cases depend on.
    Put(u"u8.ini", "\xEF\xBB\xBF[S]\r\nk=a" + c.bytes);
    EXPECT_EQ(u"a" + c.text, Value(u"u8.ini", u"S", u"k"));
  }
  Put(u"u8.ini", "\xEF\xBB\xBF[S]\r\n");
  // The proper surrogate pair is written as one four-byte sequence, the lone D800 as U+FFFD, EF BF
  // BD.
  EXPECT_TRUE(Write(u"u8.ini", u"S", u"j", u"\U0001F600|\xD800|"));
  EXPECT_EQ(Hex("\xEF\xBB\xBF[S]\r\nj=\xF0\x9F\x98\x80|\xEF\xBF\xBD|\r\n"),
            Hex(File(u"u8.ini")));
}

TEST_F(SettingsTest, OnlyAsciiBlanksAreTrimmed) {
  // 0x0B, 0x0C and 0x1A count as blanks, while 0x01, 0x1C, 0x1F and the wider Unicode spaces such
  // as U+00A0 and U+3000 stay part of the value.
  const struct {
    char16_t c;
    bool trimmed;
  } cases[] = {{0x0B, true},    {0x0C, true},    {0x1A, true},
               {0x1C, false},   {0x1F, false},   {0x85, false},
               {0xA0, false},   {0x1680, false}, {0x2000, false},
               {0x2028, false}, {0x3000, false}, {0xFEFF, false},
               {0x01, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.c));
    const std::u16string padded = std::u16string(1, c.c) + u"x" + c.c;
    // A UTF-16 file stores each of these characters as it is; in an 8-bit file several would have
    // no byte.
    Put(u"w.ini", Utf16(u"[S]\r\nk=" + padded + u"\r\n"));
    EXPECT_EQ(c.trimmed ? u"x" : padded, Value(u"w.ini", u"S", u"k"));
  }
}

TEST_F(SettingsTest, AZeroCharacterEndsANameOrValue) {
  // The length is given because a plain literal would end at its first zero. 16 stops right after
  // the 0x1A, so the last line has no line end.
  Put(u"z.ini", std::string("[S]\r\nk=a\0b\r\nj=c\x1a\r\n", 16));
  EXPECT_EQ(u"a", Value(u"z.ini", u"S", u"k"));
  EXPECT_EQ(u"c", Value(u"z.ini", u"S", u"j"));
  EXPECT_TRUE(Write(u"z.ini", u"S", u"m", u"1"));
  // What stood behind the zero is lost for good in the rewrite, and the trailing 0x1A goes as a
  // blank.
  EXPECT_EQ(Hex("[S]\r\nk=a\r\nj=c\r\nm=1\r\n"), Hex(File(u"z.ini")));

  // 18 units end after the last CR, which is a line end by itself. The zero in "j", zero, "q" ends
  // only the name; the value after '=' is still read.
  Put(u"w.ini", Utf16(std::u16string(u"[S]\r\nk=a\0b\r\nj\0q=c\r\n", 18)));
  EXPECT_EQ(u"a", Value(u"w.ini", u"S", u"k"));
  EXPECT_EQ(u"c", Value(u"w.ini", u"S", u"j"));
  EXPECT_TRUE(Write(u"w.ini", u"S", u"n", u"1"));
  EXPECT_EQ(Hex(Utf16(u"[S]\r\nk=a\r\nj=c\r\nn=1\r\n")), Hex(File(u"w.ini")));

  // In a section line too the name stops at the zero, and the rewrite closes the bracket directly
  // behind it.
  Put(u"s.ini", std::string("[A\0B]\r\nk=1\r\n", 12));
  EXPECT_EQ(u"1", Value(u"s.ini", u"A", u"k"));
  EXPECT_TRUE(Write(u"s.ini", u"A", u"n", u"1"));
  EXPECT_EQ(Hex("[A]\r\nk=1\r\nn=1\r\n"), Hex(File(u"s.ini")));
}

TEST_F(SettingsTest, FilesThatCannotBeReachedGiveTheDefault) {
  EXPECT_EQ(u"def", Value(u"nofolder\\x.ini", u"S", u"k", u"def"));
  EXPECT_FALSE(Write(u"nofolder\\x.ini", u"S", u"k", u"v"));

  Put(u"h.ini", "[S]\r\nk=v\r\n");
  {
    platform::File holder =
        platform::File::Open(Path(u"h.ini").c_str(), Access::kReadWrite,
                             Share::kNone, Disposition::kOpenExisting);
    ASSERT_TRUE(holder.IsOpen());
#if defined(_WIN32)
    // The system's read gives the default; the snapshot tells it from a
    // missing file.
    EXPECT_EQ(u"def", Value(u"h.ini", u"S", u"k", u"def"));
    EXPECT_TRUE(platform::SettingsSnapshot(Path(u"h.ini").c_str()).Failed());
#else
    // Writes replace the file whole, so readers take no share lock: a
    // writer holding the file neither refuses them nor is refused.
    EXPECT_EQ(u"v", Value(u"h.ini", u"S", u"k", u"def"));
    EXPECT_FALSE(platform::SettingsSnapshot(Path(u"h.ini").c_str()).Failed());
#endif
    EXPECT_FALSE(Write(u"h.ini", u"S", u"k", u"w"));
    EXPECT_EQ(ErrorSharingViolation(), LastError());
  }
  EXPECT_EQ(Hex("[S]\r\nk=v\r\n"), Hex(File(u"h.ini")));
  EXPECT_EQ(u"v", Value(u"h.ini", u"S", u"k"));
}

// A file that exists but cannot be opened or read whole is no missing one:
// the reads give their defaults all the same, and Failed() says why.
TEST_F(SettingsTest, ASnapshotTellsAnUnreadableFileFromAMissingOne) {
  Put(u"s.ini", "[S]\r\nk=v\r\n");
  ASSERT_TRUE(CreateFolder(Path(u"dir.ini").c_str()));
  const struct {
    const char16_t* name;
    bool failReads;
    bool failed;
  } cases[] = {
    {u"s.ini", false, false},
    {u"missing.ini", false, false},
    {u"nofolder\\x.ini", false, false},
    {u"dir.ini", false, true},
#if !defined(_WIN32)  // the system's own reads pass by the seam
    {u"s.ini", true, true},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(test::ToUtf8(c.name));
    if (c.failReads) test::FailReads(1, test::kUntilRestored);
    const SettingsSnapshot snapshot(Path(c.name).c_str());
    char16_t out[8] = {};
    snapshot.ReadText(u"S", u"k", u"def", out, 8);
    seam::Restore();
    EXPECT_EQ(c.failed, snapshot.Failed());
    if (c.failed) {
      EXPECT_EQ(u"def", std::u16string(out));
    }
  }
}

#if !defined(_WIN32)
// Another writer's whole change comes between a call's first step and the
// next: while a reader reads (which holds no lock that would refuse it),
// and while a writer takes its lock on a file that is then replaced, which
// it must notice and read again, so that neither change is lost.
TEST_F(SettingsTest, AnotherWriteInTheMiddleOfACallIsNeitherRefusedNorLost) {
  const struct {
    const char* call;  // the step the other write comes before
    bool reading;      // a snapshot, or a write of k2
  } cases[] = {{"read", true}, {"flock", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    Put(u"s.ini", "[S]\r\nk=old\r\n");
    bool otherWrote = false;
    seam::Fault meanwhile;
    meanwhile.calls = seam::Named(c.call);
    meanwhile.action = seam::Action::kRunFirst;
    meanwhile.run = [&] {
      otherWrote =
          WriteSettingsText(Path(u"s.ini").c_str(), u"S", u"k", u"new");
    };
    seam::Arm(meanwhile);
    if (c.reading) {
      const SettingsSnapshot snapshot(Path(u"s.ini").c_str());
      seam::Restore();
      EXPECT_FALSE(snapshot.Failed());
      char16_t out[8] = {};
      snapshot.ReadText(u"S", u"k", u"", out, 8);
      EXPECT_EQ(u"old", std::u16string(out));  // the file it opened, whole
      EXPECT_EQ("[S]\r\nk=new\r\n", File(u"s.ini"));
    } else {
      EXPECT_TRUE(Write(u"s.ini", u"S", u"k2", u"mine"));
      seam::Restore();
      EXPECT_EQ("[S]\r\nk=new\r\nk2=mine\r\n", File(u"s.ini"));
    }
    EXPECT_TRUE(otherWrote);
  }
}
#endif

// A batch leaves the bytes that its keys, written one call each in the same
// order, leave. The keys include those that a rewrite changes under the
// next one: new names with trailing blanks, values that break into lines
// and sections, a key line that reads back as a section, and files whose
// names lose their blanks once written back.
TEST_F(SettingsTest, ABatchWritesWhatItsSingleWritesWrite) {
  const struct {
    const char* name;
    bool exists;
    std::string bytes;
  } files[] = {
      {"absent", false, ""},
      {"empty", true, ""},
      {"8-bit", true,
       "[ProxySet]\r\nIfUseProxy=0\r\n[Public]\r\nLastLumoUin=1"},
      {"8-bit high", true, "[S]\r\nk=\xE9\x80\r\n"},
      {"utf-16 mark only", true, "\xFF\xFE"},
      {"utf-16", true,
       Utf16(u"[ProxySet]\r\nProxyIP=x\r\n[S]\r\nk=\u4e2d\r\n")},
      {"utf-8", true, "\xEF\xBB\xBF[S]\r\nk=\xC3\xA9\r\n"},
      {"repeated", true,
       "[ProxySet]\r\nIfUseProxy=0\r\n[ProxySet]\r\nProxyIP=1\r\n[proxyset]"
       "\r\nProxyPort=2\r\n[S]\r\n[S]\r\nk=0\r\n"},
      {"renamed by a rewrite", true,
       std::string("[ProxySet\x1a\0x]\r\nProxyPort=1\r\n[S \0]\r\nk\t\0=1\r\n"
                   "[S]\r\nk=2\r\n",
                   52)},
      {"odd lines", true,
       "[]\r\n=a\r\n=b\r\n[T]\r\n=c\r\nnoequals\r\n  k = v  \r\n[U\r\n"},
  };
  // The order matters, since some edits use what an earlier one left. The value written to T's key
  // a brings in a section [U] with b=y, which the next edit sets to z. The key "[a" with value
  // "b]" makes the line "[a=b]", which reads back as the section "a=b" that the edit after it
  // names.
  const struct {
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;
  } edits[] = {
      {u"ProxySet", u"IfUseProxy", u"1"},
      {u"ProxySet", u"ProxyIP", u"10.0.0.1"},
      {u"S  ", u"k  ", u"v"},
      {u"S", u"k", u"w"},
      {u"T", u"a", u"x\r\n[U]\r\nb=y"},
      {u"U", u"b", u"z"},
      {u"T", u"[a", u"b]"},
      {u"a=b", u"k", u"1"},
      {u"ProxySet", u"IfUseProxy", u"1"},
      {u"", u"top", u"1"},
      {u"ProxySet", u"ProxyPort", u"  8080"},
      {u"S", u"k", u"\u20ac\u4e2d"},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    // The row that does not exist starts without either file, so both ways must also create it
    // alike.
    if (file.exists) {
      Put(u"single.ini", file.bytes);
      Put(u"batch.ini", file.bytes);
    }
    SettingsBatch batch(Path(u"batch.ini").c_str());
    for (const auto& edit : edits) {
      // Each edit goes to both sides in the same order, but single.ini is read and written anew
      // every time; the two are compared only after Commit.
      EXPECT_TRUE(Write(u"single.ini", edit.section, edit.key, edit.value));
      batch.Set(edit.section, edit.key, edit.value);
    }
    EXPECT_TRUE(batch.Commit());
    EXPECT_EQ(Hex(File(u"single.ini")), Hex(File(u"batch.ini")));
    // Keys that are already so write nothing, and a batch of them neither.
    const std::string written = File(u"batch.ini");
    SettingsBatch again(Path(u"batch.ini").c_str());
    // Both keys lie in sections that came into being through an earlier value or key line, and
    // both already hold these values.
    again.Set(u"U", u"b", u"z");
    again.Set(u"a=b", u"k", u"1");
    EXPECT_TRUE(again.Commit());
    EXPECT_EQ(Hex(written), Hex(File(u"batch.ini")));
    // Removing both files lets a row that expects none stand at any place in the table.
    ASSERT_TRUE(DeleteFile(Path(u"single.ini").c_str()));
    ASSERT_TRUE(DeleteFile(Path(u"batch.ini").c_str()));
  }
}

}  // namespace
}  // namespace lobbystore::platform
