// The Windows build only: our settings engine (the POSIX backend's, built in
// here) against the system's private-profile functions on the same file,
// seven keys of Info.ini read, and written with a changed value each. The
// "library" column is our engine, the "baseline" the system's functions.
#include <benchmark/benchmark.h>

#if defined(_WIN32)
#include <windows.h>

#include <string>
#include <vector>

#include "platform/posix/settings_engine.h"
#include "support/bench_env.h"

namespace lobbystore::bench {
namespace {

namespace settings = platform::settings;

// The two engines work on separate files, so what one writes is never what the other reads.
constexpr const char16_t* kEngineFile = u"config\\Dynamic\\Engine.ini";
constexpr const char16_t* kSystemFile = u"config\\Dynamic\\System.ini";
constexpr const char16_t* kSection = u"ProxySet";
const char16_t* const kKeys[] = {
    u"IfUseProxy",   u"ProxyIP",     u"ProxyPort", u"ProxyUserName",
    u"ProxyUserPwd", u"ProxyDomain", u"ProxyType"};

// Puts back the same starting text before each benchmark's loop, so values left by an earlier
// write run do not carry over. ProxyUserPwd is present but empty, which makes one of the seven
// reads return an empty value.
void PutInfo(const char16_t* relative) {
  PutFile(DataFolder::Get().Native(relative),
          Utf16File(u"[Public]\r\nLastLumoUin=20005\r\n[ProxySet]\r\n"
                    u"IfUseProxy=1\r\nProxyIP=10.1.2.3\r\nProxyPort=8080\r\n"
                    u"ProxyUserName=someone\r\nProxyUserPwd=\r\n"
                    u"ProxyDomain=example\r\nProxyType=1\r\n"));
}

// wchar_t is 16 bits on Windows, so the same units can be viewed in place. Nothing is copied,
// which keeps conversion out of the timed loops, and the result lives only as long as text does.
const wchar_t* Wide(const char16_t* text) {
  return reinterpret_cast<const wchar_t*>(text);
}

std::vector<uint8_t> ReadWhole(BareFile& file) {
  std::vector<uint8_t> bytes(file.Size());
  Require(file.ReadAt(bytes.data(), static_cast<uint32_t>(bytes.size()), 0),
          "engine read");
  return bytes;
}

// Read once, parsed once, every key answered from the document.
void ProfileRead_Library(benchmark::State& state) {
  PutInfo(kEngineFile);
  const auto path = DataFolder::Get().Native(kEngineFile);
  char16_t out[64];
  for (auto _ : state) {
    // Open, read and parse sit inside the loop, so a round pays for the whole path from disk to
    // values; the file closes at the end of each round.
    BareFile file;
    Require(file.Open(path, BareFile::Mode::kRead), "engine open");
    const std::vector<uint8_t> bytes = ReadWhole(file);
    const settings::Document document =
        settings::Parse(bytes.data(), bytes.size());
    for (const char16_t* key : kKeys) {
      const settings::Key* found = settings::Find(document, kSection, key);
      // An absent key yields an empty string, matching the L"" default given to the system's
      // function, and 64 is the length of out in characters, not bytes.
      settings::CopyValue(found != nullptr ? found->value.c_str() : u"", out,
                          64);
    }
    benchmark::DoNotOptimize(out[0]);
  }
}
BENCHMARK(ProfileRead_Library)->Unit(benchmark::kMicrosecond);

void ProfileRead_Baseline(benchmark::State& state) {
  PutInfo(kSystemFile);
  const std::u16string path = DataFolder::Get().Path(kSystemFile);
  wchar_t out[64];
  for (auto _ : state) {
    for (const char16_t* key : kKeys) {
      // This function answers one key per call, so a round makes seven calls on the file, where
      // the library's side opens and parses it once.
      GetPrivateProfileStringW(Wide(kSection), Wide(key), L"", out, 64,
                               Wide(path.c_str()));
    }
    benchmark::DoNotOptimize(out[0]);
  }
}
BENCHMARK(ProfileRead_Baseline)->Unit(benchmark::kMicrosecond);

// Each key written as its own call does it: read, parse, set, write back.
void ProfileWrite_Library(benchmark::State& state) {
  PutInfo(kEngineFile);
  const auto path = DataFolder::Get().Native(kEngineFile);
  int round = 0;
  for (auto _ : state) {
    // round is raised before the test, so round 1 writes 8, round 2 writes 7, and so on. Neither
    // is a starting value in PutInfo, so each key gets a changed value in every round.
    const char16_t* value = (++round % 2 == 0) ? u"7" : u"8";
    for (const char16_t* key : kKeys) {
      // Declared inside the key loop so that it closes before the next key's open: BareFile opens
      // without sharing on Windows, and a handle still held would make that open fail.
      BareFile file;
      Require(file.Open(path, BareFile::Mode::kReadWrite), "engine open");
      const std::vector<uint8_t> bytes = ReadWhole(file);
      settings::Document document = settings::Parse(bytes.data(), bytes.size());
      if (!settings::Set(&document, kSection, key, value)) continue;
      const std::vector<uint8_t> out = settings::Serialize(document);
      Require(file.WriteAt(out.data(), static_cast<uint32_t>(out.size()), 0),
              "engine write");
    }
  }
}
BENCHMARK(ProfileWrite_Library)->Unit(benchmark::kMicrosecond);

void ProfileWrite_Baseline(benchmark::State& state) {
  PutInfo(kSystemFile);
  const std::u16string path = DataFolder::Get().Path(kSystemFile);
  int round = 0;
  for (auto _ : state) {
    // The same alternation as on the library's side, so the system's functions also get a changed
    // value each time.
    const wchar_t* value = (++round % 2 == 0) ? L"7" : L"8";
    for (const char16_t* key : kKeys) {
      Require(WritePrivateProfileStringW(Wide(kSection), Wide(key), value,
                                         Wide(path.c_str())) != FALSE,
              "system write");
    }
  }
}
BENCHMARK(ProfileWrite_Baseline)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lobbystore::bench

#endif  // _WIN32
