#include "kinds/settings_file.h"

#include <string>
#include <utility>

#include "data_folder.h"
#include "settings_view.h"

namespace storectl::kinds {
namespace {

// The file's text: UTF-16LE after its byte-order mark, or plain ASCII.
std::optional<std::pair<std::string, std::string>> SettingsText(
    const Bytes& bytes) {
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::u16string units;
    for (size_t i = 2; i < bytes.size(); i += 2) {
      units += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    }
    return std::make_pair(std::string("utf-16le"), ToUtf8(units));
  }
  if (std::any_of(bytes.begin(), bytes.end(),
                  [](uint8_t b) { return b >= 0x80; })) {
    return std::nullopt;
  }
  return std::make_pair(std::string("ascii"),
                        std::string(bytes.begin(), bytes.end()));
}

}  // namespace

std::optional<Bytes> EncodeSettings(const Json& content, const Context&) {
  if (!content.contains("encoding") || !content.contains("text") ||
      !content["text"].is_string()) {
    return std::nullopt;
  }
  const std::string text = content["text"].get<std::string>();
  if (content["encoding"] == "ascii") return Bytes(text.begin(), text.end());
  if (content["encoding"] != "utf-16le") return std::nullopt;
  Bytes out = {0xFF, 0xFE};
  for (char16_t unit : ToUtf16(text)) {
    out.push_back(static_cast<uint8_t>(unit & 0xFF));
    out.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return out;
}

Json DecodeSettings(const Bytes& bytes, const Context& ctx, bool forDump) {
  // People see the file as the library reads it, whatever its encoding.
  if (forDump) return SettingsView(bytes, ctx.showSecrets);
  const auto text = SettingsText(bytes);
  if (!text) return nullptr;
  return {{"encoding", text->first}, {"text", text->second}};
}

}  // namespace storectl::kinds
