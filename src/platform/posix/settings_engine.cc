#include "platform/posix/settings_engine.h"

#include <iterator>
#include <string>

#include "platform/ascii.h"
#include "platform/posix/posix_path.h"
#include "platform/wipe.h"

namespace lobbystore::platform::settings {
namespace {

// Code page 1252 at 0x80-0x9F; the rest of the page is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t DecodeCp1252(uint8_t byte) {
  if (byte >= 0x80 && byte < 0xA0) return kCp1252High[byte - 0x80];
  return byte;
}

// The highest character the page spells at 0x80-0x9F (the trade mark sign).
constexpr char16_t kLastCp1252High = 0x2122;

uint8_t EncodeCp1252(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<uint8_t>(c);
  if (c > kLastCp1252High) return '?';
  for (int i = 0; i < 32; ++i) {
    if (kCp1252High[i] == c) return static_cast<uint8_t>(0x80 + i);
  }
  return '?';
}

void PutUnit(std::u16string* out, uint32_t code) {
  if (code <= 0xFFFF) {
    out->push_back(static_cast<char16_t>(code));
  } else {
    code -= 0x10000;
    out->push_back(static_cast<char16_t>(0xD800 | (code >> 10)));
    out->push_back(static_cast<char16_t>(0xDC00 | (code & 0x3FF)));
  }
}

constexpr char16_t kReplacement = 0xFFFD;

// Lead bytes of two-, three- and four-byte UTF-8 sequences; the others
// (continuation bytes, C0, C1 and F5 up) lead nothing.
constexpr uint8_t kFirstTwoByteLead = 0xC2;
constexpr uint8_t kFirstThreeByteLead = 0xE0;
constexpr uint8_t kFirstFourByteLead = 0xF0;
constexpr uint8_t kLastFourByteLead = 0xF4;

// The code point bits of a lead byte, by the continuation bytes after it.
constexpr uint8_t kLeadBits[4] = {0x7F, 0x1F, 0x0F, 0x07};

// Once the first continuation byte is in, the bits so far already show a
// value past U+10FFFF, an overlong form or a surrogate.
constexpr uint32_t kFourByteHeadMin = 0x10;    // U+10000 >> 12
constexpr uint32_t kFourByteHeadEnd = 0x110;   // U+110000 >> 12
constexpr uint32_t kThreeByteHeadMin = 0x20;   // U+0800 >> 6
constexpr uint32_t kSurrogateHeadMin = 0x360;  // U+D800 >> 6
constexpr uint32_t kSurrogateHeadEnd = 0x380;  // U+E000 >> 6

size_t ContinuationCount(uint8_t lead) {
  if (lead < kFirstTwoByteLead) return 0;
  if (lead < kFirstThreeByteLead) return 1;
  if (lead < kFirstFourByteLead) return 2;
  if (lead <= kLastFourByteLead) return 3;
  return 0;
}

bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Whether the bits so far, with `remaining` continuation bytes still to
// come (this one included), can still make a valid code point.
bool CanStillBeValid(uint32_t code, size_t remaining) {
  if (remaining == 3) {
    return code >= kFourByteHeadMin && code < kFourByteHeadEnd;
  }
  if (remaining == 2) {
    return code >= kThreeByteHeadMin &&
           (code < kSurrogateHeadMin || code >= kSurrogateHeadEnd);
  }
  return true;
}

// The sequence whose continuation bytes start at bytes[*i]; *i moves past
// each byte taken, up to the first that does not fit.
bool DecodeSequence(const uint8_t* bytes, size_t* i, uint8_t lead,
                    size_t continuations, uint32_t* code) {
  if (continuations == 0) return false;
  *code = lead & kLeadBits[continuations];
  for (size_t remaining = continuations; remaining > 0; --remaining) {
    if (!IsContinuation(bytes[*i])) return false;
    *code = (*code << 6) | (bytes[*i] & 0x3F);
    ++*i;
    if (!CanStillBeValid(*code, remaining)) return false;
  }
  return true;
}

// UTF-8 as the Windows conversion reads it: a bad sequence becomes one
// U+FFFD for the bytes read up to the point where it went wrong, and a
// sequence cut off by the end of the data swallows the rest.
std::u16string DecodeUtf8(const uint8_t* bytes, size_t size) {
  // Never more units than bytes: sized once, so that no growth leaves part
  // of the text in a block given up.
  std::u16string out;
  out.reserve(size);
  size_t i = 0;
  while (i < size) {
    const uint8_t lead = bytes[i++];
    if (lead < 0x80) {
      out.push_back(lead);
      continue;
    }
    const size_t continuations = ContinuationCount(lead);
    if (i + continuations > size) {
      out.push_back(kReplacement);
      break;
    }
    uint32_t code = 0;
    if (DecodeSequence(bytes, &i, lead, continuations, &code)) {
      PutUnit(&out, code);
    } else {
      out.push_back(kReplacement);
    }
  }
  return out;
}

bool IsSurrogate(char16_t c) { return c >= 0xD800 && c < 0xE000; }

// Whether text[i] and text[i + 1] are a high and a low surrogate.
bool PairStartsAt(const std::u16string& text, size_t i) {
  return text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size() &&
         text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
}

void EncodeUtf8(const std::u16string& text, std::vector<uint8_t>* out) {
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t code = text[i];
    if (PairStartsAt(text, i)) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (IsSurrogate(text[i])) {
      code = kReplacement;  // a lone surrogate
    }
    std::string bytes;
    posix::AppendUtf8(code, &bytes);
    out->insert(out->end(), bytes.begin(), bytes.end());
  }
}

