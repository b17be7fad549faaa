// Arbitrary SIStorg.dat contents through the record queue: an append on top
// of the file and a drain; then the file as it came, with one record read
// (which takes the file), a record of several entries appended beside the
// loaded set, and either the rest drained and the new record read back
// against a model, or the end of the object with records still loaded.
// Now and then, appends of many entries from an empty queue, checked
// against a model: a drain gives back every record as it was appended, in
// order, and counts past the format's limit are refused.
//
// Input: the choices and a byte of entry counts for the models' appends,
// from the end (fuzz_input.h), then the file: with the pass-through cipher
// the plain header followed by the plain records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "crypted/si_record_storage.h"
#include "fuzz_input.h"
#include "hostkit.h"
#include "lobbystore/abi.h"
#include "lobbystore/interfaces.h"
#include "memory_host.h"

namespace {

using lobbystore::ISiRecordStorage;
using lobbystore::SiRecordStorage;

void Check(bool condition) {
  if (!condition) std::abort();
}

uint32_t Le32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) |
         (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) |
         (static_cast<uint32_t>(bytes[3]) << 24);
}

// The queue file in the executable's folder, in memory; the harness reads
// and writes it straight, so that only the queue's own opens are timed.
class QueueFile {
 public:
  QueueFile() {
    fuzz::UseMemoryHost();
    fuzz::memory_fs::MakeFolders(fuzz::GamePath("config/Dynamic"));
  }

  void Put(const uint8_t* data, size_t size) const {
    Check(fuzz::memory_fs::PutFile(path_, data, size));
  }
  bool Exists() const { return fuzz::memory_fs::Exists(path_); }
  bool Get(std::vector<uint8_t>* bytes) const {
    return fuzz::memory_fs::GetFile(path_, bytes);
  }
  void Remove() const { fuzz::memory_fs::Remove(path_); }

 private:
  const std::string path_ = fuzz::GamePath("config/Dynamic/SIStorg.dat");
};

ISiRecordStorage* NewQueue() {
  return static_cast<ISiRecordStorage*>(
      CreateObject(lobbystore::kSiRecordStorageId));
}

// Copies out every entry byte of a record handed out, as a host would, so
// that a pointer or count that reaches outside the plain data shows (the
// sanitizer checks a copy's whole range at once).
void Touch(const uint8_t* entries, uint32_t count) {
  static std::vector<uint8_t> copy;
  copy.assign(entries, entries + size_t{count} * SiRecordStorage::kEntrySize);
}

// Hands out every record.
void Drain(ISiRecordStorage* queue) {
  uint32_t type = 0;
  uint32_t count = 0;
  uint8_t* entries = nullptr;
  int32_t remaining = 0;
  while (queue->ReadRecord(&type, &count, &entries, &remaining) == 1) {
    Touch(entries, count);
    if (remaining == 0) break;
  }
}

struct Record {
  uint32_t type;
  int32_t count;
  const uint8_t* entries;
  size_t size() const { return size_t(count) * SiRecordStorage::kEntrySize; }
};

// Entries in a pattern whose period (251, a prime) divides no entry or
// record size, so that an entry moved, cut or mixed with another shows. All
// come from one table made once (a fresh block per record would cost more
// than the queue itself), each record ending where the table ends: a read
// past a record's entries runs out of the table, which the sanitizer sees,
// and records of different counts start the pattern at different phases.
Record RecordOf(uint32_t type, int32_t count) {
  constexpr size_t kPeriod = 251;
  constexpr size_t kMostEntries = 16;
  static const std::vector<uint8_t> pattern = [] {
    std::vector<uint8_t> bytes(kMostEntries * SiRecordStorage::kEntrySize);
    for (size_t i = 0; i < bytes.size(); ++i) {
      bytes[i] = static_cast<uint8_t>((i % kPeriod) * 31);
    }
    return bytes;
  }();
  Check(count > 0 && size_t(count) <= kMostEntries);
  const size_t size = size_t(count) * SiRecordStorage::kEntrySize;
  return {type, count, pattern.data() + pattern.size() - size};
}

// The next read hands out exactly this record, with remaining as given.
void ReadBack(ISiRecordStorage* queue, const Record& record,
              int32_t remaining) {
  uint32_t type = 0;
  uint32_t count = 0;
  uint8_t* entries = nullptr;
  int32_t left = -1;
  Check(queue->ReadRecord(&type, &count, &entries, &left) == 1);
  Check(type == record.type && count == static_cast<uint32_t>(record.count) &&
        left == remaining &&
        std::memcmp(entries, record.entries, record.size()) == 0);
}

