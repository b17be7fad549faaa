// The table by name. A wrapper the test seam put in front of an entry stays
// in front when the entry is replaced: only then does current differ from
// next.
#include "platform/system_call_seam.h"

#include <cstring>

#include "platform/system_call_table.h"

namespace lobbystore::platform::seam {
namespace {

using syscalls::Entry;
using syscalls::Table;

Entry* Find(const char* name) {
  if (name == nullptr) return nullptr;
  for (Entry& entry : Table()) {
    if (std::strcmp(entry.name, name) == 0) return &entry;
  }
  return nullptr;
}

}  // namespace

bool SetSystemCall(const char* name, AnyCall call) {
  Entry* entry = Find(name);
  if (entry == nullptr) return false;
  const bool fronted = entry->current != entry->next;
  entry->next = call != nullptr ? call : entry->original;
  if (!fronted) entry->current = entry->next;
  return true;
}

AnyCall GetSystemCall(const char* name) {
  const Entry* entry = Find(name);
  // Gives next rather than current, so a test can save the pointer and put it back without ever
  // installing the wrapper itself.
  return entry == nullptr ? nullptr : entry->next;
}

const char* NextSystemCall(const char* name) {
  const std::span<Entry> table = Table();
  if (name == nullptr) return table.empty() ? nullptr : table[0].name;
  // Written as i + 1 because size() - 1 would wrap on an empty table. The last name and an unknown
  // one both end in null.
  for (size_t i = 0; i + 1 < table.size(); ++i) {
    if (std::strcmp(table[i].name, name) == 0) return table[i + 1].name;
  }
  return nullptr;
}

}  // namespace lobbystore::platform::seam