// UTF-16 with the mark already skipped. An odd last byte counts as a
// character of its own, as the Windows reader takes it.
std::u16string DecodeUtf16(const uint8_t* bytes, size_t size, bool bigEndian) {
  std::u16string out((size + 1) / 2, u'\0');
  char16_t* unit = out.data();
  const size_t pairs = size / 2;
  for (size_t i = 0; i < pairs; ++i) {
    const uint8_t first = bytes[2 * i];
    const uint8_t second = bytes[2 * i + 1];
    unit[i] = static_cast<char16_t>(bigEndian ? (first << 8) | second
                                              : first | (second << 8));
  }
  if (size % 2 != 0) unit[pairs] = bytes[size - 1];
  return out;
}

bool SameName(const std::u16string& stored, const char16_t* wanted,
              size_t wantedLength) {
  return ascii::EqualFolded(stored.data(), stored.size(), wanted, wantedLength);
}

// A requested name with the blanks around it left out.
struct Trimmed {
  const char16_t* start;
  size_t length;
};

Trimmed Trim(const char16_t* name) {
  while (IsSpace(*name)) ++name;
  size_t length = 0;
  while (name[length] != 0) ++length;
  while (length > 0 && IsSpace(name[length - 1])) --length;
  return {name, length};
}

const char16_t* SkipSpaces(const char16_t* text) {
  while (IsSpace(*text)) ++text;
  return text;
}

// Names and values end at a zero character, as C strings do.
std::u16string UpToZero(const char16_t* start, size_t length) {
  size_t n = 0;
  while (n < length && start[n] != 0) ++n;
  return std::u16string(start, n);
}

void AppendText(const std::u16string& text, Encoding encoding,
                std::vector<uint8_t>* out) {
  switch (encoding) {
    case Encoding::kAnsi: {
      const size_t at = out->size();
      out->resize(at + text.size());
      uint8_t* byte = out->data() + at;
      for (size_t i = 0; i < text.size(); ++i) byte[i] = EncodeCp1252(text[i]);
      break;
    }
    case Encoding::kUtf8:
      EncodeUtf8(text, out);
      break;
    case Encoding::kUtf16Le:
    case Encoding::kUtf16Be: {
      const bool bigEndian = encoding == Encoding::kUtf16Be;
      const size_t at = out->size();
      out->resize(at + 2 * text.size());
      uint8_t* byte = out->data() + at;
      for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t low = static_cast<uint8_t>(text[i] & 0xFF);
        const uint8_t high = static_cast<uint8_t>(text[i] >> 8);
        byte[2 * i] = bigEndian ? high : low;
        byte[2 * i + 1] = bigEndian ? low : high;
      }
      break;
    }
  }
}

}  // namespace

bool IsSpace(char16_t c) {
  // ^Z, the old end-of-file mark, counts as a blank too.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x1A;
}

