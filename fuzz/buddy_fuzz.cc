// Arbitrary Buddies.dat contents through every operation of the buddy
// storage. The choices come from the end of the input (FuzzedDataProvider),
// the start of the file is the rest; a count of zero bytes to pad it with
// (in units of 4 bytes) lets a short input stand for whole sections.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "buddy/buddy_server_data_storage.h"
#include "hostkit.h"
#include "lobbystore/interfaces.h"
#include "lobbystore/records.h"
#include "memory_host.h"
#include "platform/platform.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(at, size) ((void)(at), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(at, size) ((void)(at), (void)(size))
#endif

namespace {

using lobbystore::BuddyList;
using lobbystore::BuddyServerDataStorage;
using lobbystore::RelationRecord;
namespace platform = lobbystore::platform;

constexpr size_t kRelationsAt = 17819;

// The executable's folder, in memory, with config\Dynamic.
class ExeFolder {
 public:
  ExeFolder() {
    fuzz::UseMemoryHost();
    fuzz::memory_fs::MakeFolders(fuzz::GamePath("config/Dynamic"));
  }

  bool Put(const std::vector<uint8_t>& bytes) const {
    platform::File file = platform::File::Open(
        file_.c_str(), platform::Access::kWrite, platform::Share::kNone,
        platform::Disposition::kCreateAlways);
    if (!file.IsOpen()) return false;
    uint32_t written = 0;
    if (!bytes.empty()) {
      file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()), &written);
    }
    return file.Close();
  }

  // Into bytes, whose room is kept from run to run.
  void GetBytes(std::vector<uint8_t>* bytes) const {
    bytes->clear();
    fuzz::memory_fs::GetFile("/game/config/Dynamic/Buddies.dat", bytes);
  }

 private:
  const std::u16string file_ = u"/game/config/Dynamic/Buddies.dat";
};

uint32_t Le32At(const std::vector<uint8_t>& bytes, size_t at) {
  if (at + 4 > bytes.size()) return 0;
  return static_cast<uint32_t>(bytes[at]) | (uint32_t{bytes[at + 1]} << 8) |
         (uint32_t{bytes[at + 2]} << 16) | (uint32_t{bytes[at + 3]} << 24);
}

// What one run does, as the input chooses it.
struct Choices {
  // One group of operations, each on the input's file: the readers, the
  // removal and the updates, the saves, or a save and a merge checked
  // against the model. One group a run keeps a run short; the groups share
  // nothing but the file, so together they reach no more.
  int group;
  // 3: every line (when everyLine too); 1: failure lines only; else none.
  int logging;
  bool ownerIsOther;  // the caller's list is the second user's
  bool overwrite;     // the merge replaces the table; the saves' list only
  bool otherSaves;    // a refused save is the second user's
  uint32_t otherUin;
  size_t pad;
  int count;  // the caller's relations: up to far past the list's capacity
  bool everyLine;
  int mergeCount;  // records the merge brings, up to past the table's room
};

