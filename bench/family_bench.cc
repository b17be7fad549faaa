// Family records of 4 KB and 64 KB: the writer beside a baseline that
// writes the stamp and the data beside the file, flushes and moves them over
// it; the reader beside one that opens, sizes and reads the file.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "lobbystore/host_services.h"
#include "lobbystore/interfaces.h"
#include "support/bench_env.h"

namespace lobbystore::bench {
namespace {

// Times writing and reading one family record through the library and through bare file calls. A
// record on the baseline side is an 8-byte stamp followed by the data. The library reader needs a
// record that is recent by its host's configuration, so its benchmark first writes one with the
// library's writer and then attaches a DayConfig. The baselines keep to their own file in the same
// folder, so they do not disturb the library's record.
constexpr int32_t kFamilyId = 77;
constexpr const char16_t* kFamilyFile = u"config\\Dynamic\\FamilyInfo\\77.data";
constexpr const char16_t* kBaselineFile =
    u"config\\Dynamic\\FamilyInfo\\Baseline.data";
constexpr const char16_t* kBaselineNew =
    u"config\\Dynamic\\FamilyInfo\\Baseline.new";
constexpr uint32_t kStampSize = 8;

// Every record is recent: the host allows a day.
class DayConfig final : public ConfigSource {
 public:
  void LS_CALL Unused0() override {}
  void LS_CALL Unused1() override {}
  void LS_CALL Unused2() override {}
  void LS_CALL Unused3() override {}
  void LS_CALL Unused4() override {}
  // Ignores which setting is asked for and the last argument, and answers 24 with success each
  // time. The reader can thus ask under any name and still gets the day-long limit.
  int32_t LS_CALL GetConfigInt(const char16_t*, const char16_t*, int32_t* value,
                               int32_t) override {
    *value = 24;
    return 1;
  }
};

// Builds a new vector on each call, so callers fetch it once, before the timed loop.
std::vector<uint8_t> Record(int64_t size) {
  return std::vector<uint8_t>(static_cast<size_t>(size), 0x3C);
}

void WriteFamilyInfo_Library(benchmark::State& state) {
  Object<IFamilyInfoWriter> writer(kFamilyInfoWriterId);
  const std::vector<uint8_t> data = Record(state.range(0));
  for (auto _ : state) {
    Require(writer->WriteFamilyInfo(kFamilyId, data.data(),
                                    static_cast<uint32_t>(data.size())) == 1,
            "write family");
  }
}
BENCHMARK(WriteFamilyInfo_Library)
    ->Arg(4 << 10)
    ->Arg(64 << 10)
    ->Unit(benchmark::kMicrosecond);

void WriteFamilyInfo_Baseline(benchmark::State& state) {
  const auto path = DataFolder::Get().Native(kBaselineFile);
  const auto side = DataFolder::Get().Native(kBaselineNew);
  PutFile(path, {});
  const std::vector<uint8_t> data = Record(state.range(0));
  const uint64_t stamp = 13400000000u;
  for (auto _ : state) {
    const auto* stampBytes = reinterpret_cast<const uint8_t*>(&stamp);
    Require(BareRewrite(side, path, {{stampBytes, kStampSize}, data}),
            "baseline write");
  }
}
BENCHMARK(WriteFamilyInfo_Baseline)
    ->Arg(4 << 10)
    ->Arg(64 << 10)
    ->Unit(benchmark::kMicrosecond);

void ReadFamilyInfo_Library(benchmark::State& state) {
  const std::vector<uint8_t> data = Record(state.range(0));
  {
    // The library's own writer makes this record, so its stamp is fresh when the reader checks it.
    // The inner scope ends the writer before the reader is created.
    Object<IFamilyInfoWriter> writer(kFamilyInfoWriterId);
    Require(writer->WriteFamilyInfo(kFamilyId, data.data(),
                                    static_cast<uint32_t>(data.size())) == 1,
            "the record to read");
  }
  Object<IFamilyInfoReader> reader(kFamilyInfoReaderId);
  DayConfig config;
  reader->SetConfigSource(&config);
  // Exactly the size of the data; the stamp is not delivered to the caller.
  std::vector<uint8_t> out(data.size());
  for (auto _ : state) {
    Require(reader->ReadFamilyInfo(kFamilyId, out.data(),
                                   static_cast<uint32_t>(out.size())) == 1,
            "read family");
  }
  // The config is declared after the reader and so is destroyed before it. Clearing the source
  // here keeps the reader from holding a pointer to a dead object.
  reader->ClearConfigSource();
}
BENCHMARK(ReadFamilyInfo_Library)
    ->Arg(4 << 10)
    ->Arg(64 << 10)
    ->Unit(benchmark::kMicrosecond);

void ReadFamilyInfo_Baseline(benchmark::State& state) {
  const auto path = DataFolder::Get().Native(kBaselineFile);
  // The stamp's 8 bytes stay zero, since the loop reads the stamp but does not judge it. With 4 KB
  // of data the file has 8 + 4096 = 4104 bytes.
  std::vector<uint8_t> bytes(kStampSize);
  const std::vector<uint8_t> data = Record(state.range(0));
  bytes.insert(bytes.end(), data.begin(), data.end());
  PutFile(path, bytes);
  std::vector<uint8_t> out(data.size());
  for (auto _ : state) {
    BareFile file;
    uint64_t stamp = 0;
    // The size is checked before any read, so both reads, the stamp at 0 and the data from 8, lie
    // inside the file.
    Require(file.Open(path, BareFile::Mode::kRead) &&
                file.Size() == bytes.size() &&
                file.ReadAt(&stamp, kStampSize, 0) &&
                file.ReadAt(out.data(), static_cast<uint32_t>(out.size()),
                            kStampSize),
            "baseline read");
    benchmark::DoNotOptimize(stamp);
  }
}
BENCHMARK(ReadFamilyInfo_Baseline)
    ->Arg(4 << 10)
    ->Arg(64 << 10)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lobbystore::bench
