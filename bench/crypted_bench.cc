// The encrypted files: the record queue, the in-place encryptor and the two
// .as texts, beside baselines that read, run the same cipher over the same
// bytes and write with bare calls.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <vector>

#include "crypted/crypted_keys.h"
#include "lobbystore/interfaces.h"
#include "support/bench_env.h"

namespace lobbystore::bench {
namespace {

constexpr const char16_t* kQueueFile = u"config\\Dynamic\\SIStorg.dat";
constexpr const char16_t* kBaselineQueue = u"config\\Dynamic\\Baseline.dat";
constexpr const char16_t* kBaselineNew = u"config\\Dynamic\\Baseline.new";
// A queue file opens with an unencrypted 4-byte word, the record count plus this offset: 100
// records are stored as 0x5349 + 100 = 0x53AD.
constexpr uint32_t kCountOffset = 0x5349u;
constexpr uint32_t kEntrySize = 2728;
// A record is a 12-byte head of length, type and entry count, then its entries; with one entry
// that makes 2740 bytes.
constexpr uint32_t kRecordSize = 12 + kEntrySize;

// length goes in as the room in sealed and comes back as the bytes written, so the final resize
// cuts the buffer to the real size.
std::vector<uint8_t> Encrypt(const std::vector<uint8_t>& plain,
                             const uint8_t* key) {
  std::vector<uint8_t> sealed(
      Cipher()->GetOutputSize(static_cast<uint32_t>(plain.size())));
  uint32_t length = static_cast<uint32_t>(sealed.size());
  Require(Cipher()->Encrypt(plain.data(), static_cast<uint32_t>(plain.size()),
                            key, sealed.data(), &length) == 1,
          "encrypt");
  sealed.resize(length);
  return sealed;
}

// Relies on the plain text being no longer than its sealed form, since the buffer gets the sealed
// size and is cut down afterwards.
std::vector<uint8_t> Decrypt(const uint8_t* sealed, uint32_t size,
                             const uint8_t* key) {
  std::vector<uint8_t> plain(size);
  uint32_t length = size;
  Require(Cipher()->Decrypt(sealed, size, key, plain.data(), &length) == 1,
          "decrypt");
  plain.resize(length);
  return plain;
}

void PutRecord(std::vector<uint8_t>* plain, uint32_t type) {
  const size_t at = plain->size();
  // at is taken before the resize and data() after it, because growing the vector can move its
  // bytes. The new part is filled with the low byte of type, 300 giving 44, and the head then
  // overwrites its first 12 bytes.
  plain->resize(at + kRecordSize, static_cast<uint8_t>(type));
  const uint32_t head[3] = {kRecordSize, type, 1};
  std::memcpy(plain->data() + at, head, sizeof(head));
}

// The bytes of a queue of count one-entry records under key.
const std::vector<uint8_t>& QueueBytes(int count, const uint8_t* key) {
  // The cache is keyed by the address of the key, not its bytes, so a caller must pass a pointer
  // that stays the same and whose contents do not change. Returned references stay valid, as
  // std::map does not move its elements when others are added.
  static std::map<std::pair<int, const uint8_t*>, std::vector<uint8_t>> made;
  auto& bytes = made[{count, key}];
  if (!bytes.empty()) return bytes;
  std::vector<uint8_t> plain;
  for (int i = 0; i < count; ++i) PutRecord(&plain, static_cast<uint32_t>(i));
  const uint32_t header = static_cast<uint32_t>(count) + kCountOffset;
  bytes.assign(reinterpret_cast<const uint8_t*>(&header),
               reinterpret_cast<const uint8_t*>(&header) + 4);
  // The records are encrypted as one run, not one by one, which is why the baselines decrypt the
  // whole queue to add or read a record.
  const std::vector<uint8_t> sealed = Encrypt(plain, key);
  bytes.insert(bytes.end(), sealed.begin(), sealed.end());
  return bytes;
}

const uint8_t* QueueKey() {
  // Static, so that the address returned is the same in each call, which the cache in QueueBytes
  // depends on.
  static uint8_t key[crypted::kKeyLength];
  crypted::CopyKeyBytes(crypted::kSiRecordKeyText, key, crypted::kKeyLength);
  return key;
}

const std::vector<uint8_t> kEntry(kEntrySize, 0x42);

// An append lengthens the queue, so the file is laid again, untimed, before each pass; otherwise
// the queue would grow beyond the length under test.
void AppendRecord_Library(benchmark::State& state) {
  const int queued = static_cast<int>(state.range(0));
  const auto path = DataFolder::Get().Native(kQueueFile);
  Object<ISiRecordStorage> queue(kSiRecordStorageId);
  for (auto _ : state) {
    state.PauseTiming();
    PutFile(path, QueueBytes(queued, QueueKey()));
    state.ResumeTiming();
    Require(queue->AppendRecord(7, 1, kEntry.data()) == 1, "append");
  }
}
BENCHMARK(AppendRecord_Library)
    ->Arg(1)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);

// Read, decrypt, add the record, encrypt, write beside, move over.
void AppendRecord_Baseline(benchmark::State& state) {
  const int queued = static_cast<int>(state.range(0));
  const auto path = DataFolder::Get().Native(kBaselineQueue);
  const auto newPath = DataFolder::Get().Native(kBaselineNew);
  for (auto _ : state) {
    state.PauseTiming();
    PutFile(path, QueueBytes(queued, kBaselineKey));
    state.ResumeTiming();
    const std::vector<uint8_t> bytes = BareReadWhole(path);
    std::vector<uint8_t> plain =
        Decrypt(bytes.data() + 4, static_cast<uint32_t>(bytes.size()) - 4,
                kBaselineKey);
    PutRecord(&plain, 7);
    const std::vector<uint8_t> sealed = Encrypt(plain, kBaselineKey);
    const uint32_t header = static_cast<uint32_t>(queued + 1) + kCountOffset;
    const auto* headerBytes = reinterpret_cast<const uint8_t*>(&header);
    Require(BareRewrite(newPath, path, {{headerBytes, 4}, sealed}),
            "baseline write and move");
  }
}
BENCHMARK(AppendRecord_Baseline)
    ->Arg(1)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);