namespace {

// The byte-order marks a settings file may begin with.
constexpr uint8_t kUtf8Mark[] = {0xEF, 0xBB, 0xBF};
constexpr uint8_t kUtf16LeMark[] = {0xFF, 0xFE};
constexpr uint8_t kUtf16BeMark[] = {0xFE, 0xFF};

template <size_t N>
bool StartsWith(const uint8_t* bytes, size_t size, const uint8_t (&mark)[N]) {
  if (size < N) return false;
  for (size_t i = 0; i < N; ++i) {
    if (bytes[i] != mark[i]) return false;
  }
  return true;
}

// The text of a file's bytes, and the encoding its first bytes name.
std::u16string DecodeText(const uint8_t* bytes, size_t size,
                          Encoding* encoding) {
  if (StartsWith(bytes, size, kUtf8Mark)) {
    *encoding = Encoding::kUtf8;
    return DecodeUtf8(bytes + 3, size - 3);
  }
  if (StartsWith(bytes, size, kUtf16LeMark)) {
    *encoding = Encoding::kUtf16Le;
    return DecodeUtf16(bytes + 2, size - 2, false);
  }
  if (StartsWith(bytes, size, kUtf16BeMark)) {
    *encoding = Encoding::kUtf16Be;
    return DecodeUtf16(bytes + 2, size - 2, true);
  }
  *encoding = Encoding::kAnsi;
  std::u16string text(size, u'\0');
  char16_t* unit = text.data();
  for (size_t i = 0; i < size; ++i) unit[i] = DecodeCp1252(bytes[i]);
  return text;
}

// One line of text, its blanks and line end left out: [start, stop).
struct Line {
  size_t start;
  size_t stop;
};

// The next line that holds more than blanks; false at the end of the text.
bool NextLine(const std::u16string& text, size_t* next, Line* line) {
  const char16_t* data = text.data();
  const size_t end = text.size();
  while (*next < end) {
    size_t start = *next;
    while (*next < end && data[*next] != u'\n' && data[*next] != u'\r') {
      ++*next;
    }
    while (*next < end && (data[*next] == u'\n' || data[*next] == u'\r')) {
      ++*next;
    }
    size_t stop = *next;
    while (start < stop && IsSpace(data[start])) ++start;
    while (stop > start && IsSpace(data[stop - 1])) --stop;
    if (start < stop) {
      *line = Line{start, stop};
      return true;
    }
  }
  return false;
}

// A "[name]" line, the name ending at the line's last closing bracket; false
// for any other line (one without a closing bracket is an ordinary line).
bool ParseSectionName(const char16_t* data, const Line& line,
                      std::u16string* name) {
  if (data[line.start] != u'[') return false;
  size_t close = line.stop;
  while (close > line.start + 1 && data[close - 1] != u']') --close;
  if (close <= line.start + 1) return false;
  size_t nameStart = line.start + 1;
  size_t nameStop = close - 1;
  while (nameStart < nameStop && IsSpace(data[nameStart])) ++nameStart;
  while (nameStop > nameStart && IsSpace(data[nameStop - 1])) --nameStop;
  *name = UpToZero(data + nameStart, nameStop - nameStart);
  return true;
}

// A "name=value" line, or a line without '=' that is all name. *nameLength
// is the name's length before it ends at a zero character.
Key ParseKey(const char16_t* data, const Line& line, size_t* nameLength) {
  size_t equals = line.start;
  while (equals < line.stop && data[equals] != u'=') ++equals;
  Key key;
  *nameLength = line.stop - line.start;
  if (equals < line.stop) {
    size_t nameStop = equals;
    while (nameStop > line.start && IsSpace(data[nameStop - 1])) --nameStop;
    *nameLength = nameStop - line.start;
    size_t valueStart = equals + 1;
    while (valueStart < line.stop && IsSpace(data[valueStart])) ++valueStart;
    key.value = UpToZero(data + valueStart, line.stop - valueStart);
    key.hasValue = true;
  }
  key.name = UpToZero(data + line.start, *nameLength);
  return key;
}

// What the last key kept in a section was, for dropping nameless lines.
enum class LastKept { kNothing, kNamed, kNameless };

}  // namespace

