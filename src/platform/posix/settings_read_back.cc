// Whether a document's text reads back as the same document: the checks
// that let a writer of several keys skip reading back its own text.
#include <string>

#include "platform/posix/settings_codec.h"
#include "platform/posix/settings_engine.h"
#include "platform/utf.h"

namespace lobbystore::platform::settings {

namespace {

// Characters a line carries unchanged in that encoding: no line break, no
// zero, none the 8-bit page cannot spell, no UTF-8 surrogate half.
bool TextReadsBack(const std::u16string& text, Encoding encoding) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == 0 || c == u'\r' || c == u'\n') return false;
    if (encoding == Encoding::kAnsi && ThroughCodePage(c) != c) {
      return false;
    }
    if (encoding == Encoding::kUtf8 && utf::IsSurrogate(c)) {
      if (!utf::PairStartsAt(text, i)) return false;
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
      unit[i] = ThroughCodePage(c);
    } else if (encoding == Encoding::kUtf8 && utf::IsSurrogate(c)) {
      if (utf::PairStartsAt(back, i)) {
        ++i;
      } else {
        unit[i] = utf::kReplacement;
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

}  // namespace lobbystore::platform::settings
