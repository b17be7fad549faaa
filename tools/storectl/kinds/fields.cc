#include "kinds/fields.h"

#include <chrono>
#include <cstdio>
#include <utility>

#include "frame/little_endian.h"

namespace storectl {
namespace kinds {
namespace {

// The field an Encode refused last, so that import can name it.
thread_local Refusal lastRefusal;

}  // namespace

uint32_t Load32(const uint8_t* p) { return lobbystore::LoadLittleEndian32(p); }
uint16_t Load16(const uint8_t* p) { return lobbystore::LoadLittleEndian16(p); }

void Append32(Bytes* out, uint32_t value) {
  uint8_t bytes[4];
  lobbystore::StoreLittleEndian32(bytes, value);
  out->insert(out->end(), bytes, bytes + 4);
}

uint64_t Load64(const uint8_t* p) {
  return Load32(p) | (static_cast<uint64_t>(Load32(p + 4)) << 32);
}

std::string TrimmedHex(const uint8_t* data, size_t size) {
  while (size > 0 && data[size - 1] == 0) --size;
  return ToHex(data, size);
}

bool FillFromHex(const Json& value, uint8_t* out, size_t size) {
  if (!value.is_string()) return false;
  std::optional<Bytes> bytes = FromHex(value.get<std::string>());
  if (!bytes || bytes->size() > size) return false;
  std::memset(out, 0, size);
  if (!bytes->empty()) std::memcpy(out, bytes->data(), bytes->size());
  return true;
}

bool Refuse(const Json* node, const std::string& key, std::string why) {
  lastRefusal = {node, key, std::move(why)};
  return false;
}

std::string IsoUtc(int64_t unixSeconds) {
  // 9999-12-31T23:59:59Z, the last time the form can spell.
  constexpr int64_t kLastSpelled = 253402300799;
  if (unixSeconds > kLastSpelled) return "(after 9999-12-31)";
  using std::chrono::days;
  const std::chrono::sys_seconds time{std::chrono::seconds(unixSeconds)};
  const auto day = std::chrono::floor<days>(time);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss clock{time - day};
  char text[32];
  std::snprintf(text, sizeof(text), "%04d-%02u-%02uT%02d:%02d:%02dZ",
                static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

}  // namespace kinds

Refusal TakeRefusal() { return std::exchange(kinds::lastRefusal, Refusal{}); }

std::string ToHex(const uint8_t* data, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}

std::optional<Bytes> FromHex(const std::string& text) {
  if (text.size() % 2 != 0) return std::nullopt;
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  Bytes out(text.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    const int high = digit(text[2 * i]);
    const int low = digit(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return out;
}

}  // namespace storectl