// The queue holds exactly the one record appended to a queue that had
// none: its header counts one, and the sealed part is the record itself
// through the pass-through cipher, or that and the cipher's overhead.
void CheckLoneRecord(const QueueFile& file, bool realCipher,
                     const Record& record) {
  std::vector<uint8_t> bytes;
  Check(file.Get(&bytes));
  constexpr uint32_t kHeader = 4;
  constexpr uint32_t kGcmOverhead = 28;
  const uint32_t recordSize =
      SiRecordStorage::kRecordHeadSize + uint32_t(record.size());
  Check(bytes.size() == kHeader + recordSize + (realCipher ? kGcmOverhead : 0));
  Check(Le32(bytes.data()) == 1 + SiRecordStorage::kCountOffset);
  if (realCipher) return;
  Check(Le32(bytes.data() + 4) == recordSize &&
        Le32(bytes.data() + 8) == record.type &&
        Le32(bytes.data() + 12) == static_cast<uint32_t>(record.count) &&
        std::memcmp(bytes.data() + 16, record.entries, record.size()) == 0);
}

// The file as it came: one record read, which takes the file whether it
// could be read or not; a record appended beside the loaded set, which
// starts a new file; then either the rest handed out and the new record
// read back, or the end of the object with records still loaded.
void AppendBesideLoadedSet(const QueueFile& file, bool realCipher,
                           bool endLoaded, uint8_t counts) {
  ISiRecordStorage* queue = NewQueue();
  uint32_t type = 0;
  uint32_t count = 0;
  uint8_t* entries = nullptr;
  int32_t remaining = 0;
  if (queue->ReadRecord(&type, &count, &entries, &remaining) == 1) {
    Touch(entries, count);
  } else {
    remaining = 0;
  }
  Check(!file.Exists());
  const Record beside = RecordOf(counts, 1 + (counts & 7));
  Check(queue->AppendRecord(beside.type, beside.count, beside.entries) == 1);
  CheckLoneRecord(file, realCipher, beside);
  if (!endLoaded) {
    while (remaining > 0 &&
           queue->ReadRecord(&type, &count, &entries, &remaining) == 1) {
      Touch(entries, count);
    }
    ReadBack(queue, beside, 0);
    Check(!file.Exists());
  }
  queue->Release();
}

// Appends three records whose entry counts come from the input, then
// drains the queue and compares. Large records have up to 15 entries
// (41 KB) each, others up to 6: the queue is rewritten whole at each
// append, so the large ones cost a run many times over (and the three stay
// below the size past which the sanitizer maps every block afresh).
void AppendManyAndDrain(const QueueFile& file, uint8_t counts, bool large) {
  file.Remove();
  std::vector<Record> model;
  ISiRecordStorage* queue = NewQueue();
  // Counts the format cannot hold are refused before any entry is read.
  const uint8_t one[SiRecordStorage::kEntrySize] = {};
  for (int32_t refused :
       {0, -1, INT32_MIN, SiRecordStorage::kMaxEntryCount + 1, INT32_MAX}) {
    Check(queue->AppendRecord(9, refused, one) == 0);
  }
  for (int i = 0; i < 3; ++i) {
    const int32_t step = large ? 4 : 1;
    const int32_t count = 1 + ((counts >> (2 * i)) & 3) * step + i;
    // Counts differ within the model (the + i), and so do the patterns.
    const Record record = RecordOf(static_cast<uint32_t>(100 + i), count);
    Check(queue->AppendRecord(record.type, record.count, record.entries) == 1);
    model.push_back(record);
  }
  queue->Release();

  queue = NewQueue();
  for (size_t i = 0; i < model.size(); ++i) {
    ReadBack(queue, model[i], static_cast<int32_t>(model.size() - i - 1));
  }
  queue->Release();
  // The drain took the file away.
  Check(!file.Exists());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const QueueFile file;
  static const std::vector<uint8_t> entry(SiRecordStorage::kEntrySize, 0x5A);
  FuzzedDataProvider input(data, size);
  // The real AES-GCM cipher instead of the pass-through, so that a fuzzed
  // file then tests the refusal of damaged data and the models the real
  // encryption.
  const bool realCipher = input.ConsumeBool();
  // The object ends with records still loaded.
  const bool endLoaded = input.ConsumeBool();
  const bool largeModel = input.ConsumeBool();
  // The many appends cost a run several times over, so they get one run in
  // sixteen, half of those with large records.
  const bool manyAppends = input.ConsumeIntegralInRange(0, 15) == 15;
  const uint8_t counts = input.ConsumeIntegral<uint8_t>();
  const std::vector<uint8_t> bytes = fuzz::TakeRest(input);
  data = bytes.data();
  size = bytes.size();
  hostkit_cipher_pass_through(realCipher ? 0 : 1);

  // An append on top of the file as it came; a refused one leaves the file
  // as it was, which the next step reads as it came.
  file.Put(data, size);
  ISiRecordStorage* queue = NewQueue();
  if (queue->AppendRecord(size > 0 ? data[0] : 0, 1, entry.data()) == 1) {
    Drain(queue);
  }
  queue->Release();

  file.Put(data, size);
  AppendBesideLoadedSet(file, realCipher, endLoaded, counts);

  if (manyAppends) AppendManyAndDrain(file, counts, largeModel);
  file.Remove();

  Check(hostkit_alloc_live_blocks() == 0 && hostkit_cipher_live_objects() == 0);
  return 0;
}
