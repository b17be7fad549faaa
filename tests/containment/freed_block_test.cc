// No block that the library frees holds proxy password text. The global
// operators new and delete of this program look through every block freed
// while a scan is armed for the start of the password, as UTF-16 and as
// 8-bit text: a buffer that grows as characters are appended leaves such a
// start behind in the block it gives up. (Blocks that the C library or the
// system frees directly are not seen.)
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "account/account_test_util.h"
#include "lobbystore/interfaces.h"
#include "support/test_env.h"

namespace {

constexpr size_t kHead = alignof(std::max_align_t);

// What the scan looks for; set before it is armed.
unsigned char wide[8];
unsigned char narrow[4];
std::atomic<bool> armed{false};
std::atomic<int> blocksHoldingText{0};

bool Holds(const unsigned char* block, size_t size, const unsigned char* text,
           size_t length) {
  for (size_t i = 0; i + length <= size; ++i) {
    if (std::memcmp(block + i, text, length) == 0) return true;
  }
  return false;
}

void* Allocate(size_t size) noexcept {
  void* block = std::malloc(size + kHead);
  if (block == nullptr) return nullptr;
  *static_cast<size_t*>(block) = size;
  return static_cast<char*>(block) + kHead;
}

void* AllocateOrThrow(size_t size) {
  void* block = Allocate(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

// Every freed block is cleared after the look, so that a block handed out
// again while the scan is armed shows nothing of what was freed before.
void Free(void* pointer) noexcept {
  if (pointer == nullptr) return;
  void* block = static_cast<char*>(pointer) - kHead;
  auto* bytes = static_cast<unsigned char*>(pointer);
  const size_t size = *static_cast<size_t*>(block);
  if (armed.load() && (Holds(bytes, size, wide, sizeof(wide)) ||
                       Holds(bytes, size, narrow, sizeof(narrow)))) {
    ++blocksHoldingText;
  }
  std::memset(bytes, 0, size);
  std::free(block);
}

}  // namespace

void* operator new(size_t size) { return AllocateOrThrow(size); }
void* operator new[](size_t size) { return AllocateOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void operator delete(void* pointer) noexcept { Free(pointer); }
void operator delete[](void* pointer) noexcept { Free(pointer); }
void operator delete(void* pointer, size_t) noexcept { Free(pointer); }
void operator delete[](void* pointer, size_t) noexcept { Free(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
  Free(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
  Free(pointer);
}

namespace lobbystore::test {
namespace {

// Forty characters, as in the report that found the leftovers.
constexpr char16_t kPassword[] = u"Qz8#Wm2!Kd9$Lp4^Vn7&Xb1*Hj6(Ty3)Rc5-Gf0+";

class FreedBlockTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    for (size_t i = 0; i < 4; ++i) {
      wide[2 * i] = static_cast<unsigned char>(kPassword[i]);
      wide[2 * i + 1] = 0;
      narrow[i] = static_cast<unsigned char>(kPassword[i]);
    }
  }

  // Blocks freed during step that held the password's start.
  template <typename Step>
  int FreedWithText(Step step) {
    blocksHoldingText = 0;
    armed = true;
    step();
    armed = false;
    return blocksHoldingText.load();
  }

  static ProxySettings WithPassword() {
    ProxySettings settings = {};
    settings.Size = sizeof(ProxySettings);
    settings.IfUseProxy = 1;
    for (size_t i = 0; kPassword[i] != 0; ++i) {
      settings.ProxyUserPwd[i] = kPassword[i];
    }
    return settings;
  }
};

TEST_F(FreedBlockTest, NoFreedBlockHoldsThePassword) {
  ProxySettings settings = WithPassword();
  int32_t result = 0;
  EXPECT_EQ(0, FreedWithText(
                   [&] { result = storage()->WriteProxySettings(&settings); }))
      << "writing";
  EXPECT_EQ(1, result);
  ProxySettings read = {};
  EXPECT_EQ(
      0, FreedWithText([&] { result = storage()->ReadProxySettings(&read); }))
      << "reading the protected form";
  EXPECT_EQ(1, result);
  EXPECT_EQ(std::u16string(kPassword), std::u16string(read.ProxyUserPwd));

  // A password stored in the clear, as an older writer left it, in both
  // encodings of a settings file.
  const std::string clear =
      "[ProxySet]\r\nProxyUserPwd=" + ToUtf8(kPassword) + "\r\n";
  for (const std::vector<uint8_t>& file :
       {AnsiFile(clear), Utf16File(ToU16(clear))}) {
    Put(kInfoIni, file);
    ProxySettings old = {};
    EXPECT_EQ(
        0, FreedWithText([&] { result = storage()->ReadProxySettings(&old); }))
        << "reading the clear form";
    EXPECT_EQ(std::u16string(kPassword), std::u16string(old.ProxyUserPwd));
    // Sealing it over the clear one reads and replaces the old text.
    EXPECT_EQ(0, FreedWithText([&] {
                result = storage()->WriteProxySettings(&settings);
              }))
        << "writing over the clear form";
    EXPECT_EQ(1, result);
  }
}

}  // namespace
}  // namespace lobbystore::test
