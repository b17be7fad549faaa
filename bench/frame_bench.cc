// The formatting and path work every operation does before it touches a
// file, and the cost of a log line below its level (which must be nothing).
#include <benchmark/benchmark.h>

#include "frame/log_switch.h"
#include "frame/paths.h"
#include "frame/text.h"

namespace {

struct QuietSwitch : lobbystore::LogSwitch {};

void BM_FormatLogLine(benchmark::State& state) {
  char16_t out[1024];
  const lobbystore::FormatArg args[] = {123456u, 7, u"C:\\Client\\config"};
  for (auto _ : state) {
    benchmark::DoNotOptimize(lobbystore::FormatText(
        out, 1023, u"Get a section, size: %u, uin: %d path %s", args, 3));
  }
}
BENCHMARK(BM_FormatLogLine);

void BM_ResolveDataPath(benchmark::State& state) {
  char16_t out[lobbystore::kPathCapacity];
  for (auto _ : state) {
    benchmark::DoNotOptimize(lobbystore::ResolveDataPath(
        u"config\\Dynamic\\Buddies.dat", out, lobbystore::kPathCapacity));
  }
}
BENCHMARK(BM_ResolveDataPath);

void BM_LogLineBelowLevel(benchmark::State& state) {
  QuietSwitch quiet;  // level 0: nothing is formatted
  for (auto _ : state) {
    lobbystore::LogInfo(quiet, u"%d, %d, %s", 1, 2, u"text");
  }
}
BENCHMARK(BM_LogLineBelowLevel);

}  // namespace
