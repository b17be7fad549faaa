// What a durable whole-file save costs: a bare rewrite in place (create
// always, write, close), the same written beside and moved over the old
// file without flushes, and the save as the library makes it (beside,
// flushed, moved, folder flushed). Sizes as the block and queue files have.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frame/whole_file.h"
#include "platform/platform.h"

namespace {

namespace platform = lobbystore::platform;

// Lives for one run of a benchmark function and takes its files with it when it goes. The files
// are opened inside the timing loops, so they are closed before the folder is removed.
struct BenchFolder {
  BenchFolder() {
    root = std::filesystem::temp_directory_path() /
           ("lobbystore-bench-" + std::to_string(platform::UnixTime()));
    std::filesystem::create_directories(root);
  }
  ~BenchFolder() { std::filesystem::remove_all(root); }
  std::u16string File(const char* name) const {
    return (root / name).u16string();
  }
  std::filesystem::path root;
};

// A write that reports success but stores fewer bytes than asked counts as failure.
bool WriteAll(platform::File& file, const std::vector<uint8_t>& data) {
  uint32_t written = 0;
  return file.Write(data.data(), static_cast<uint32_t>(data.size()),
                    &written) &&
         written == data.size();
}

void BM_BareRewrite(benchmark::State& state) {
  BenchFolder folder;
  const std::u16string path = folder.File("bare.dat");
  const std::vector<uint8_t> data(static_cast<size_t>(state.range(0)), 7);
  for (auto _ : state) {
    // Reopening with kCreateAlways empties the file before the new bytes arrive, so the old
    // contents are gone if the write is cut short; the other two forms avoid that.
    platform::File file = platform::File::Open(
        path.c_str(), platform::Access::kWrite, platform::Share::kNone,
        platform::Disposition::kCreateAlways);
    benchmark::DoNotOptimize(WriteAll(file, data) && file.Close());
  }
}
// The argument is the file size in bytes, read back through state.range(0): 4 << 10 is 4096 and
// 256 << 10 is 262144.
BENCHMARK(BM_BareRewrite)->Arg(4 << 10)->Arg(256 << 10);

void BM_BesideWithoutFlush(benchmark::State& state) {
  BenchFolder folder;
  const std::u16string path = folder.File("beside.dat");
  const std::u16string side = folder.File("beside.new");
  const std::vector<uint8_t> data(static_cast<size_t>(state.range(0)), 7);
  for (auto _ : state) {
    // The side file is in the same folder as its target, so the move stays a rename within one
    // volume and copies no data.
    platform::File file = platform::File::Open(
        side.c_str(), platform::Access::kWrite, platform::Share::kNone,
        platform::Disposition::kCreateAlways);
    // Close comes before the move, since a file held without sharing cannot be moved on Windows.
    const bool ok = WriteAll(file, data) && file.Close();
    // From the second round on, path already exists, so the move has to replace it.
    benchmark::DoNotOptimize(
        ok && platform::MoveFile(side.c_str(), path.c_str(), true));
  }
}
BENCHMARK(BM_BesideWithoutFlush)->Arg(4 << 10)->Arg(256 << 10);

void BM_DurableReplacement(benchmark::State& state) {
  BenchFolder folder;
  const std::u16string path = folder.File("durable.dat");
  const std::vector<uint8_t> data(static_cast<size_t>(state.range(0)), 7);
  for (auto _ : state) {
    benchmark::DoNotOptimize(lobbystore::ReplaceWholeFile(
        path.c_str(), data.data(), static_cast<uint32_t>(data.size())));
  }
}
BENCHMARK(BM_DurableReplacement)->Arg(4 << 10)->Arg(256 << 10);

}  // namespace
