// A batch of keys applied to a settings file's bytes: the plain way, one
// single write after the other, and the quick way that gives the same bytes
// without reading its own text back.
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/settings_engine.h"
#include "platform/wipe.h"

namespace lobbystore::platform::settings {
namespace {

// A settings text may hold a secret: the old one is wiped before its block
// goes.
void ReplaceText(std::vector<uint8_t>* bytes, std::vector<uint8_t> text) {
  Wipe(bytes);
  *bytes = std::move(text);
}

bool SetEdit(Document* document, const Edit& edit) {
  return Set(document, edit.section.c_str(), edit.key.c_str(),
             edit.value.c_str());
}

// No text grows more than eightfold when it is written back (a lone byte of
// an odd-sized UTF-16 file becomes a character and a line end), so while
// this bound stays below the limit no text of the batch can pass it.
bool CannotReachSizeLimit(size_t size, const std::vector<Edit>& edits) {
  constexpr uint64_t kLineCost = 16;  // brackets, '=', line end, a mark
  uint64_t bound = size + kLineCost;
  for (const Edit& edit : edits) {
    bound += edit.section.size() + edit.key.size() + edit.value.size() +
             2 * kLineCost;
  }
  return bound <= kMaxFileSize / 8;
}

// Whether the line of the key just set reads back as that key.
bool SetKeyStaysOnItsLine(const Document& document, const Edit& edit,
                          KeyPlace* place) {
  return FindPlace(document, edit.section.c_str(), edit.key.c_str(), place) &&
         StaysOnItsLine(document, *place);
}

}  // namespace

bool ApplyInOrder(const std::vector<Edit>& edits, std::vector<uint8_t>* bytes,
                  bool* tooLarge) {
  *tooLarge = false;
  bool changed = false;
  Document document = Parse(bytes->data(), bytes->size());
  for (size_t i = 0; i < edits.size(); ++i) {
    if (!SetEdit(&document, edits[i])) continue;
    changed = true;
    ReplaceText(bytes, Serialize(document));
    if (i + 1 == edits.size()) break;
    // The next single write could not read this text, nor any after it.
    if (bytes->size() > kMaxFileSize) {
      *tooLarge = true;
      break;
    }
    document = Parse(bytes->data(), bytes->size());
  }
  return changed;
}

bool ApplyInMemory(const std::vector<Edit>& edits, std::vector<uint8_t>* bytes,
                   bool* changed) {
  Document document = Parse(bytes->data(), bytes->size());
  if (!CannotReachSizeLimit(bytes->size(), edits) ||
      !ReadsBackAsItself(document)) {
    return false;
  }
  // Each single write but the last reads the value the one before it set
  // as a reader finds it; the last writes it as it was set.
  bool any = false;
  KeyPlace place;
  std::u16string valueAsSet;
  for (const Edit& edit : edits) {
    if (!SetEdit(&document, edit)) continue;
    if (!SetKeyStaysOnItsLine(document, edit, &place)) return false;
    any = true;
    std::u16string& value =
        document.sections[place.section].keys[place.key].value;
    valueAsSet = value;
    value = ValueAsReadBack(value, document.encoding);
  }
  *changed = any;
  if (any) {
    document.sections[place.section].keys[place.key].value = valueAsSet;
    ReplaceText(bytes, Serialize(document));
  }
  return true;
}

}  // namespace lobbystore::platform::settings
