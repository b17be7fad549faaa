// What the kinds share: little-endian fields, hex, the fixed UTF-16 text of
// the records, times for people, and the reading of numbers back from JSON
// that names the field it refuses.
#ifndef LOBBYSTORE_TOOLS_STORECTL_KINDS_FIELDS_H_
#define LOBBYSTORE_TOOLS_STORECTL_KINDS_FIELDS_H_

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "data_folder.h"
#include "file_kinds.h"

namespace storectl::kinds {

uint32_t Load32(const uint8_t* p);
uint16_t Load16(const uint8_t* p);
uint64_t Load64(const uint8_t* p);
void Append32(Bytes* out, uint32_t value);

// Hex without the trailing zero bytes, which a fixed-size field gets back.
std::string TrimmedHex(const uint8_t* data, size_t size);
bool FillFromHex(const Json& value, uint8_t* out, size_t size);

// Keeps why an Encode failed for TakeRefusal; always false.
bool Refuse(const Json* node, const std::string& key, std::string why);

// A stored time as people read it: ISO 8601 in UTC.
std::string IsoUtc(int64_t unixSeconds);

// A number in its field's range, never cut to fit.
template <typename T>
bool Number(const Json& object, const char* key, T* out) {
  const auto it = object.find(key);
  if (it == object.end()) return Refuse(&object, key, "missing");
  if (!it->is_number_integer()) {
    return Refuse(&*it, "", "not a whole number");
  }
  const bool fits =
      it->is_number_unsigned()
          ? it->template get<uint64_t>() <=
                static_cast<uint64_t>(std::numeric_limits<T>::max())
          : it->template get<int64_t>() >=
                    static_cast<int64_t>(std::numeric_limits<T>::min()) &&
                (it->template get<int64_t>() < 0 ||
                 static_cast<uint64_t>(it->template get<int64_t>()) <=
                     static_cast<uint64_t>(std::numeric_limits<T>::max()));
  if (!fits) {
    return Refuse(&*it, "",
                  it->dump() + " is out of range (" +
                      std::to_string(+std::numeric_limits<T>::min()) + " to " +
                      std::to_string(+std::numeric_limits<T>::max()) + ")");
  }
  // Through memcpy: out may be a field of a packed record.
  const T value = it->is_number_unsigned()
                      ? static_cast<T>(it->template get<uint64_t>())
                      : static_cast<T>(it->template get<int64_t>());
  std::memcpy(out, &value, sizeof(value));
  return true;
}

// A fixed UTF-16 field as text when nothing follows its terminator, so that
// the text gives the field back byte for byte. Fields of packed records may
// sit at odd addresses, so they are copied, never read in place.
template <size_t N>
std::optional<std::string> CleanText(const void* field) {
  char16_t units[N];
  std::memcpy(units, field, sizeof(units));
  size_t length = 0;
  while (length < N && units[length] != 0) ++length;
  for (size_t i = length; i < N; ++i) {
    if (units[i] != 0) return std::nullopt;
  }
  return ToUtf8(std::u16string(units, length));
}

template <size_t N>
bool FillText(const Json& value, void* field) {
  if (!value.is_string()) return false;
  const std::u16string text = ToUtf16(value.get<std::string>());
  if (text.size() >= N) return false;
  char16_t units[N] = {};
  std::copy(text.begin(), text.end(), units);
  std::memcpy(field, units, sizeof(units));
  return true;
}

}  // namespace storectl::kinds

#endif  // LOBBYSTORE_TOOLS_STORECTL_KINDS_FIELDS_H_
