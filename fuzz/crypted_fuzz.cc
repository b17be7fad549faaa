// Arbitrary SIStorg.dat contents through the record queue: an append on top
// of the file and a drain; then the file as it came, with one record read,
// an append beside the loaded set, and either the rest drained or the end
// of the object with records still loaded. Then appends of many entries
// from an empty queue, checked against a model: a drain gives back every
// record as it was appended, in order, and counts past the format's limit
// are refused.
//
// Input: one byte of choices (bit 0: the real AES-GCM cipher instead of the
// fuzz build's pass-through, so that a fuzzed file then tests the refusal
// of damaged data and the model the real encryption; bit 1: the object
// ends with records loaded; bit 2: the model's records are large; bit 3:
// the model runs, when the counts' top two bits are set too), one byte of
// entry counts for the model's appends, then the file: with the
// pass-through cipher the plain header followed by the plain records.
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

  // Straight into the file system: the queue's own opens are what is
  // under test, not the harness's.
  void WriteQueue(const uint8_t* data, size_t size) const {
    if (!fuzz::memory_fs::PutFile(queueFile_, data, size)) std::abort();
  }

 private:
  char16_t queue_[lobbystore::kPathCapacity] = {};
  const std::string queueFile_ = fuzz::GamePath("config/Dynamic/SIStorg.dat");
};

// Copies out every entry byte of a record handed out, as a host would, so
// that a pointer or count that reaches outside the plain data shows (the
// sanitizer checks a copy's whole range at once).
void Touch(const uint8_t* entries, uint32_t count) {
  static std::vector<uint8_t> copy;
  copy.assign(entries, entries + size_t{count} *
                                     lobbystore::SiRecordStorage::kEntrySize);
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

uint32_t Le32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) |
         (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) |
         (static_cast<uint32_t>(bytes[3]) << 24);
}

// Appends three records whose entry counts come from the input, then
// drains the queue and compares. Large records have up to 21 entries
// (57 KB) each, others up to 6: the queue is rewritten whole at each append, so
// the large ones cost a run many times over.
void AppendManyAndDrain(const Folder& folder, uint8_t counts, bool large) {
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
    const int32_t step = large ? 6 : 1;
    const int32_t count = 1 + ((counts >> (2 * i)) & 3) * step + i;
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

ISiRecordStorage* NewQueue() {
  return static_cast<ISiRecordStorage*>(
      CreateObject(lobbystore::kSiRecordStorageId));
}

// The queue holds exactly the one record appended to a queue that had
// none: its header counts one, and the sealed part is the record itself
// through the pass-through cipher, or that and the cipher's overhead.
void CheckLoneRecord(bool realCipher, uint32_t type,
                     const std::vector<uint8_t>& entries) {
  std::vector<uint8_t> file;
  Check(fuzz::memory_fs::GetFile(fuzz::GamePath("config/Dynamic/SIStorg.dat"),
                                 &file));
  constexpr uint32_t kHeader = 4;
  constexpr uint32_t kGcmOverhead = 28;
  const uint32_t recordSize =
      lobbystore::SiRecordStorage::kRecordHeadSize + uint32_t(entries.size());
  Check(file.size() == kHeader + recordSize + (realCipher ? kGcmOverhead : 0));
  Check(Le32(file.data()) == 1 + lobbystore::SiRecordStorage::kCountOffset);
  if (realCipher) return;
  Check(Le32(file.data() + 4) == recordSize && Le32(file.data() + 8) == type &&
        Le32(file.data() + 12) == 1 &&
        std::memcmp(file.data() + 16, entries.data(), entries.size()) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Folder folder;
  static const std::vector<uint8_t> entries(
      lobbystore::SiRecordStorage::kEntrySize, 0x5A);
  if (size < 2) return 0;
  const uint8_t choices = data[0];
  const bool realCipher = choices & 1;
  const bool endLoaded = choices & 2;
  const bool largeModel = choices & 4;
  const bool model = (choices & 8) != 0 && (data[1] & 0xC0) == 0xC0;
  const uint8_t counts = data[1];
  data += 2;
  size -= 2;
  hostkit_cipher_pass_through(realCipher ? 0 : 1);

  // An append on top of the file as it came; a refused one leaves the file
  // as it was, which the reads below take as it came.
  folder.WriteQueue(data, size);
  ISiRecordStorage* queue = NewQueue();
  if (queue->AppendRecord(size > 0 ? data[0] : 0, 1, entries.data()) == 1) {
    Drain(queue);
  }
  queue->Release();

  // The file as it came: one record read (which takes the file, readable
  // or not), an append beside the loaded set, which starts a new file,
  // then either the rest drained (and after it the new file) or the end of
  // the object with records still loaded.
  folder.WriteQueue(data, size);
  queue = NewQueue();
  uint32_t type = 0;
  uint32_t count = 0;
  uint8_t* first = nullptr;
  int32_t remaining = 0;
  if (queue->ReadRecord(&type, &count, &first, &remaining) == 1) {
    Touch(first, count);
  }
  Check(!lobbystore::platform::PathExists(folder.queue()));
  Check(queue->AppendRecord(2, 1, entries.data()) == 1);
  CheckLoneRecord(realCipher, 2, entries);
  if (!endLoaded) Drain(queue);
  queue->Release();

  // The model's appends cost a run several times over, so they get an
  // eighth of the runs, half of those with large records.
  if (model) AppendManyAndDrain(folder, counts, largeModel);
  lobbystore::platform::DeleteFile(folder.queue());

  if (hostkit_alloc_live_blocks() != 0 || hostkit_cipher_live_objects() != 0) {
    std::abort();
  }
  return 0;
}