Document Parse(const uint8_t* bytes, size_t size) {
  Document document;
  document.sections.push_back(Section{});
  std::u16string text = DecodeText(bytes, size, &document.encoding);
  Section* section = &document.sections.back();
  // Only the first of several lines in a row that have no name is kept.
  LastKept lastKept = LastKept::kNothing;
  size_t next = 0;
  Line line;
  while (NextLine(text, &next, &line)) {
    std::u16string sectionName;
    if (ParseSectionName(text.data(), line, &sectionName)) {
      document.sections.push_back(Section{std::move(sectionName), {}});
      section = &document.sections.back();
      lastKept = LastKept::kNothing;
      continue;
    }
    size_t nameLength = 0;
    Key key = ParseKey(text.data(), line, &nameLength);
    if (nameLength == 0 && lastKept == LastKept::kNameless) continue;
    lastKept = key.name.empty() ? LastKept::kNameless : LastKept::kNamed;
    section->keys.push_back(std::move(key));
  }
  Wipe(&text);
  return document;
}

Key::~Key() {
  Wipe(&name);
  Wipe(&value);
}

namespace {

// The bytes Serialize makes of text, without the mark.
size_t EncodedSize(const std::u16string& text, Encoding encoding) {
  switch (encoding) {
    case Encoding::kAnsi:
      return text.size();
    case Encoding::kUtf16Le:
    case Encoding::kUtf16Be:
      return 2 * text.size();
    case Encoding::kUtf8:
      break;
  }
  size_t size = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (PairStartsAt(text, i)) {
      size += 4;
      ++i;
    } else {
      size += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    }
  }
  return size;
}

size_t TextSize(const Document& document) {
  const Encoding encoding = document.encoding;
  const size_t unit =
      encoding == Encoding::kUtf16Le || encoding == Encoding::kUtf16Be ? 2 : 1;
  size_t size = 0;
  for (const Section& section : document.sections) {
    if (!section.name.empty()) {
      size += EncodedSize(section.name, encoding) + 4 * unit;
    }
    for (const Key& key : section.keys) {
      size += EncodedSize(key.name, encoding) + 2 * unit;
      if (key.hasValue) size += EncodedSize(key.value, encoding) + unit;
    }
  }
  return size;
}

}  // namespace

std::vector<uint8_t> Serialize(const Document& document) {
  std::vector<uint8_t> out;
  switch (document.encoding) {
    case Encoding::kAnsi:
      break;
    case Encoding::kUtf8:
      out.assign(std::begin(kUtf8Mark), std::end(kUtf8Mark));
      break;
    case Encoding::kUtf16Le:
      out.assign(std::begin(kUtf16LeMark), std::end(kUtf16LeMark));
      break;
    case Encoding::kUtf16Be:
      out.assign(std::begin(kUtf16BeMark), std::end(kUtf16BeMark));
      break;
  }
  // Sized once, the empty line an 8-bit text may need included, and each
  // line's parts appended where they go: a growing buffer would leave part
  // of the text, which may hold a secret, in each block it gave up.
  out.reserve(out.size() + 2 + TextSize(document));
  for (const Section& section : document.sections) {
    if (!section.name.empty()) {
      AppendText(u"[", document.encoding, &out);
      AppendText(section.name, document.encoding, &out);
      AppendText(u"]\r\n", document.encoding, &out);
    }
    for (const Key& key : section.keys) {
      AppendText(key.name, document.encoding, &out);
      if (key.hasValue) {
        AppendText(u"=", document.encoding, &out);
        AppendText(key.value, document.encoding, &out);
      }
      AppendText(u"\r\n", document.encoding, &out);
    }
  }
  // An 8-bit file whose first line begins with the bytes of a byte-order
  // mark would be read back in that encoding, every key lost: an empty
  // line in front keeps it 8-bit.
  if (document.encoding == Encoding::kAnsi &&
      (StartsWith(out.data(), out.size(), kUtf8Mark) ||
       StartsWith(out.data(), out.size(), kUtf16LeMark) ||
       StartsWith(out.data(), out.size(), kUtf16BeMark))) {
    out.insert(out.begin(), {'\r', '\n'});
  }
  return out;
}

