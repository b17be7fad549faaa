// Arbitrary SIStorg.dat contents through the record queue: an append on top
// of the file and a drain; a drain of the file as it came; a read, an append
// and the end of the object with records loaded. Then appends of many
// entries from an empty queue, checked against a model: a drain gives back
// every record as it was appended, in order, and counts past the format's
// limit are refused.
//
// Input: one byte of choices (bit 0: the real AES-GCM cipher instead of the
// fuzz build's pass-through, so that a fuzzed file then tests the refusal
// of damaged data and the model the real encryption), one byte of entry
// counts for the model's appends, then the file: with the pass-through
// cipher the plain header followed by the plain records.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "crypted/si_record_storage.h"
#include "frame/paths.h"
#include "hostkit.h"
#include "lobbystore/abi.h"
#include "lobbystore/interfaces.h"
#include "memory_host.h"
#include "platform/platform.h"

namespace {

using lobbystore::ISiRecordStorage;

// The executable's folder, in memory, with config\Dynamic.
class Folder {
 public:
  Folder() {
    fuzz::UseMemoryHost();
    fuzz::memory_fs::MakeFolders(fuzz::GamePath("config/Dynamic"));
    lobbystore::ResolveDataPath(u"config\\Dynamic\\SIStorg.dat", queue_,
                                lobbystore::kPathCapacity);
  }

  const char16_t* queue() const { return queue_; }

 private:
  char16_t queue_[lobbystore::kPathCapacity] = {};
};

void WriteQueue(const Folder& folder, const uint8_t* data, size_t size) {
  lobbystore::platform::File file = lobbystore::platform::File::Open(
      folder.queue(), lobbystore::platform::Access::kWrite,
      lobbystore::platform::Share::kNone,
      lobbystore::platform::Disposition::kCreateAlways);
  if (!file.IsOpen()) std::abort();
  uint32_t written = 0;
  if (size > 0 && !file.Write(data, static_cast<uint32_t>(size), &written)) {
    std::abort();
  }
}

// Hands out every record, reading each entry byte so that a pointer or
// count that reaches outside the plain data shows.
void Drain(ISiRecordStorage* queue) {
  uint32_t type = 0;
  uint32_t count = 0;
  uint8_t* entries = nullptr;
  int32_t remaining = 0;
  volatile uint8_t sum = 0;
  while (queue->ReadRecord(&type, &count, &entries, &remaining) == 1) {
    const size_t bytes =
        size_t{count} * lobbystore::SiRecordStorage::kEntrySize;
    for (size_t i = 0; i < bytes; ++i) sum = sum + entries[i];
    if (remaining == 0) break;
  }
}

struct Record {
  uint32_t type;
  int32_t count;
  std::vector<uint8_t> entries;
};

// A pattern whose period (251, a prime) divides no entry or record size, so
// that an entry moved, cut or mixed with another shows; copied in blocks,
// since a byte loop would cost more than the queue itself.
std::vector<uint8_t> EntriesOf(int32_t count, uint8_t seed) {
  constexpr size_t kPeriod = 251;
  std::vector<uint8_t> bytes(size_t(count) *
                             lobbystore::SiRecordStorage::kEntrySize);
  uint8_t period[kPeriod];
  for (size_t i = 0; i < kPeriod; ++i) {
    period[i] = static_cast<uint8_t>(seed + i * 31);
  }
  for (size_t at = 0; at < bytes.size(); at += kPeriod) {
    std::memcpy(bytes.data() + at, period,
                std::min(kPeriod, bytes.size() - at));
  }
  return bytes;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

// Appends three records whose entry counts come from the input (up to 19
// entries, 52 KB, each), then drains the queue and compares.
void AppendManyAndDrain(const Folder& folder, uint8_t counts) {
  lobbystore::platform::DeleteFile(folder.queue());
  std::vector<Record> model;
  auto* queue = static_cast<ISiRecordStorage*>(
      CreateObject(lobbystore::kSiRecordStorageId));
  // Counts the format cannot hold are refused before any entry is read.
  const uint8_t one[lobbystore::SiRecordStorage::kEntrySize] = {};
  for (int32_t refused :
       {0, -1, INT32_MIN, lobbystore::SiRecordStorage::kMaxEntryCount + 1,
        INT32_MAX}) {
    Check(queue->AppendRecord(9, refused, one) == 0);
  }
  for (int i = 0; i < 3; ++i) {
    const int32_t count = 1 + ((counts >> (2 * i)) & 3) * 6 + i;
    Record record{static_cast<uint32_t>(100 + i), count,
                  EntriesOf(count, static_cast<uint8_t>(counts + i))};
    Check(queue->AppendRecord(record.type, record.count,
                              record.entries.data()) == 1);
    model.push_back(std::move(record));
  }
  queue->Release();

  queue = static_cast<ISiRecordStorage*>(
      CreateObject(lobbystore::kSiRecordStorageId));
  for (size_t i = 0; i < model.size(); ++i) {
    uint32_t type = 0;
    uint32_t count = 0;
    uint8_t* entries = nullptr;
    int32_t remaining = -1;
    Check(queue->ReadRecord(&type, &count, &entries, &remaining) == 1);
    Check(type == model[i].type &&
          count == static_cast<uint32_t>(model[i].count) &&
          remaining == static_cast<int32_t>(model.size() - i - 1) &&
          std::memcmp(entries, model[i].entries.data(),
                      model[i].entries.size()) == 0);
  }
  queue->Release();
  // The drain took the file away.
  Check(!lobbystore::platform::PathExists(folder.queue()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Folder folder;
  static const std::vector<uint8_t> entries(
      lobbystore::SiRecordStorage::kEntrySize, 0x5A);
  if (size < 2) return 0;
  const bool realCipher = data[0] & 1;
  const uint8_t counts = data[1];
  data += 2;
  size -= 2;
  hostkit_cipher_pass_through(realCipher ? 0 : 1);

  WriteQueue(folder, data, size);
  auto* queue = static_cast<ISiRecordStorage*>(
      CreateObject(lobbystore::kSiRecordStorageId));
  queue->AppendRecord(size > 0 ? data[0] : 0, 1, entries.data());
  Drain(queue);
  queue->Release();

  WriteQueue(folder, data, size);
  queue = static_cast<ISiRecordStorage*>(
      CreateObject(lobbystore::kSiRecordStorageId));
  Drain(queue);
  queue->Release();

  // One record handed out, an append beside the loaded set, and the object
  // ends with the rest still loaded.
  WriteQueue(folder, data, size);
  queue = static_cast<ISiRecordStorage*>(
      CreateObject(lobbystore::kSiRecordStorageId));
  uint32_t type = 0;
  uint32_t count = 0;
  uint8_t* first = nullptr;
  int32_t remaining = 0;
  queue->ReadRecord(&type, &count, &first, &remaining);
  queue->AppendRecord(2, 1, entries.data());
  queue->Release();

  // The model's appends move a few hundred kilobytes through the cipher, so
  // they get a quarter of the runs.
  if ((counts & 0xC0) == 0xC0) AppendManyAndDrain(folder, counts);
  lobbystore::platform::DeleteFile(folder.queue());

  if (hostkit_alloc_live_blocks() != 0 || hostkit_cipher_live_objects() != 0) {
    std::abort();
  }
  return 0;
}