constexpr int kDrained = 1000;

void ReadRecordDrain_Library(benchmark::State& state) {
  const auto path = DataFolder::Get().Native(kQueueFile);
  Object<ISiRecordStorage> queue(kSiRecordStorageId);
  for (auto _ : state) {
    state.PauseTiming();
    PutFile(path, QueueBytes(kDrained, QueueKey()));
    state.ResumeTiming();
    uint32_t type = 0, count = 0;
    uint8_t* entries = nullptr;
    int32_t remaining = 0;
    int records = 0;
    // A result other than 1 ends the drain. Since a pass empties the queue, it is laid again
    // untimed each time, and the count below shows that the loop did not end early.
    while (queue->ReadRecord(&type, &count, &entries, &remaining) == 1) {
      benchmark::DoNotOptimize(entries[0]);
      ++records;
    }
    Require(records == kDrained, "drained every record");
  }
}
BENCHMARK(ReadRecordDrain_Library)->Unit(benchmark::kMicrosecond);

void ReadRecordDrain_Baseline(benchmark::State& state) {
  const auto path = DataFolder::Get().Native(kBaselineQueue);
  for (auto _ : state) {
    state.PauseTiming();
    PutFile(path, QueueBytes(kDrained, kBaselineKey));
    state.ResumeTiming();
    const std::vector<uint8_t> bytes = BareReadWhole(path);
    const std::vector<uint8_t> plain =
        Decrypt(bytes.data() + 4, static_cast<uint32_t>(bytes.size()) - 4,
                kBaselineKey);
    Require(BareDelete(path), "baseline delete");
    int records = 0;
    for (size_t at = 0; at + 12 <= plain.size(); ++records) {
      uint32_t size = 0;
      std::memcpy(&size, plain.data() + at, 4);
      benchmark::DoNotOptimize(plain[at + 12]);
      at += size;
    }
    Require(records == kDrained, "baseline drained every record");
  }
}
BENCHMARK(ReadRecordDrain_Baseline)->Unit(benchmark::kMicrosecond);

// The shift by 20 turns megabytes into bytes, 64 giving 67,108,864. The buffer is kept per size,
// so it is not built again in each pass.
const std::vector<uint8_t>& PlainFile(int megabytes) {
  static std::map<int, std::vector<uint8_t>> made;
  auto& bytes = made[megabytes];
  if (bytes.empty())
    bytes.assign(size_t{static_cast<size_t>(megabytes)} << 20, 0x61);
  return bytes;
}

