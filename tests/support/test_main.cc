// Test main shared by every test program: after each test, the host kit
// must hold no block, module object or cipher that the test left behind.
#include <gtest/gtest.h>

#include <cstdio>

#include "hostkit.h"
#include "support/other_process.h"

namespace {

// Compares the host kit's counters before and after each test, so a leak is charged to the test
// that caused it. With 3 live blocks at the start and 5 at the end, it reports 2. GoogleTest
// destroys the fixture before OnTestEnd, so blocks held by fixture members have been released by
// then.
class LeakCheck : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo&) override {
    blocks_ = hostkit_alloc_live_blocks();
    objects_ = hostkit_loader_live_objects();
    ciphers_ = hostkit_cipher_live_objects();
    strayFrees_ =
        hostkit_alloc_unknown_frees() + hostkit_loader_unknown_releases();
  }
  void OnTestEnd(const testing::TestInfo& info) override {
    const int blocks = hostkit_alloc_live_blocks() - blocks_;
    const int objects = hostkit_loader_live_objects() - objects_;
    const int ciphers = hostkit_cipher_live_objects() - ciphers_;
    const int strayFrees = hostkit_alloc_unknown_frees() +
                           hostkit_loader_unknown_releases() - strayFrees_;
    if (blocks != 0 || objects != 0 || ciphers != 0 || strayFrees != 0) {
      std::printf(
          "LEAK in %s.%s: %d blocks, %d module objects, %d ciphers, "
          "%d frees or releases of unknown pointers\n",
          info.test_suite_name(), info.name(), blocks, objects, ciphers,
          strayFrees);
      // Stays set for the rest of the run, since main asks only once, at the end.
      leaked_ = true;
    }
  }
  bool leaked() const { return leaked_; }

 private:
  int blocks_ = 0;
  int objects_ = 0;
  int ciphers_ = 0;
  int strayFrees_ = 0;
  bool leaked_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  int exitCode = 0;
  // A run that one of these two calls takes over ends here with its own exit code and runs no
  // tests.
  if (lobbystore::test::RunHoldIfAsked(argc, argv, &exitCode)) return exitCode;
  if (lobbystore::test::RunStepIfAsked(argc, argv, &exitCode)) return exitCode;
  testing::InitGoogleTest(&argc, argv);
  auto* check = new LeakCheck;  // owned by the listener list
  testing::UnitTest::GetInstance()->listeners().Append(check);
  const int result = RUN_ALL_TESTS();
  // Printing a leak does not fail a GoogleTest test, so the exit code is forced to 1 even when all
  // tests passed.
  if (check->leaked()) {
    std::printf("host kit reports leaked blocks or objects\n");
    return 1;
  }
  return result;
}
