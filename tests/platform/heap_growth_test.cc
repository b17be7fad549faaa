// What the platform layer keeps on the heap for good: the global operators
// new and delete of this program count the bytes alive, and a test repeats
// a step that must leave nothing behind.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "platform/platform.h"
#include "platform/testing/test_seam.h"

namespace {

std::atomic<int64_t> liveBytes{0};

// Each block carries its size in front, so that delete can count it.
constexpr size_t kHead = alignof(std::max_align_t);

void* CountedAllocate(size_t size) noexcept {
  void* block = std::malloc(size + kHead);
  if (block == nullptr) return nullptr;
  *static_cast<size_t*>(block) = size;
  liveBytes += static_cast<int64_t>(size);
  return static_cast<char*>(block) + kHead;
}

void* CountedAllocateOrThrow(size_t size) {
  void* block = CountedAllocate(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void CountedFree(void* pointer) noexcept {
  if (pointer == nullptr) return;
  void* block = static_cast<char*>(pointer) - kHead;
  liveBytes -= static_cast<int64_t>(*static_cast<size_t*>(block));
  std::free(block);
}

}  // namespace

void* operator new(size_t size) { return CountedAllocateOrThrow(size); }
void* operator new[](size_t size) { return CountedAllocateOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return CountedAllocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return CountedAllocate(size);
}
void operator delete(void* pointer) noexcept { CountedFree(pointer); }
void operator delete[](void* pointer) noexcept { CountedFree(pointer); }
void operator delete(void* pointer, size_t) noexcept { CountedFree(pointer); }
void operator delete[](void* pointer, size_t) noexcept { CountedFree(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
  CountedFree(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
  CountedFree(pointer);
}

namespace lobbystore::platform {
namespace {

// A test that forgets the executable's path before every step (as a fuzz
// target does with each input) must not pile up a copy per step.
TEST(HeapGrowthTest, ForgettingTheExecutablePathKeepsOneCopy) {
  char16_t path[1024];
  SetExecutablePathForTesting(nullptr);
  ASSERT_GT(KnownExecutablePath(path, 1024), 0u);
  const int64_t before = liveBytes.load();
  for (int i = 0; i < 200; ++i) {
    SetExecutablePathForTesting(i % 2 == 0 ? nullptr : u"/elsewhere/host.exe");
    ASSERT_GT(KnownExecutablePath(path, 1024), 0u);
  }
  SetExecutablePathForTesting(nullptr);
  ASSERT_GT(KnownExecutablePath(path, 1024), 0u);
  // Room for a copy or two of the path, not for one per step.
  EXPECT_LT(liveBytes.load() - before, 4096);
}

}  // namespace
}  // namespace lobbystore::platform
