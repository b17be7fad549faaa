// ASCII case folding, the one rule by which the platform matches file names,
// module names and settings names without regard to case: only A-Z fold,
// every other unit stands as it is.
#ifndef LOBBYSTORE_PLATFORM_ASCII_H_
#define LOBBYSTORE_PLATFORM_ASCII_H_

#include <cstddef>

namespace lobbystore::platform::ascii {

template <typename Char>
constexpr Char Fold(Char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<Char>(c - 'A' + 'a') : c;
}

// Two terminated texts equal when folded.
template <typename Char>
bool EqualFolded(const Char* a, const Char* b) {
  for (; *a != 0 && *b != 0; ++a, ++b) {
    if (Fold(*a) != Fold(*b)) return false;
  }
  return *a == *b;
}

// Two texts of known lengths equal when folded.
template <typename Char>
bool EqualFolded(const Char* a, size_t aLength, const Char* b, size_t bLength) {
  if (aLength != bLength) return false;
  for (size_t i = 0; i < aLength; ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

}  // namespace lobbystore::platform::ascii

#endif  // LOBBYSTORE_PLATFORM_ASCII_H_
