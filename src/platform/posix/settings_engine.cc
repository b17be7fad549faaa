#include "platform/posix/settings_engine.h"

#include <string>

#include "platform/posix/posix_path.h"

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

uint8_t EncodeCp1252(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<uint8_t>(c);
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

// UTF-8 as the Windows conversion reads it: a bad sequence becomes one
// U+FFFD for the bytes read up to the point where it went wrong, and a
// sequence cut off by the end of the data swallows the rest.
std::u16string DecodeUtf8(const uint8_t* bytes, size_t size) {
  static constexpr uint8_t kMask[4] = {0x7F, 0x1F, 0x0F, 0x07};
  std::u16string out;
  size_t i = 0;
  while (i < size) {
    const uint8_t lead = bytes[i++];
    if (lead < 0x80) {
      out.push_back(lead);
      continue;
    }
    size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 2;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 3;
    }
    if (i + length > size) {
      i = size;
      out.push_back(0xFFFD);
      continue;
    }
    uint32_t code = lead & kMask[length];
    bool good = false;
    // Each step takes one continuation byte and checks what it can.
    size_t step = length;
    while (step > 0) {
      const uint32_t next = bytes[i] ^ 0x80u;
      if (next >= 0x40) break;
      code = (code << 6) | next;
      ++i;
      if (step == 3 && (code < 0x10 || code >= 0x110)) break;
      if (step == 2 && (code < 0x20 || (code >= 0x360 && code < 0x380))) break;
      if (step == 1) {
        good = code >= 0x80;
        break;
      }
      --step;
    }
    if (good) {
      PutUnit(&out, code);
    } else {
      out.push_back(0xFFFD);
    }
  }
  return out;
}

void EncodeUtf8(const std::u16string& text, std::vector<uint8_t>* out) {
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t code = text[i];
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size() &&
        text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code < 0xE000) {
      code = 0xFFFD;  // a lone surrogate
    }
    std::string bytes;
    posix::AppendUtf8(code, &bytes);
    out->insert(out->end(), bytes.begin(), bytes.end());
  }
}

// UTF-16 with the mark already skipped. An odd last byte counts as a
// character of its own, as the Windows reader takes it.
std::u16string DecodeUtf16(const uint8_t* bytes, size_t size, bool bigEndian) {
  std::u16string out;
  out.reserve(size / 2 + 1);
  size_t i = 0;
  for (; i + 1 < size; i += 2) {
    out.push_back(static_cast<char16_t>(bigEndian
                                            ? (bytes[i] << 8) | bytes[i + 1]
                                            : bytes[i] | (bytes[i + 1] << 8)));
  }
  if (i < size) out.push_back(bytes[i]);
  return out;
}

char16_t FoldCase(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
}

bool SameName(const std::u16string& stored, const char16_t* wanted,
              size_t wantedLength) {
  if (stored.size() != wantedLength) return false;
  for (size_t i = 0; i < wantedLength; ++i) {
    if (FoldCase(stored[i]) != FoldCase(wanted[i])) return false;
  }
  return true;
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
    case Encoding::kAnsi:
      for (char16_t c : text) out->push_back(EncodeCp1252(c));
      break;
    case Encoding::kUtf8:
      EncodeUtf8(text, out);
      break;
    case Encoding::kUtf16Le:
      for (char16_t c : text) {
        out->push_back(static_cast<uint8_t>(c & 0xFF));
        out->push_back(static_cast<uint8_t>(c >> 8));
      }
      break;
    case Encoding::kUtf16Be:
      for (char16_t c : text) {
        out->push_back(static_cast<uint8_t>(c >> 8));
        out->push_back(static_cast<uint8_t>(c & 0xFF));
      }
      break;
  }
}

}  // namespace

bool IsSpace(char16_t c) {
  // ^Z, the old end-of-file mark, counts as a blank too.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x1A;
}

Document Parse(const uint8_t* bytes, size_t size) {
  Document document;
  document.sections.push_back(Section{});
  std::u16string text;
  if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    document.encoding = Encoding::kUtf8;
    text = DecodeUtf8(bytes + 3, size - 3);
  } else if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    document.encoding = Encoding::kUtf16Le;
    text = DecodeUtf16(bytes + 2, size - 2, false);
  } else if (size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    document.encoding = Encoding::kUtf16Be;
    text = DecodeUtf16(bytes + 2, size - 2, true);
  } else {
    text.reserve(size);
    for (size_t i = 0; i < size; ++i) text.push_back(DecodeCp1252(bytes[i]));
  }

  const char16_t* data = text.data();
  const size_t end = text.size();
  Section* section = &document.sections.back();
  // Only the first of several lines in a row that have no name is kept.
  bool havePrevious = false;
  bool previousNamed = false;
  size_t next = 0;
  while (next < end) {
    size_t start = next;
    while (next < end && data[next] != u'\n' && data[next] != u'\r') ++next;
    while (next < end && (data[next] == u'\n' || data[next] == u'\r')) ++next;
    size_t stop = next;
    while (start < stop && IsSpace(data[start])) ++start;
    while (stop > start && IsSpace(data[stop - 1])) --stop;
    if (start >= stop) continue;

    if (data[start] == u'[') {
      // The name ends at the line's last closing bracket.
      size_t close = stop;
      while (close > start + 1 && data[close - 1] != u']') --close;
      if (close > start + 1) {
        --close;
        size_t nameStart = start + 1;
        size_t nameStop = close;
        while (nameStart < nameStop && IsSpace(data[nameStart])) ++nameStart;
        while (nameStop > nameStart && IsSpace(data[nameStop - 1])) --nameStop;
        document.sections.push_back(
            Section{UpToZero(data + nameStart, nameStop - nameStart), {}});
        section = &document.sections.back();
        havePrevious = false;
        continue;
      }
      // No closing bracket: an ordinary line.
    }

    size_t equals = start;
    while (equals < stop && data[equals] != u'=') ++equals;
    Key key;
    size_t nameLength = stop - start;
    if (equals < stop) {
      size_t nameStop = equals;
      while (nameStop > start && IsSpace(data[nameStop - 1])) --nameStop;
      nameLength = nameStop - start;
      size_t valueStart = equals + 1;
      while (valueStart < stop && IsSpace(data[valueStart])) ++valueStart;
      key.value = UpToZero(data + valueStart, stop - valueStart);
      key.hasValue = true;
    }
    if (nameLength == 0 && havePrevious && !previousNamed) continue;
    key.name = UpToZero(data + start, nameLength);
    previousNamed = !key.name.empty();
    havePrevious = true;
    section->keys.push_back(std::move(key));
  }
  return document;
}

std::vector<uint8_t> Serialize(const Document& document) {
  std::vector<uint8_t> out;
  switch (document.encoding) {
    case Encoding::kAnsi:
      break;
    case Encoding::kUtf8:
      out = {0xEF, 0xBB, 0xBF};
      break;
    case Encoding::kUtf16Le:
      out = {0xFF, 0xFE};
      break;
    case Encoding::kUtf16Be:
      out = {0xFE, 0xFF};
      break;
  }
  std::u16string line;
  for (const Section& section : document.sections) {
    if (!section.name.empty()) {
      line = u"[" + section.name + u"]\r\n";
      AppendText(line, document.encoding, &out);
    }
    for (const Key& key : section.keys) {
      line = key.name;
      if (key.hasValue) line += u"=" + key.value;
      line += u"\r\n";
      AppendText(line, document.encoding, &out);
    }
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
  existing->value = value;
  existing->hasValue = true;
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