// A pass leaves the file encrypted, so the plain text is laid again, untimed, before the next.
// path is kept outside the loop because the call gets a pointer into it.
void EncryptFileInPlace_Library(benchmark::State& state) {
  const int megabytes = static_cast<int>(state.range(0));
  const std::u16string path =
      DataFolder::Get().Path(u"config\\Dynamic\\AdIndex.dat");
  Object<IAdIndexEncryptor> encryptor(kAdIndexEncryptorId);
  for (auto _ : state) {
    state.PauseTiming();
    PutFile(DataFolder::Get().Native(u"config\\Dynamic\\AdIndex.dat"),
            PlainFile(megabytes));
    state.ResumeTiming();
    Require(encryptor->EncryptFileInPlace(path.c_str()) == 1,
            "encrypt in place");
  }
}
BENCHMARK(EncryptFileInPlace_Library)
    ->Arg(1)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond);

void EncryptFileInPlace_Baseline(benchmark::State& state) {
  const int megabytes = static_cast<int>(state.range(0));
  const auto path = DataFolder::Get().Native(u"config\\Dynamic\\Baseline.ad");
  const auto work = DataFolder::Get().Native(u"config\\Dynamic\\Baseline.tmp");
  for (auto _ : state) {
    state.PauseTiming();
    PutFile(path, PlainFile(megabytes));
    state.ResumeTiming();
    const std::vector<uint8_t> sealed =
        Encrypt(BareReadWhole(path), kBaselineKey);
    Require(BareRewrite(work, path, {sealed}), "baseline write and move");
  }
}
BENCHMARK(EncryptFileInPlace_Baseline)
    ->Arg(1)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond);

// chn.as and eng.as of 256 KB of text each, read and decrypted once per
// Initialize ... Uninitialize round.
void PutAsFiles() {
  static bool laid = false;
  if (laid) return;
  // Zeroed first because just 15 bytes are asked for here, where QueueKey asks for kKeyLength;
  // bytes that the copy does not reach stay zero.
  uint8_t key[crypted::kKeyLength] = {};
  crypted::CopyKeyBytes(crypted::kAsFileKeyText, key, 15);
  const std::vector<uint8_t> text(256 * 1024, 0x41);
  // Both library files get these same sealed bytes. baseline.as holds the same text under
  // kBaselineKey, so the cipher has an equal amount of work on either side.
  const std::vector<uint8_t> sealed = Encrypt(text, key);
  PutFile(DataFolder::Get().Native(u"config\\Original\\chn.as"), sealed);
  PutFile(DataFolder::Get().Native(u"config\\Original\\eng.as"), sealed);
  PutFile(DataFolder::Get().Native(u"config\\Original\\baseline.as"),
          Encrypt(text, kBaselineKey));
  laid = true;
}

void AsFileReaderRound_Library(benchmark::State& state) {
  PutAsFiles();
  Object<IAsFileReader> reader(kAsFileReaderId);
  for (auto _ : state) {
    Require(reader->Initialize() == 1, "initialize");
    uint32_t chn = 0, eng = 0;
    Require(reader->GetChnData(&chn) != nullptr &&
                reader->GetEngData(&eng) != nullptr,
            "both texts");
    // Ends the round so that the next Initialize starts afresh and the cost of reading and
    // decrypting is met in each pass.
    reader->Uninitialize();
  }
}
BENCHMARK(AsFileReaderRound_Library)->Unit(benchmark::kMicrosecond);

void AsFileReaderRound_Baseline(benchmark::State& state) {
  PutAsFiles();
  const auto path = DataFolder::Get().Native(u"config\\Original\\baseline.as");
  for (auto _ : state) {
    for (int text = 0; text < 2; ++text) {
      const std::vector<uint8_t> sealed = BareReadWhole(path);
      benchmark::DoNotOptimize(Decrypt(
          sealed.data(), static_cast<uint32_t>(sealed.size()), kBaselineKey));
    }
  }
}
BENCHMARK(AsFileReaderRound_Baseline)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lobbystore::bench
