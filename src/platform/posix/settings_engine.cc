#include "platform/posix/settings_engine.h"

#include <string>

#include "platform/ascii.h"
#include "platform/wipe.h"

namespace lobbystore::platform::settings {

bool IsSpace(char16_t c) {
  // ^Z, the old end-of-file mark, counts as a blank too.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x1A;
}

namespace {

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

size_t TextSize(const Document& document) {
  const Encoding encoding = document.encoding;
  const size_t unit = PunctuationSize(encoding);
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
  AppendMark(document.encoding, &out);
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
      StartsWithMark(out.data(), out.size())) {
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