namespace {

template <typename DocumentT, typename SectionT>
SectionT* FindSection(DocumentT& document, const char16_t* name) {
  const Trimmed wanted = Trim(name);
  for (SectionT& section : document.sections) {
    if (SameName(section.name, wanted.start, wanted.length)) return &section;
  }
  return nullptr;
}

template <typename SectionT, typename KeyT>
KeyT* FindKey(SectionT& section, const char16_t* name) {
  const Trimmed wanted = Trim(name);
  for (KeyT& key : section.keys) {
    if (SameName(key.name, wanted.start, wanted.length)) return &key;
  }
  return nullptr;
}

}  // namespace

const Key* Find(const Document& document, const char16_t* section,
                const char16_t* key) {
  const Section* found =
      FindSection<const Document, const Section>(document, section);
  if (found == nullptr) return nullptr;
  return FindKey<const Section, const Key>(*found, key);
}

bool Set(Document* document, const char16_t* section, const char16_t* key,
         const char16_t* value) {
  value = SkipSpaces(value);
  Section* found = FindSection<Document, Section>(*document, section);
  if (found == nullptr) {
    // New names keep their trailing blanks, as the Windows writer does.
    document->sections.push_back(Section{SkipSpaces(section), {}});
    found = &document->sections.back();
  }
  Key* existing = FindKey<Section, Key>(*found, key);
  if (existing == nullptr) {
    found->keys.push_back(Key{SkipSpaces(key), value, true});
    return true;
  }
  if (existing->hasValue && existing->value == value) return false;
  // The old value may be a secret, and a longer new one would give up its
  // block.
  Wipe(&existing->value);
  existing->value = value;
  existing->hasValue = true;
  return true;
}

namespace {

// Characters a line carries unchanged in that encoding: no line break, no
// zero, none the 8-bit page cannot spell, no UTF-8 surrogate half.
bool TextReadsBack(const std::u16string& text, Encoding encoding) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == 0 || c == u'\r' || c == u'\n') return false;
    if (encoding == Encoding::kAnsi && DecodeCp1252(EncodeCp1252(c)) != c) {
      return false;
    }
    if (encoding == Encoding::kUtf8 && IsSurrogate(c)) {
      if (!PairStartsAt(text, i)) return false;
      ++i;
    }
  }
  return true;
}

// The reader trims blanks around names and values, and writes no line for
// a section without a name (its keys join the section before it).
bool NameReadsBack(const std::u16string& name, Encoding encoding) {
  return !name.empty() && !IsSpace(name.front()) && !IsSpace(name.back()) &&
         TextReadsBack(name, encoding);
}

bool SectionReadsBack(const Document& document, const Section& section) {
  if (&section == &document.sections.front()) return section.name.empty();
  return NameReadsBack(section.name, document.encoding);
}

bool ValueReadsBack(const Key& key, Encoding encoding) {
  if (!key.hasValue || key.value.empty()) return true;
  return !IsSpace(key.value.front()) && !IsSpace(key.value.back()) &&
         TextReadsBack(key.value, encoding);
}

// A key's name reads back unless it holds a '=' (the line splits there) or
// the reader trims it. Of several lines in a row without a name only the
// first is kept.
bool KeyNameReadsBack(const Section& section, size_t index, Encoding encoding) {
  const Key& key = section.keys[index];
  if (key.name.empty()) {
    return key.hasValue &&
           (index == 0 || !section.keys[index - 1].name.empty());
  }
  return NameReadsBack(key.name, encoding) &&
         key.name.find(u'=') == std::u16string::npos;
}

// A line that begins with '[' and holds a ']' is a section line.
bool StaysAKeyLine(const Key& key) {
  return key.name.empty() || key.name.front() != u'[' ||
         (key.name.find(u']') == std::u16string::npos &&
          key.value.find(u']') == std::u16string::npos);
}

bool KeyReadsBack(const Section& section, size_t index, Encoding encoding) {
  const Key& key = section.keys[index];
  return KeyNameReadsBack(section, index, encoding) && StaysAKeyLine(key) &&
         ValueReadsBack(key, encoding);
}

bool KeysReadBack(const Section& section, Encoding encoding) {
  for (size_t i = 0; i < section.keys.size(); ++i) {
    if (!KeyReadsBack(section, i, encoding)) return false;
  }
  return true;
}

