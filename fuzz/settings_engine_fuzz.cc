// Arbitrary bytes as a settings file through the POSIX settings engine, in
// memory: the document must survive Serialize and Parse, a Set must be
// found again, in memory and after the write, a value read into any
// capacity must stay within it, and a batch of keys must leave the bytes
// that the same keys written one call each leave, the quick way as the
// plain one.
//
// Input: the choices and the lengths of three texts (section, key, value)
// from the end (fuzz_input.h); the texts' 8-bit characters, then the file
// (the rest), from the front.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "memory_host.h"
#include "platform/posix/settings_engine.h"
#include "platform/settings.h"

namespace {

namespace settings = lobbystore::platform::settings;

void Check(bool condition) {
  if (!condition) std::abort();
}

// A text of the input, one character per byte, of the length given; bytes
// above 0x7F stand for characters far from ASCII so that both ranges show.
std::u16string TakeText(FuzzedDataProvider& input, size_t length) {
  std::u16string text;
  for (uint8_t byte : input.ConsumeBytes<uint8_t>(length)) {
    text.push_back(byte < 0x80 ? byte : static_cast<char16_t>(0x4E00 + byte));
  }
  return text;
}

// A zero character cuts a name or value after the blanks around it were
// trimmed, so blanks before it are written back and then trimmed away.
std::u16string Trimmed(const std::u16string& text) {
  size_t length = text.size();
  while (length > 0 && settings::IsSpace(text[length - 1])) --length;
  return text.substr(0, length);
}

// The keys a name can reach. A line whose name is empty (or begins with a
// zero character) is written back as an empty or "=value" line, which the
// reader may drop, so only named keys count.
std::vector<const settings::Key*> NamedKeys(const settings::Section& section) {
  std::vector<const settings::Key*> named;
  for (const settings::Key& key : section.keys) {
    if (!key.name.empty()) named.push_back(&key);
  }
  return named;
}

struct NamedKey {
  std::u16string name;
  bool hasValue;
  std::u16string value;
  bool operator==(const NamedKey&) const = default;
};

struct Reachable {
  std::u16string name;
  std::vector<NamedKey> keys;
  bool operator==(const Reachable&) const = default;
};

// What a reader can reach: the named keys of each named section. A section
// line without a name is written back as nothing (as Windows writes it), so
// its keys join the section before it.
std::vector<Reachable> ReachableOf(const settings::Document& document) {
  std::vector<Reachable> out;
  for (size_t i = 0; i < document.sections.size(); ++i) {
    const settings::Section& section = document.sections[i];
    const std::u16string name = Trimmed(section.name);
    if (i == 0 || !name.empty()) out.push_back(Reachable{name, {}});
    for (const settings::Key* key : NamedKeys(section)) {
      out.back().keys.push_back(
          NamedKey{Trimmed(key->name), key->hasValue, Trimmed(key->value)});
    }
  }
  return out;
}

// A name cut by a zero character may end in blanks, which only a rewrite
// trims: such a section or key is found under its trimmed name only after
// the write, so that the first of a name can change.
bool HasBlankEndedNames(const settings::Document& document) {
  for (const settings::Section& section : document.sections) {
    if (Trimmed(section.name) != section.name) return true;
    for (const settings::Key& key : section.keys) {
      if (Trimmed(key.name) != key.name) return true;
    }
  }
  return false;
}

bool SurvivesWrite(const settings::Document& document) {
  const std::vector<uint8_t> bytes = settings::Serialize(document);
  const settings::Document back = settings::Parse(bytes.data(), bytes.size());
  return back.encoding == document.encoding &&
         ReachableOf(back) == ReachableOf(document);
}

settings::Document Reparsed(const settings::Document& document) {
  const std::vector<uint8_t> bytes = settings::Serialize(document);
  return settings::Parse(bytes.data(), bytes.size());
}

bool SameDocument(const settings::Document& one,
                  const settings::Document& other) {
  if (one.encoding != other.encoding ||
      one.sections.size() != other.sections.size()) {
    return false;
  }
  for (size_t i = 0; i < one.sections.size(); ++i) {
    const settings::Section& a = one.sections[i];
    const settings::Section& b = other.sections[i];
    if (a.name != b.name || a.keys.size() != b.keys.size()) return false;
    for (size_t k = 0; k < a.keys.size(); ++k) {
      if (a.keys[k].name != b.keys[k].name ||
          a.keys[k].hasValue != b.keys[k].hasValue ||
          a.keys[k].value != b.keys[k].value) {
        return false;
      }
    }
  }
  return true;
}

// A document said to read back as itself does, whole.
void CheckReadsBack(const settings::Document& document) {
  Check(SameDocument(Reparsed(document), document));
}

// A name or value that a settings line can carry unchanged: no line break,
// no '=' or bracket that would split or open a line, nothing the reader
// trims, and characters the file's encoding can spell.
bool Plain(const std::u16string& text, settings::Encoding encoding) {
  if (text.empty() || settings::IsSpace(text.front()) ||
      settings::IsSpace(text.back())) {
    return false;
  }
  for (char16_t c : text) {
    if (c == 0 || c == u'\r' || c == u'\n' || c == u'=' || c == u'[' ||
        c == u']' || c == u'"' || c == u'\'') {
      return false;
    }
    if (encoding == settings::Encoding::kAnsi && c > 0x7F) return false;
    if (c >= 0xD800 && c < 0xE000) return false;
  }
  return true;
}

bool EndsInBlank(const std::u16string& text) {
  const std::u16string cut = text.c_str();
  return !cut.empty() && settings::IsSpace(cut.back());
}

void CheckCopies(const char16_t* value) {
  for (uint32_t capacity : {1u, 2u, 3u, 8u, 64u}) {
    std::vector<char16_t> out(capacity, 0x5A5A);
    const uint32_t n = settings::CopyValue(value, out.data(), capacity);
    Check(n < capacity && out[n] == 0);
  }
}

// The input's texts as four keys, in turns that make one key's rewrite
// rename or split what the next one looks for.
std::vector<settings::Edit> EditsOf(const std::u16string& section,
                                    const std::u16string& key,
                                    const std::u16string& value) {
  return {{section, key, value},
          {key, section, value},
          {Trimmed(section), value, key},
          {section, Trimmed(key), u"1"}};
}

void CheckBatchAsSingleWrites(const uint8_t* file, size_t size,
                              const std::vector<settings::Edit>& edits) {
  fuzz::UseMemoryHost();
  const std::string single = fuzz::GamePath("single.ini");
  const std::string batched = fuzz::GamePath("batch.ini");
  Check(fuzz::memory_fs::PutFile(single, file, size) &&
        fuzz::memory_fs::PutFile(batched, file, size));
  lobbystore::platform::SettingsBatch batch(u"/game/batch.ini");
  bool allWritten = true;
  for (const settings::Edit& edit : edits) {
    allWritten = lobbystore::platform::WriteSettingsText(
                     u"/game/single.ini", edit.section.c_str(),
                     edit.key.c_str(), edit.value.c_str()) &&
                 allWritten;
    batch.Set(edit.section.c_str(), edit.key.c_str(), edit.value.c_str());
  }
  Check(batch.Commit() == allWritten);
  std::vector<uint8_t> one;
  std::vector<uint8_t> other;
  Check(fuzz::memory_fs::GetFile(single, &one) &&
        fuzz::memory_fs::GetFile(batched, &other) && one == other);
}

// Where the quick way is taken, it leaves the bytes of the plain loop.
void CheckQuickWayAsPlainLoop(const uint8_t* file, size_t size,
                              const std::vector<settings::Edit>& edits) {
  const std::vector<uint8_t> original(file, file + size);
  std::vector<uint8_t> plain = original;
  bool tooLarge = false;
  const bool changed = settings::ApplyInOrder(edits, &plain, &tooLarge);
  std::vector<uint8_t> quick = original;
  bool quickChanged = false;
  if (!settings::ApplyInMemory(edits, &quick, &quickChanged)) {
    Check(quick == original);
    return;
  }
  Check(!tooLarge && quickChanged == changed && quick == plain);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  // The first named section's keys looked up, and a batch of keys written
  // beside the same keys one call each.
  const bool findsNamed = input.ConsumeBool();
  const bool batches = input.ConsumeBool();
  const size_t sectionLength = input.ConsumeIntegralInRange(0, 23);
  const size_t keyLength = input.ConsumeIntegralInRange(0, 23);
  const size_t valueLength = input.ConsumeIntegralInRange(0, 23);
  const std::u16string section = TakeText(input, sectionLength);
  const std::u16string key = TakeText(input, keyLength);
  const std::u16string value = TakeText(input, valueLength);
  const std::vector<uint8_t> file = fuzz::TakeRest(input);
  data = file.data();
  size = file.size();

  settings::Document document = settings::Parse(data, size);
  Check(!document.sections.empty() && document.sections[0].name.empty());
  Check(SurvivesWrite(document));
  const bool readsBack = settings::ReadsBackAsItself(document);
  if (readsBack) CheckReadsBack(document);

  for (const settings::Section& each : document.sections) {
    for (const settings::Key& stored : each.keys)
      CheckCopies(stored.value.c_str());
  }
  settings::ParseInt(value.c_str());

  if (findsNamed && document.sections.size() > 1) {
    // The first named section's keys are found under their own spelling.
    const settings::Section& first = document.sections[1];
    for (const settings::Key& stored : first.keys) {
      if (first.name.empty() || Trimmed(first.name) != first.name ||
          stored.name.empty() || Trimmed(stored.name) != stored.name) {
        continue;
      }
      Check(settings::Find(document, first.name.c_str(), stored.name.c_str()) !=
            nullptr);
    }
  }

  const std::vector<settings::Edit> edits = EditsOf(section, key, value);
  CheckQuickWayAsPlainLoop(data, size, edits);
  if (batches) CheckBatchAsSingleWrites(data, size, edits);

  settings::Set(&document, section.c_str(), key.c_str(), value.c_str());
  // A key whose line stays a line of its own reads back with its value as
  // the reader finds it, and the rest of the document as it stands.
  settings::KeyPlace place;
  if (readsBack &&
      settings::FindPlace(document, section.c_str(), key.c_str(), &place) &&
      settings::StaysOnItsLine(document, place)) {
    settings::Document expected = document;
    std::u16string& stored =
        expected.sections[place.section].keys[place.key].value;
    stored = settings::ValueAsReadBack(stored, expected.encoding);
    Check(SameDocument(Reparsed(document), expected));
  }
  // New names keep their trailing blanks until the file is read again, so
  // only names without them are found in memory.
  if (!EndsInBlank(section) && !EndsInBlank(key)) {
    std::u16string expected = value;
    while (!expected.empty() && settings::IsSpace(expected.front())) {
      expected.erase(expected.begin());
    }
    const settings::Key* found =
        settings::Find(document, section.c_str(), key.c_str());
    Check(found != nullptr && found->hasValue &&
          found->value == expected.c_str());
    // A second Set of the same value has nothing to write.
    Check(
        !settings::Set(&document, section.c_str(), key.c_str(), value.c_str()));
  }

  if (Plain(section, document.encoding) && Plain(key, document.encoding) &&
      Plain(value, document.encoding) && !HasBlankEndedNames(document)) {
    Check(SurvivesWrite(document));
    const settings::Document written = Reparsed(document);
    const settings::Key* back =
        settings::Find(written, section.c_str(), key.c_str());
    Check(back != nullptr && back->value == value);
  }
  return 0;
}
