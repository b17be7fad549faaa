// The POSIX settings-file engine: a settings file as a list of sections and
// keys, read from and written back to bytes the way the Windows
// private-profile functions do. Internal to src/platform and its tests.
//
// settings_codec.cc spells the text in bytes, settings_engine.cc reads and
// writes the lines, settings_read_back.cc tells whether a text reads back
// as itself, and settings_edits.cc applies a batch of keys.
#ifndef LOBBYSTORE_PLATFORM_POSIX_SETTINGS_ENGINE_H_
#define LOBBYSTORE_PLATFORM_POSIX_SETTINGS_ENGINE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/settings_codec.h"

namespace lobbystore::platform::settings {

// A settings file larger than this is not read: it is no settings file of
// ours, and reading it whole could exhaust memory.
constexpr uint64_t kMaxFileSize = 64u << 20;

// A key's name and value may be a secret (a password): they are wiped when
// the key goes, and a moved key leaves nothing behind either.
struct Key {
  Key() = default;
  Key(std::u16string keyName, std::u16string keyValue, bool valued)
      : name(std::move(keyName)),
        value(std::move(keyValue)),
        hasValue(valued) {}
  Key(const Key&) = default;
  Key(Key&&) = default;
  Key& operator=(const Key&) = default;
  Key& operator=(Key&&) = default;
  ~Key();

  std::u16string name;
  std::u16string value;
  bool hasValue = false;  // a line without '=' keeps its text as the name
};

struct Section {
  std::u16string name;  // empty for the keys before the first section line
  std::vector<Key> keys;
};

struct Document {
  Encoding encoding = Encoding::kAnsi;
  // sections[0] is always the nameless section at the head of the file.
  std::vector<Section> sections;
};

// Reads a file's bytes: the encoding from its first bytes, then the lines.
Document Parse(const uint8_t* bytes, size_t size);

// The file's bytes: its mark, then every section and key, CR LF after each.
std::vector<uint8_t> Serialize(const Document& document);

// The first key of that name in the first section of that name, or null.
const Key* Find(const Document& document, const char16_t* section,
                const char16_t* key);

// Sets the value, adding the key or the section as needed. False when the
// key already held exactly that value (nothing to write).
bool Set(Document* document, const char16_t* section, const char16_t* key,
         const char16_t* value);

// Whether Parse gives document back from the text Serialize makes of it.
// False also for some documents that would: it is a quick look at each name
// and value (blanks the reader trims, line breaks, characters the encoding
// cannot spell, a '=' or bracket that would split a line or make it a
// section line, lines without a name), which lets a writer skip reading back
// its own text.
bool ReadsBackAsItself(const Document& document);

// Where a key stands in a document.
struct KeyPlace {
  size_t section = 0;
  size_t key = 0;
};

// The place of the key Find finds; false when there is none.
bool FindPlace(const Document& document, const char16_t* section,
               const char16_t* key, KeyPlace* place);

// Whether the line Serialize makes of that key reads back as the same key
// in the same section, its value perhaps as ValueAsReadBack gives it.
bool StaysOnItsLine(const Document& document, const KeyPlace& place);

// The value a reader finds in a line that holds value: each character as
// the encoding spells it, the blanks around it trimmed.
std::u16string ValueAsReadBack(const std::u16string& value, Encoding encoding);

// Copies the text the read functions give for value: one pair of matching
// quotes removed, cut to capacity - 1 characters; returns the length.
uint32_t CopyValue(const char16_t* value, char16_t* out, uint32_t capacity);

// Parses an integer as the Windows function does (see settings.h).
uint32_t ParseInt(const char16_t* text);

// The space characters of a settings line.
bool IsSpace(char16_t c);

// One key to set, as WriteSettingsText takes it.
struct Edit {
  std::u16string section;
  std::u16string key;
  std::u16string value;
};

// What the single writes of the edits, one after the other, leave in bytes:
// each reads the text the one before it wrote, and a rewrite can rename
// what it writes back (a name cut at a zero character loses the blanks
// before that character). *tooLarge when a text on the way grew past
// kMaxFileSize, which the next single write could not read: the edits after
// it are left undone. False when no edit changes anything.
bool ApplyInOrder(const std::vector<Edit>& edits, std::vector<uint8_t>* bytes,
                  bool* tooLarge);

// The bytes ApplyInOrder leaves, without reading the text back after each
// edit: for a text that reads back as itself, and edits whose lines do too.
// False, bytes untouched, when that cannot be shown (ApplyInOrder then does
// the work); else *changed tells whether any edit changed anything. No text
// of such a batch comes near kMaxFileSize.
bool ApplyInMemory(const std::vector<Edit>& edits, std::vector<uint8_t>* bytes,
                   bool* changed);

}  // namespace lobbystore::platform::settings

#endif  // LOBBYSTORE_PLATFORM_POSIX_SETTINGS_ENGINE_H_
