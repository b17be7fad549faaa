#include "kinds/length_prefixed.h"

#include <string>

#include "kinds/fields.h"

namespace storectl::kinds {

std::vector<Finding> CheckLength(const Bytes& bytes, LengthLayout layout) {
  if (bytes.size() < layout.headerSize) {
    return {{0, "torn header: " + std::to_string(bytes.size()) + " of " +
                    std::to_string(layout.headerSize) + " bytes"}};
  }
  const uint32_t length = Load32(bytes.data() + layout.lengthOffset);
  const uint64_t follow = bytes.size() - layout.headerSize;
  if (length == follow) return {};
  return {{layout.lengthOffset, "length " + std::to_string(length) +
                                    " lies: " + std::to_string(follow) +
                                    " data bytes follow"}};
}

std::optional<Bytes> SalvageLength(const Bytes& bytes, LengthLayout layout,
                                   std::vector<Finding>* dropped) {
  const std::vector<Finding> wrong = CheckLength(bytes, layout);
  if (bytes.size() < layout.headerSize) {
    dropped->push_back({0, "file dropped: " + wrong.front().what});
    return std::nullopt;
  }
  const uint32_t length = Load32(bytes.data() + layout.lengthOffset);
  const uint64_t whole = uint64_t{layout.headerSize} + length;
  if (whole > bytes.size()) {
    dropped->push_back({0, "file dropped: " + wrong.front().what});
    return std::nullopt;
  }
  dropped->push_back({whole, std::to_string(bytes.size() - whole) +
                                 " bytes past the stated length dropped"});
  return Bytes(bytes.begin(), bytes.begin() + whole);
}

}  // namespace storectl::kinds