bool HoldsLineBreak(const std::u16string& text) {
  for (char16_t c : text) {
    if (c == 0 || c == u'\r' || c == u'\n') return true;
  }
  return false;
}

}  // namespace

bool ReadsBackAsItself(const Document& document) {
  if (document.sections.empty()) return false;
  for (const Section& section : document.sections) {
    if (!SectionReadsBack(document, section) ||
        !KeysReadBack(section, document.encoding)) {
      return false;
    }
  }
  return true;
}

bool FindPlace(const Document& document, const char16_t* section,
               const char16_t* key, KeyPlace* place) {
  const Section* found =
      FindSection<const Document, const Section>(document, section);
  if (found == nullptr) return false;
  const Key* entry = FindKey<const Section, const Key>(*found, key);
  if (entry == nullptr) return false;
  place->section = static_cast<size_t>(found - document.sections.data());
  place->key = static_cast<size_t>(entry - found->keys.data());
  return true;
}

bool StaysOnItsLine(const Document& document, const KeyPlace& place) {
  const Section& section = document.sections[place.section];
  const Key& key = section.keys[place.key];
  return SectionReadsBack(document, section) &&
         KeyNameReadsBack(section, place.key, document.encoding) &&
         StaysAKeyLine(key) && !HoldsLineBreak(key.value);
}

std::u16string ValueAsReadBack(const std::u16string& value, Encoding encoding) {
  std::u16string back(value);
  char16_t* unit = back.data();
  for (size_t i = 0; i < back.size(); ++i) {
    const char16_t c = unit[i];
    if (encoding == Encoding::kAnsi) {
      unit[i] = DecodeCp1252(EncodeCp1252(c));
    } else if (encoding == Encoding::kUtf8 && IsSurrogate(c)) {
      if (PairStartsAt(back, i)) {
        ++i;
      } else {
        unit[i] = kReplacement;
      }
    }
  }
  size_t start = 0;
  size_t stop = back.size();
  while (start < stop && IsSpace(unit[start])) ++start;
  while (stop > start && IsSpace(unit[stop - 1])) --stop;
  if (start == 0 && stop == back.size()) return back;
  return back.substr(start, stop - start);
}

uint32_t CopyValue(const char16_t* value, char16_t* out, uint32_t capacity) {
  if (out == nullptr || capacity == 0) return 0;
  size_t length = 0;
  while (value[length] != 0) ++length;
  bool quoted = false;
  if ((value[0] == u'\'' || value[0] == u'"') && length > 1 &&
      value[length - 1] == value[0]) {
    quoted = true;
    ++value;
    --length;
  }
  size_t copied = length < capacity - 1 ? length : capacity - 1;
  for (size_t i = 0; i < copied; ++i) out[i] = value[i];
  out[copied] = 0;
  // The closing quote goes only when the whole value fitted (and, as on
  // Windows, one more character when it fitted with no room to spare).
  if (quoted && capacity >= length && copied > 0) out[--copied] = 0;
  return static_cast<uint32_t>(copied);
}

uint32_t ParseInt(const char16_t* text) {
  while (*text != 0 && *text <= u' ') ++text;
  bool negative = false;
  if (*text == u'+') {
    ++text;
  } else if (*text == u'-') {
    negative = true;
    ++text;
  }
  uint32_t base = 10;
  if (text[0] == u'0' && text[1] != 0) {
    if (text[1] == u'b') {
      base = 2;
    } else if (text[1] == u'o') {
      base = 8;
    } else if (text[1] == u'x') {
      base = 16;
    }
    if (base != 10) text += 2;
  }
  uint32_t total = 0;
  for (; *text != 0; ++text) {
    const char16_t c = *text;
    uint32_t digit = 99;
    if (c >= u'0' && c <= u'9') {
      digit = c - u'0';
    } else if (c >= u'A' && c <= u'Z') {
      digit = c - u'A' + 10;
    } else if (c >= u'a' && c <= u'z') {
      digit = c - u'a' + 10;
    }
    if (digit >= base) break;
    total = total * base + digit;
  }
  return negative ? 0u - total : total;
}

}  // namespace lobbystore::platform::settings
