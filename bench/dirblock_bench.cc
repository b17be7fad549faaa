// The directory-server block data: block files and the game and server
// information files, of 4 KB and 256 KB of data, beside baselines that
// read the same bytes, or write them beside the file, flush and move them
// over it, as the library's saves do.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "frame/host_services.h"
#include "lobbystore/interfaces.h"
#include "lobbystore/records.h"
#include "support/bench_env.h"

namespace lobbystore::bench {
namespace {

// Compares the library's block and information storage with plain file code doing the same work.
// BlockBytes and InfoBytes build complete file images, which the load and hash benchmarks lay on
// disk before their loops start. The library side then works through a Blocks object, while the
// baselines go through BareSave, BareLoad and BareHash on files of their own. Setup stays ahead of
// the loop, so the time covers the storage calls and what each pass must release. A library call
// that does not return 1, or a baseline step that fails, goes to Require.
constexpr uint32_t kBlockId = 42;
// The number in the name is kBlockId. The load benchmarks lay this file themselves and then ask
// the library for that id, so the two must change together.
constexpr const char16_t* kBlockFile = u"Config\\Dynamic\\DirBlock\\42.dat";
constexpr const char16_t* kBaselineBlock =
    u"Config\\Dynamic\\DirBlock\\Baseline.dat";
constexpr const char16_t* kGameInfoFile = u"Config\\Dynamic\\GameInfo.dat";
constexpr const char16_t* kSvrInfoFile = u"Config\\Dynamic\\SvrInfo.dat";
constexpr const char16_t* kBaselineInfo = u"Config\\Dynamic\\BaselineInfo.dat";
// Both kinds of baseline save write here first. The name is free again after each save, because
// the file is moved over its target.
constexpr const char16_t* kBaselineNew = u"Config\\Dynamic\\Baseline.new";
// Four 4-byte words: the id, the two further words and the data length at offset 12.
constexpr uint32_t kBlockHeaderSize = 16;
constexpr uint32_t kHashSize = 16;
// The 16 hash bytes, then a 4-byte data length at offset 16.
constexpr uint32_t kInfoHeaderSize = 20;

using Blocks = Object<IDirServerBlockDataStorage>;

// The buffers are built on first use and live until the program ends, so callers may keep
// references and raw pointers to them. Just two sizes exist: 4096 gives the small one, and any
// other value gives the 256 KB one, whatever was asked for. A new Arg therefore needs a buffer
// here.
const std::vector<uint8_t>& Data(int64_t size) {
  static std::vector<uint8_t> small(4 << 10, 0x5A);
  static std::vector<uint8_t> large(256 << 10, 0xA5);
  return size == static_cast<int64_t>(small.size()) ? small : large;
}

const uint8_t kHash[kHashSize] = {1, 2,  3,  4,  5,  6,  7,  8,
                                  9, 10, 11, 12, 13, 14, 15, 16};

// The block borrows the bytes instead of copying them, so the vector must outlive it; Data's
// statics do. The words 7 and 9 are the ones BlockBytes puts in its header.
DirTreeBlock BlockOf(const std::vector<uint8_t>& data) {
  DirTreeBlock block{};
  block.Id = kBlockId;
  block.Word1 = 7;
  block.Word2 = 9;
  block.Length = static_cast<uint32_t>(data.size());
  // Data is not a pointer to const, so the cast is needed to pass shared bytes. They are handed
  // over as input to a save.
  block.Data = const_cast<uint8_t*>(data.data());
  return block;
}

// The file of a block or an information record: a header, then the data.
std::vector<uint8_t> FileOf(const void* header, uint32_t headerSize,
                            const std::vector<uint8_t>& data) {
  // Sized once for both parts: a block of 4096 bytes makes 16 + 4096 = 4112, an information record
  // 20 + 4096 = 4116. The header must have headerSize readable bytes.
  std::vector<uint8_t> bytes(headerSize + data.size());
  std::memcpy(bytes.data(), header, headerSize);
  std::memcpy(bytes.data() + headerSize, data.data(), data.size());
  return bytes;
}

// The word order must match what the library reads, as LoadDirBlock_Library gives it this very
// image and requires success.
std::vector<uint8_t> BlockBytes(const std::vector<uint8_t>& data) {
  const uint32_t header[4] = {kBlockId, 7, 9,
                              static_cast<uint32_t>(data.size())};
  return FileOf(header, kBlockHeaderSize, data);
}

std::vector<uint8_t> InfoBytes(const std::vector<uint8_t>& data) {
  uint8_t header[kInfoHeaderSize];
  std::memcpy(header, kHash, kHashSize);
  const uint32_t length = static_cast<uint32_t>(data.size());
  // The length is copied as raw bytes in the machine's own order, right behind the hash, and
  // BareLoad takes it out in the same way.
  std::memcpy(header + kHashSize, &length, 4);
  return FileOf(header, kInfoHeaderSize, data);
}

// A whole-file save as the library makes it: beside, flushed, moved over.
void BareSave(const std::filesystem::path& path,
              const std::vector<uint8_t>& bytes) {
  const auto side = DataFolder::Get().Native(kBaselineNew);
  BareFile out;
  // The && chain fixes the order and stops at the first failure, so a side file that was not fully
  // written never replaces the target. The flush comes before the move so that the final name does
  // not point at data still waiting to be written, and the file is closed before it is moved.
  // Where kRewritesFlush is false the flush is skipped.
  Require(out.Open(side, BareFile::Mode::kCreate) &&
              out.Write(bytes.data(), static_cast<uint32_t>(bytes.size())) &&
              (!kRewritesFlush || out.Flush()) && out.Close() &&
              BareReplace(side, path),
          "baseline save");
}

// Reads the length at lengthAt, then that many bytes after the header.
void BareLoad(const std::filesystem::path& path, uint32_t lengthAt,
              uint32_t headerSize, std::vector<uint8_t>* data) {
  BareFile file;
  // Large enough for the bigger of the two headers. A caller's headerSize may not exceed 20, and
  // lengthAt + 4 must lie within it.
  uint8_t header[kInfoHeaderSize];
  Require(file.Open(path, BareFile::Mode::kRead) &&
              file.ReadAt(header, headerSize, 0),
          "baseline header");
  uint32_t length = 0;
  std::memcpy(&length, header + lengthAt, 4);
  // Callers pass the same vector on each pass, so it allocates on the first one and afterwards the
  // size is unchanged. For a 4 KB block, the word at 12 gives 4096 and the data is read from
  // offset 16.
  data->resize(length);
  Require(file.ReadAt(data->data(), length, headerSize), "baseline data");
}

void BareHash(const std::filesystem::path& path, uint32_t hashAt) {
  BareFile file;
  uint8_t hash[kHashSize];
  Require(file.Open(path, BareFile::Mode::kRead) &&
              file.ReadAt(hash, kHashSize, hashAt),
          "baseline hash");
  // Nothing else uses the bytes read; this makes them count as used.
  benchmark::DoNotOptimize(hash[0]);
}

void SaveDirBlock_Library(benchmark::State& state) {
  // Created before the loop, so making the storage object is not part of the measured time.
  Blocks blocks(kDirServerBlockDataStorageId);
  const DirTreeBlock block = BlockOf(Data(state.range(0)));
  for (auto _ : state) {
    Require(blocks->SaveDirBlock(&block) == 1, "save block");
  }
}
// The arguments are byte counts, 4096 and 262144, and match the two buffers that Data holds.
BENCHMARK(SaveDirBlock_Library)
    ->Arg(4 << 10)
    ->Arg(256 << 10)
    ->Unit(benchmark::kMicrosecond);

void SaveDirBlock_Baseline(benchmark::State& state) {
  const auto path = DataFolder::Get().Native(kBaselineBlock);
  // An empty file is laid first, so that the first save also moves over an existing file, like the
  // later ones.
  PutFile(path, {});
  // Header and data are joined once, ahead of the loop; each timed pass only writes the finished
  // image.
  const std::vector<uint8_t> bytes = BlockBytes(Data(state.range(0)));
  for (auto _ : state) BareSave(path, bytes);
}
BENCHMARK(SaveDirBlock_Baseline)
    ->Arg(4 << 10)
    ->Arg(256 << 10)
    ->Unit(benchmark::kMicrosecond);

void LoadDirBlock_Library(benchmark::State& state) {
  // The file is laid directly, not saved through the library, so this benchmark does not depend on
  // SaveDirBlock having run.
  PutFile(DataFolder::Get().Native(kBlockFile),
          BlockBytes(Data(state.range(0))));
  Blocks blocks(kDirServerBlockDataStorageId);
  for (auto _ : state) {
    DirTreeBlock block{};
    Require(blocks->LoadDirBlock(kBlockId, &block) == 1, "load block");
    // Each load hands back a buffer that the caller must release through the host's allocator.
    // Without this, every pass would leave one behind, up to 256 KB each. The release is part of
    // the measured time.
    GetMemoryAllocator()->Free(block.Data);
  }
}
BENCHMARK(LoadDirBlock_Library)
    ->Arg(4 << 10)
    ->Arg(256 << 10)
    ->Unit(benchmark::kMicrosecond);

void LoadDirBlock_Baseline(benchmark::State& state) {
  const auto path = DataFolder::Get().Native(kBaselineBlock);
  PutFile(path, BlockBytes(Data(state.range(0))));
  std::vector<uint8_t> data;
  for (auto _ : state) {
    // Offset 12 skips the three words ahead of the length.
    BareLoad(path, 12, kBlockHeaderSize, &data);
    benchmark::DoNotOptimize(data.data());
  }
}
BENCHMARK(LoadDirBlock_Baseline)
    ->Arg(4 << 10)
    ->Arg(256 << 10)
    ->Unit(benchmark::kMicrosecond);

void LoadDirBlockHash_Library(benchmark::State& state) {
  // One size is enough, since the call asks for kHashSize bytes and not for the data.
  PutFile(DataFolder::Get().Native(kBlockFile), BlockBytes(Data(4 << 10)));
  Blocks blocks(kDirServerBlockDataStorageId);
  uint8_t hash[kHashSize];
  for (auto _ : state) {
    Require(blocks->LoadDirBlockHash(kBlockId, hash, kHashSize) == 1,
            "block hash");
  }
}
BENCHMARK(LoadDirBlockHash_Library)->Unit(benchmark::kMicrosecond);

void LoadDirBlockHash_Baseline(benchmark::State& state) {
  const auto path = DataFolder::Get().Native(kBaselineBlock);
  PutFile(path, BlockBytes(Data(4 << 10)));
  for (auto _ : state) BareHash(path, 12);
}
BENCHMARK(LoadDirBlockHash_Baseline)->Unit(benchmark::kMicrosecond);

// The game and the server information share their code; each is measured.
template <bool kGame>
void SaveInfo_Library(benchmark::State& state) {
  Blocks blocks(kDirServerBlockDataStorageId);
  const std::vector<uint8_t>& data = Data(state.range(0));
  const uint32_t size = static_cast<uint32_t>(data.size());
  for (auto _ : state) {
    // kGame is a compile-time constant, so the choice between the two calls is fixed in each
    // instantiation.
    const int32_t saved =
        kGame ? blocks->SaveGameInfo(kHash, kHashSize, data.data(), size)
              : blocks->SaveSvrInfo(kHash, kHashSize, data.data(), size);
    Require(saved == 1, "save info");
  }
}

// One baseline serves both the game and the server runs, because InfoBytes gives both the same
// layout.
void SaveInfo_Baseline(benchmark::State& state) {
  const auto path = DataFolder::Get().Native(kBaselineInfo);
  PutFile(path, {});
  const std::vector<uint8_t> bytes = InfoBytes(Data(state.range(0)));
  for (auto _ : state) BareSave(path, bytes);
}

template <bool kGame>
void LoadInfo_Library(benchmark::State& state) {
  PutFile(DataFolder::Get().Native(kGame ? kGameInfoFile : kSvrInfoFile),
          InfoBytes(Data(state.range(0))));
  Blocks blocks(kDirServerBlockDataStorageId);
  for (auto _ : state) {
    uint8_t* data = nullptr;
    uint32_t length = 0;
    const int32_t loaded = kGame ? blocks->LoadGameInfo(&data, &length)
                                 : blocks->LoadSvrInfo(&data, &length);
    // The pointer starts as null and is checked along with the result, so a load that reports
    // success without a buffer is caught too.
    Require(loaded == 1 && data != nullptr, "load info");
    GetMemoryAllocator()->Free(data);
  }
}

void LoadInfo_Baseline(benchmark::State& state) {
  const auto path = DataFolder::Get().Native(kBaselineInfo);
  PutFile(path, InfoBytes(Data(state.range(0))));
  std::vector<uint8_t> data;
  for (auto _ : state) {
    // Here the length follows the 16 hash bytes.
    BareLoad(path, 16, kInfoHeaderSize, &data);
    benchmark::DoNotOptimize(data.data());
  }
}

// The wrappers give each case a plain function name, which BENCHMARK uses as the name in the
// report. The Library and Baseline names of a pair differ only in their ending.
void SaveGameInfo_Library(benchmark::State& state) {
  SaveInfo_Library<true>(state);
}
void SaveGameInfo_Baseline(benchmark::State& state) {
  SaveInfo_Baseline(state);
}
void LoadGameInfo_Library(benchmark::State& state) {
  LoadInfo_Library<true>(state);
}
void LoadGameInfo_Baseline(benchmark::State& state) {
  LoadInfo_Baseline(state);
}
void SaveSvrInfo_Library(benchmark::State& state) {
  SaveInfo_Library<false>(state);
}
void SaveSvrInfo_Baseline(benchmark::State& state) { SaveInfo_Baseline(state); }
void LoadSvrInfo_Library(benchmark::State& state) {
  LoadInfo_Library<false>(state);
}
void LoadSvrInfo_Baseline(benchmark::State& state) { LoadInfo_Baseline(state); }
BENCHMARK(SaveGameInfo_Library)
    ->Arg(4 << 10)
    ->Arg(256 << 10)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(SaveGameInfo_Baseline)
    ->Arg(4 << 10)
    ->Arg(256 << 10)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadGameInfo_Library)
    ->Arg(4 << 10)
    ->Arg(256 << 10)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadGameInfo_Baseline)
    ->Arg(4 << 10)
    ->Arg(256 << 10)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(SaveSvrInfo_Library)
    ->Arg(4 << 10)
    ->Arg(256 << 10)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(SaveSvrInfo_Baseline)
    ->Arg(4 << 10)
    ->Arg(256 << 10)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadSvrInfo_Library)
    ->Arg(4 << 10)
    ->Arg(256 << 10)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadSvrInfo_Baseline)
    ->Arg(4 << 10)
    ->Arg(256 << 10)
    ->Unit(benchmark::kMicrosecond);

void LoadGameInfoHash_Library(benchmark::State& state) {
  PutFile(DataFolder::Get().Native(kGameInfoFile), InfoBytes(Data(4 << 10)));
  Blocks blocks(kDirServerBlockDataStorageId);
  uint8_t hash[kHashSize];
  for (auto _ : state) {
    Require(blocks->LoadGameInfoHash(hash, kHashSize) == 1, "info hash");
  }
}
BENCHMARK(LoadGameInfoHash_Library)->Unit(benchmark::kMicrosecond);

void LoadGameInfoHash_Baseline(benchmark::State& state) {
  const auto path = DataFolder::Get().Native(kBaselineInfo);
  PutFile(path, InfoBytes(Data(4 << 10)));
  // The hash opens an information file, so it is read from offset 0.
  for (auto _ : state) BareHash(path, 0);
}
BENCHMARK(LoadGameInfoHash_Baseline)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lobbystore::bench
