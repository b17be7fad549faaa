// The host kit's MemoryAllocator: counting, refusal modes, bad frees.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "hostkit.h"
#include "lobbystore/abi.h"
#include "lobbystore/host_services.h"

namespace {

using lobbystore::MemoryAllocator;

// Tests the block allocator obtained through GetFactory, with the hostkit_alloc_ functions setting
// its refusals and fill and reading back its counters. Those counters and modes belong to the kit,
// not to a fixture, so they outlive a test. The fixture therefore resets them on both sides of
// each test, and the exact counts expected below depend on that. Blocks are freed by the tests
// themselves, which then check that the live count has returned to zero.
class AllocatorTest : public testing::Test {
 protected:
  void SetUp() override { hostkit_alloc_reset(); }
  void TearDown() override { hostkit_alloc_reset(); }

  // Runs while the fixture is constructed, before SetUp, so GetFactory must not be refusing at
  // that point.
  MemoryAllocator* allocator_ = static_cast<MemoryAllocator*>(
      GetFactory(lobbystore::kMemoryAllocatorService));
};

TEST(FactoryTest, AnswersServicesFiveAndEightOnly) {
  EXPECT_NE(GetFactory(lobbystore::kObjectLoaderService), nullptr);
  EXPECT_NE(GetFactory(lobbystore::kMemoryAllocatorService), nullptr);
  // Two requests give the same pointer: the service is one shared object, not a new one for each
  // caller.
  EXPECT_EQ(GetFactory(lobbystore::kMemoryAllocatorService),
            GetFactory(lobbystore::kMemoryAllocatorService));
  for (int32_t service : {-1, 0, 1, 4, 6, 7, 9, 0x7fffffff}) {
    EXPECT_EQ(GetFactory(service), nullptr) << service;
  }
  // Refusal covers both services and stays on until withdrawn. Leaving it on would give later
  // fixtures a null allocator_.
  hostkit_factory_refuse(1);
  EXPECT_EQ(GetFactory(lobbystore::kObjectLoaderService), nullptr);
  EXPECT_EQ(GetFactory(lobbystore::kMemoryAllocatorService), nullptr);
  hostkit_factory_refuse(0);
  EXPECT_NE(GetFactory(lobbystore::kMemoryAllocatorService), nullptr);
}

TEST_F(AllocatorTest, ServesCountsAndFillsBlocks) {
  int owner = 0;
  // A size of 0 is a valid request. It yields a non-null pointer of its own, so a and b differ and
  // can be freed separately.
  void* a = allocator_->Allocate(&owner, 0);
  void* b = allocator_->Allocate(&owner, 0);
  auto* c = static_cast<uint8_t*>(allocator_->Allocate(nullptr, 40));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(a, b);
  // The zero-size blocks count like any other: two of them plus the 40-byte block make three live
  // blocks and three requests.
  EXPECT_EQ(hostkit_alloc_live_blocks(), 3);
  EXPECT_EQ(hostkit_alloc_requests(), 3);
  EXPECT_EQ(hostkit_alloc_last_size(), 40u);
  // Never zeroed: callers clear blocks themselves.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(c[i], 0xCD) << i;
  c[39] = 0;  // writable to the last byte
  allocator_->Free(a);
  allocator_->Free(b);
  allocator_->Free(c);
  EXPECT_EQ(hostkit_alloc_live_blocks(), 0);
  EXPECT_EQ(hostkit_alloc_unknown_frees(), 0);
}

TEST_F(AllocatorTest, RefusesTheNextRequests) {
  hostkit_alloc_refuse_next(2);
  EXPECT_EQ(allocator_->Allocate(nullptr, 8), nullptr);
  EXPECT_EQ(allocator_->Allocate(nullptr, 9), nullptr);
  void* block = allocator_->Allocate(nullptr, 10);
  EXPECT_NE(block, nullptr);
  // Refused requests are counted too, so two refusals and one success give 3 requests but only 1
  // live block.
  EXPECT_EQ(hostkit_alloc_requests(), 3);
  EXPECT_EQ(hostkit_alloc_live_blocks(), 1);
  allocator_->Free(block);
}

TEST_F(AllocatorTest, RefusesEveryRequestAfterABudget) {
  hostkit_alloc_refuse_after(2);
  std::vector<void*> served;
  for (int i = 0; i < 5; ++i) {
    void* block = allocator_->Allocate(nullptr, 16);
    // With a budget of 2, the turns i = 0 and 1 are served and i = 2, 3 and 4 get null.
    EXPECT_EQ(block != nullptr, i < 2) << i;
    if (block != nullptr) served.push_back(block);
  }
  EXPECT_EQ(hostkit_alloc_live_blocks(), 2);
  // A negative budget lifts the limit, so the next request is served although the old budget was
  // spent.
  hostkit_alloc_refuse_after(-1);
  void* again = allocator_->Allocate(nullptr, 16);
  EXPECT_NE(again, nullptr);
  served.push_back(again);

  // refuse_next comes first and does not use up the budget.
  hostkit_alloc_refuse_after(1);
  // Three requests follow: the first is eaten by refuse_next, the second uses the budget of 1, and
  // the third finds it spent.
  hostkit_alloc_refuse_next(1);
  EXPECT_EQ(allocator_->Allocate(nullptr, 1), nullptr);
  void* last = allocator_->Allocate(nullptr, 1);
  EXPECT_NE(last, nullptr);
  served.push_back(last);
  EXPECT_EQ(allocator_->Allocate(nullptr, 1), nullptr);

  // The reset lifts the spent budget and restarts the request count, which is why the single
  // request after it reads as 1.
  hostkit_alloc_reset();
  void* after_reset = allocator_->Allocate(nullptr, 1);
  EXPECT_NE(after_reset, nullptr);
  served.push_back(after_reset);
  EXPECT_EQ(hostkit_alloc_requests(), 1);
  // Blocks served before the reset are freed here as well, and the live count must still end at
  // zero.
  for (void* block : served) allocator_->Free(block);
  EXPECT_EQ(hostkit_alloc_live_blocks(), 0);
}

TEST_F(AllocatorTest, IgnoresNullForeignAndDoubleFrees) {
  int foreign = 0;
  void* block = allocator_->Allocate(nullptr, 4);
  ASSERT_NE(block, nullptr);
  allocator_->Free(nullptr);
  allocator_->Free(&foreign);
  allocator_->Free(block);
  allocator_->Free(block);
  // Freeing null is not counted. The two unknown frees are the address of foreign and the second
  // free of block.
  EXPECT_EQ(hostkit_alloc_unknown_frees(), 2);
  EXPECT_EQ(hostkit_alloc_live_blocks(), 0);
}

TEST_F(AllocatorTest, FillsWithTheChosenByteOrFreshRandomBytes) {
  hostkit_alloc_fill(0x5A);
  auto* fixed = static_cast<uint8_t*>(allocator_->Allocate(nullptr, 16));
  ASSERT_NE(fixed, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(fixed[i], 0x5A) << i;
  // A value of -1 selects random filling instead of a fixed byte.
  hostkit_alloc_fill(-1);
  auto* a = static_cast<uint8_t*>(allocator_->Allocate(nullptr, 64));
  auto* b = static_cast<uint8_t*>(allocator_->Allocate(nullptr, 64));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(std::vector<uint8_t>(a, a + 64), std::vector<uint8_t>(b, b + 64));
  // More than one distinct value shows that the bytes vary within a block, not just from one block
  // to the next.
  EXPECT_NE(std::set<uint8_t>(a, a + 64).size(), 1u);
  for (void* block : {static_cast<void*>(fixed), static_cast<void*>(a),
                      static_cast<void*>(b)}) {
    allocator_->Free(block);
  }
}

// A fuzz run chooses random bytes for good: a reset, which a run uses to
// serve again, keeps them, and a fixed default comes back the same way.
TEST_F(AllocatorTest, AResetRestoresTheDefaultFillChosen) {
  hostkit_alloc_default_fill(-1);
  hostkit_alloc_reset();
  auto* a = static_cast<uint8_t*>(allocator_->Allocate(nullptr, 64));
  ASSERT_NE(a, nullptr);
  EXPECT_NE(std::set<uint8_t>(a, a + 64).size(), 1u);
  hostkit_alloc_default_fill(0xCD);
  hostkit_alloc_reset();
  auto* b = static_cast<uint8_t*>(allocator_->Allocate(nullptr, 16));
  ASSERT_NE(b, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(b[i], 0xCD) << i;
  allocator_->Free(a);
  allocator_->Free(b);
}

// Strict mode turns the misuse the counters only record into the end of
// the run, where a sanitizer or a fuzzer sees it.
TEST_F(AllocatorTest, StrictModeEndsTheProcessAtADoubleFree) {
  // The threadsafe style runs the test binary afresh for the child, and strict mode is switched on
  // only inside the statement that child executes.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        hostkit_strict_misuse(1);
        void* block = allocator_->Allocate(nullptr, 4);
        allocator_->Free(block);
        allocator_->Free(block);
      },
      "hostkit: Free of");
  hostkit_strict_misuse(0);
}

}  // namespace