Choices Choose(FuzzedDataProvider& input) {
  Choices choices;
  choices.group = input.ConsumeIntegralInRange(0, 3);
  choices.logging = input.ConsumeIntegralInRange(0, 3);
  choices.ownerIsOther = input.ConsumeBool();
  choices.overwrite = input.ConsumeBool();
  choices.otherSaves = input.ConsumeBool();
  choices.otherUin = input.ConsumeIntegral<uint32_t>();
  choices.pad = 4 * size_t{input.ConsumeIntegral<uint16_t>()};
  choices.count = input.ConsumeIntegralInRange(0, 1023);
  choices.everyLine = input.ConsumeBool();
  choices.mergeCount = input.ConsumeIntegralInRange(0, 31) * 10;
  return choices;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

// The caller's records, exactly as many as asked: one block serves every
// run, and what lies before them is poisoned, so that a read
// past them shows as it would past a block of their own. Their end lies on
// the block's end, which is where the heap's own guard begins.
class RecordPool {
 public:
  RelationRecord* Take(int count) {
    ASAN_UNPOISON_MEMORY_REGION(block_.get(), kBytes);
    const size_t used = count * sizeof(RelationRecord);
    uint8_t* first = block_.get() + kBytes - used;
    ASAN_POISON_MEMORY_REGION(block_.get(), kBytes - used);
    std::memset(first, 0, used);
    return reinterpret_cast<RelationRecord*>(first);
  }

 private:
  static constexpr size_t kBytes = 1024 * sizeof(RelationRecord);
  std::unique_ptr<uint8_t[]> block_ = std::make_unique<uint8_t[]>(kBytes);
};

struct Release {
  void operator()(BuddyServerDataStorage* storage) const { storage->Release(); }
};

using StoragePtr = std::unique_ptr<BuddyServerDataStorage, Release>;

// One object for each log level (0, 128, 512), made once: a switch is
// registered for good, so an object per run would grow the sink.
std::array<StoragePtr, 3>& Storages() {
  static std::array<StoragePtr, 3> storages = [] {
    std::array<StoragePtr, 3> made;
    const int32_t levels[3] = {0, 128, 512};
    for (int i = 0; i < 3; ++i) {
      hostkit_log_set_level(
          reinterpret_cast<const uint16_t*>(u"BuddyServerDataStorage"),
          levels[i]);
      made[i].reset(static_cast<BuddyServerDataStorage*>(
          static_cast<lobbystore::IBuddyServerDataStorage*>(
              CreateObject(lobbystore::kBuddyServerDataStorageId))));
    }
    return made;
  }();
  return storages;
}

// The list as a load hands it back: every field but Size, which takes the
// section's size.
bool SameList(const BuddyList& a, const BuddyList& b) {
  constexpr size_t kAfterSize = sizeof(a.Size);
  return std::memcmp(reinterpret_cast<const uint8_t*>(&a) + kAfterSize,
                     reinterpret_cast<const uint8_t*>(&b) + kAfterSize,
                     sizeof(BuddyList) - kAfterSize) == 0;
}

// The merge as the interface states it: a stored buddy takes the caller's
// record, a new one is added while the table has room, else nothing is
// written. The stored table beyond its count stays.
bool MergeModel(BuddyList& stored, const std::vector<RelationRecord>& records,
                bool overwrite) {
  if (records.size() > size_t{lobbystore::kMaxRelations}) return false;
  if (overwrite) {
    std::memset(stored.Relations, 0, sizeof(stored.Relations));
    for (size_t i = 0; i < records.size(); ++i)
      stored.Relations[i] = records[i];
    stored.RelationCount = static_cast<uint16_t>(records.size());
    return true;
  }
  BuddyList merged = stored;
  for (const RelationRecord& record : records) {
    int slot = 0;
    while (slot < merged.RelationCount &&
           merged.Relations[slot].BuddyUin != record.BuddyUin) {
      ++slot;
    }
    if (slot == merged.RelationCount) {
      if (slot == lobbystore::kMaxRelations) return false;
      ++merged.RelationCount;
    }
    merged.Relations[slot] = record;
  }
  stored = merged;
  return true;
}

// On a file of one section: the caller's list saved then loaded comes back
// as it was; then a merge of records, some of buddies already listed, loads
// as the model's merge. Uses the quiet object: the model is about results.
void CheckSaveAndMerge(const ExeFolder& folder, BuddyServerDataStorage* storage,
                       const BuddyList& list,
                       std::span<const RelationRecord> file, bool overwrite,
                       int mergeCount) {
  if (list.RelationCount > lobbystore::kMaxRelations || list.OwnerUin == 0) {
    return;
  }
  Check(folder.Put({}));
  static std::unique_ptr<BuddyList> model = std::make_unique<BuddyList>();
  static std::unique_ptr<BuddyList> back = std::make_unique<BuddyList>();
  // Buddy numbers from a few, for the saved list and the merged records
  // alike, so that merged records meet stored ones and each other.
  *model = list;
  for (int i = 0; i < model->RelationCount; ++i) {
    model->Relations[i].BuddyUin = 1 + model->Relations[i].BuddyUin % 12;
  }
  Check(storage->SaveBuddyList(list.OwnerUin, model.get(), 0) == 1);
  std::memset(back.get(), 0, sizeof(BuddyList));
  Check(storage->LoadBuddyList(list.OwnerUin, back.get()) == 1);
  Check(SameList(*back, *model));

  // Each record differs from the others, so that which one a slot took
  // shows.
  std::vector<RelationRecord> records(mergeCount);
  for (int i = 0; i < mergeCount; ++i) {
    if (!file.empty()) records[i] = file[i % file.size()];
    records[i].BuddyUin = 1 + records[i].BuddyUin % 12;
    records[i].ListWord1 = static_cast<uint32_t>(i);
  }
  const bool merged = MergeModel(*model, records, overwrite);
  // No records still need a table to point at.
  static const RelationRecord none = {};
  const RelationRecord* given = records.empty() ? &none : records.data();
  Check(storage->UpdateBuddies(list.OwnerUin, given, mergeCount,
                               overwrite ? 1 : 0) == (merged ? 1 : 0));
  std::memset(back.get(), 0, sizeof(BuddyList));
  Check(storage->LoadBuddyList(list.OwnerUin, back.get()) == 1);
  Check(SameList(*back, *model));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ExeFolder folder;
  // The caller's records come from the heap: a list is 120 KB.
  static std::unique_ptr<BuddyList> list = std::make_unique<BuddyList>();

  FuzzedDataProvider input(data, size);
  const Choices choices = Choose(input);
  const uint32_t otherUin = choices.otherUin;
  const int count = choices.count;
  // Kept from run to run, so that its room is not taken anew each time.
  static std::vector<uint8_t> file;
  file.resize(input.remaining_bytes());
  if (!file.empty()) input.ConsumeData(file.data(), file.size());
  file.resize(file.size() + choices.pad, 0);

  // The owner of the first section, and a buddy of its first slot, so
  // that the operations find something to work on.
  uint32_t uin = Le32At(file, 4);
  if (uin == 0) uin = 7;
  uint32_t buddy = Le32At(file, kRelationsAt);
  if (buddy == 0) buddy = 1;

  // The caller's records: taken from the file's relations, so that some
  // match stored ones, and exactly as many as the count says, so that a
  // read past them shows. A list holds at most kMaxRelations of them
  // whatever its count claims.
  std::memset(list.get(), 0, sizeof(BuddyList));
  list->OwnerUin = choices.ownerIsOther ? otherUin : uin;
  list->RelationCount = static_cast<uint16_t>(count);
  static RecordPool pool;
  const std::span<RelationRecord> records(pool.Take(count), count);
  for (int i = 0; i < count; ++i) {
    const size_t at = kRelationsAt + i * sizeof(RelationRecord);
    if (at + sizeof(RelationRecord) <= file.size()) {
      std::memcpy(&records[i], file.data() + at, sizeof(RelationRecord));
    }
    if (i == 2) records[i].BuddyUin = otherUin;
  }
  const size_t listed =
      std::min<size_t>(records.size(), lobbystore::kMaxRelations);
  if (listed > 0) {
    std::memcpy(list->Relations, records.data(),
                listed * sizeof(RelationRecord));
  }

  // Every line at 512 only for a few records or a count the list refuses:
  // the progress lines, one per record, are the slow part, and more
  // records take the same lines, only more often.
  const bool fewRecords = count <= 8 || count > lobbystore::kMaxRelations;
  const bool everyLine =
      choices.logging == 3 && choices.everyLine && fewRecords;
  const int level = everyLine ? 2 : (choices.logging == 1 ? 1 : 0);
  BuddyServerDataStorage* storage = Storages().at(level).get();
  if (storage == nullptr) return 0;

  if (choices.group == 0) {
    if (!folder.Put(file)) return 0;
    static std::unique_ptr<BuddyList> loaded = std::make_unique<BuddyList>();
    // A load hands the section over as stored, a count above the table's
    // capacity included, so only its result is checked.
    for (uint32_t owner : {uin, otherUin}) {
      const int32_t result = storage->LoadBuddyList(owner, loaded.get());
      Check(result == 0 || result == 1);
    }
    uint32_t out = 0;
    storage->GetBuddyDetailWord(uin, buddy, &out);
    storage->GetBuddyDetailWord(otherUin, buddy, &out);
  }
  if (choices.group == 1) {
    if (!folder.Put(file)) return 0;
    storage->RemoveBuddy(uin, buddy);
    // No records come as a null pointer, as from an empty list.
    const RelationRecord* given = count == 0 ? nullptr : records.data();
    storage->UpdateBuddies(uin, given, count, 0);
    storage->UpdateBuddies(uin, given, count, 1);
  }
  if (choices.group == 2) {
    if (!folder.Put(file)) return 0;
    // A count past the list's capacity is refused before the file is
    // opened and changes nothing; one save shows it, whichever kind, since
    // the refusal comes before what tells them apart.
    const bool refused = count > lobbystore::kMaxRelations;
    if (refused) {
      static std::vector<uint8_t> before;
      static std::vector<uint8_t> after;
      folder.GetBytes(&before);
      const uint32_t saver = choices.otherSaves ? otherUin : uin;
      Check(storage->SaveBuddyList(saver, list.get(),
                                   choices.overwrite ? 1 : 0) == 0);
      folder.GetBytes(&after);
      Check(after == before);
    } else {
      const int32_t saves[] = {
          storage->SaveBuddyList(uin, list.get(), 1),
          storage->SaveBuddyList(uin, list.get(), 0),
          storage->SaveBuddyList(otherUin, list.get(),
                                 choices.overwrite ? 1 : 0)};
      for (int32_t saved : saves) Check(saved == 0 || saved == 1);
    }
  }
  if (choices.group == 3) {
    CheckSaveAndMerge(folder, Storages().at(0).get(), *list, records,
                      choices.overwrite, choices.mergeCount);
  }
  // The lines the sink kept go with the run, so that every run frees what
  // it took and the leak check stays quiet.
  hostkit_log_clear_lines();
  return 0;
}
