// DirBlock\<id>.dat: one directory block, its data after a stated length.
#include "dirblock/dirblock_format.h"
#include "kinds/fields.h"
#include "kinds/length_prefixed.h"
#include "kinds/registry.h"

namespace storectl::kinds {
namespace {

namespace dirblock = lobbystore::dirblock;

constexpr LengthLayout kBlockLayout = {dirblock::kBlockHeaderSize,
                                       dirblock::kBlockLengthOffset};

std::vector<Finding> CheckBlock(const Bytes& bytes, const Context&) {
  return CheckLength(bytes, kBlockLayout);
}

std::optional<Bytes> SalvageBlock(const Bytes& bytes, const Context&,
                                  std::vector<Finding>* dropped) {
  return SalvageLength(bytes, kBlockLayout, dropped);
}

Json DecodeBlock(const Bytes& bytes, const Context&, bool) {
  if (!CheckLength(bytes, kBlockLayout).empty()) return nullptr;
  const uint8_t* p = bytes.data();
  return {{"id", Load32(p)},
          {"word1", Load32(p + 4)},
          {"word2", Load32(p + 8)},
          {"length", Load32(p + dirblock::kBlockLengthOffset)},
          {"data", ToHex(p + kBlockLayout.headerSize,
                         bytes.size() - kBlockLayout.headerSize)}};
}

std::optional<Bytes> EncodeBlock(const Json& content, const Context&) {
  uint32_t id = 0, word1 = 0, word2 = 0;
  if (!Number(content, "id", &id) || !Number(content, "word1", &word1) ||
      !Number(content, "word2", &word2) || !content.contains("data") ||
      !content["data"].is_string()) {
    return std::nullopt;
  }
  std::optional<Bytes> data = FromHex(content["data"].get<std::string>());
  if (!data) return std::nullopt;
  Bytes out;
  for (uint32_t field :
       {id, word1, word2, static_cast<uint32_t>(data->size())}) {
    Append32(&out, field);
  }
  out.insert(out.end(), data->begin(), data->end());
  return out;
}

}  // namespace

const KindEntry kDirBlockFile = {
    .name = "dir-block",
    .patterns = {dirblock::kBlockPathPattern},
    .share = lobbystore::platform::Share::kNone,
    .sizeLimit = kBinaryLimit,
    .encrypted = false,
    .holdsSecrets = false,
    .check = CheckBlock,
    .decode = DecodeBlock,
    .encode = EncodeBlock,
    .salvage = SalvageBlock,
};

}  // namespace storectl::kinds
