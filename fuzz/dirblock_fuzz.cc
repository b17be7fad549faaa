// Arbitrary bytes as a directory-tree block file and as the game and server
// info files, through every load, once with the host's allocator serving
// and once with it refusing, with hash buffers of every length around the
// hash's. A load that succeeds must hand out exactly the file's data; one
// that fails must hand out nothing; no block may be left behind. Then the
// input as the data of every save, each read back through the loads.
//
// Input: the choices from the end (fuzz_input.h), the file from the front.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/host_services.h"
#include "frame/paths.h"
#include "fuzz_input.h"
#include "hostkit.h"
#include "lobbystore/interfaces.h"
#include "memory_host.h"
#include "platform/platform.h"

namespace {

using lobbystore::DirTreeBlock;
using lobbystore::IDirServerBlockDataStorage;

// Two objects, made once: one logging nothing and one formatting every
// line, so that the log paths are exercised without every run paying for
// them. A level is taken when an object is made, and each switch stays
// registered, so an object per run would grow the sink.
struct Stores {
  IDirServerBlockDataStorage* quiet;
  IDirServerBlockDataStorage* logging;
};

IDirServerBlockDataStorage* MakeStore(int32_t level) {
  hostkit_log_set_level(
      reinterpret_cast<const uint16_t*>(u"DirServerBlockDataStorage"), level);
  return static_cast<IDirServerBlockDataStorage*>(
      CreateObject(lobbystore::kDirServerBlockDataStorageId));
}

Stores Setup() {
  fuzz::UseMemoryHost();
  lobbystore::MakeFolderTree(u"Config\\Dynamic\\DirBlock");
  return {MakeStore(0), MakeStore(512)};
}

// Straight into the file system: the storage's own opens are what is under
// test, not the harness's.
void WriteWhole(const char* relative, const uint8_t* data, size_t size) {
  if (!fuzz::memory_fs::PutFile(fuzz::GamePath(relative), data, size)) {
    std::abort();
  }
}

uint32_t Le32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) |
         (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) |
         (static_cast<uint32_t>(bytes[3]) << 24);
}

void Check(bool condition) {
  if (!condition) std::abort();
}

struct Choices {
  bool logging;   // every line formatted, or none
  bool refusing;  // the loads once more with the allocator refusing
  bool saves;     // the input saved as every kind of data, and read back
  // The loads' hash buffer, from 12 to 20 bytes, with a guard byte after.
  int32_t hashBuffer;
  int32_t savedHashLength;  // lengths other than 16 are refused
};

// Each step beyond the loads costs a run as much as the loads, so logging
// gets an eighth of the runs and the refusal and the saves half each.
Choices Choose(FuzzedDataProvider& input) {
  Choices choices;
  choices.logging = input.ConsumeIntegralInRange(0, 7) == 0;
  choices.refusing = input.ConsumeBool();
  choices.saves = input.ConsumeBool();
  choices.hashBuffer = input.ConsumeIntegralInRange(12, 20);
  const bool oddHash = input.ConsumeIntegralInRange(0, 3) == 3;
  choices.savedHashLength = oddHash ? input.ConsumeIntegralInRange(0, 31) : 16;
  return choices;
}

void LoadBlock(IDirServerBlockDataStorage* store, const uint8_t* data,
               size_t size, int32_t hashBuffer) {
  DirTreeBlock record;
  std::memset(&record, 0x5A, sizeof(record));
  if (store->LoadDirBlock(1, &record) == 1) {
    Check(record.Data != nullptr && size >= 16 &&
          record.Length == Le32(data + 12) && record.Length > 0 &&
          record.Length <= size - 16 &&
          std::memcmp(record.Data, data + 16, record.Length) == 0);
    lobbystore::FreeBlock(record.Data);
  } else {
    Check(record.Data == nullptr);
  }

  uint8_t hash[21];
  std::memset(hash, 0xEE, sizeof(hash));
  const int32_t length = hashBuffer;
  if (store->LoadDirBlockHash(1, hash, length) == 1) {
    Check(length >= 16 && size >= 28 && std::memcmp(hash, data + 12, 16) == 0);
    for (int i = 16; i < 21; ++i) Check(hash[i] == 0xEE);
  } else {
    for (uint8_t byte : hash) Check(byte == 0xEE);
  }
}

struct InfoCalls {
  int32_t (LS_CALL IDirServerBlockDataStorage::*loadHash)(uint8_t*, int32_t);
  int32_t (LS_CALL IDirServerBlockDataStorage::*load)(uint8_t**, uint32_t*);
  int32_t (LS_CALL IDirServerBlockDataStorage::*save)(const uint8_t*, int32_t,
                                                      const uint8_t*, uint32_t);
  const char* file;  // below the executable's folder
};

const InfoCalls kInfoFiles[] = {
    {&IDirServerBlockDataStorage::LoadGameInfoHash,
     &IDirServerBlockDataStorage::LoadGameInfo,
     &IDirServerBlockDataStorage::SaveGameInfo, "Config/Dynamic/GameInfo.dat"},
    {&IDirServerBlockDataStorage::LoadSvrInfoHash,
     &IDirServerBlockDataStorage::LoadSvrInfo,
     &IDirServerBlockDataStorage::SaveSvrInfo, "Config/Dynamic/SvrInfo.dat"},
};

void LoadInfo(IDirServerBlockDataStorage* store, const InfoCalls& calls,
              const uint8_t* data, size_t size, int32_t hashBuffer) {
  uint8_t hash[21];
  std::memset(hash, 0xEE, sizeof(hash));
  const int32_t hashLength = hashBuffer;
  if ((store->*calls.loadHash)(hash, hashLength) == 1) {
    Check(hashLength >= 16 && size >= 16 && std::memcmp(hash, data, 16) == 0);
    for (int i = 16; i < 21; ++i) Check(hash[i] == 0xEE);
  } else {
    for (uint8_t byte : hash) Check(byte == 0xEE);
  }

  static uint8_t stale[1];
  uint8_t* out = stale;
  uint32_t length = 77;
  if ((store->*calls.load)(&out, &length) == 1) {
    Check(size >= 20);
    const uint32_t stored = Le32(data + 16);
    if (stored == 0) {
      Check(out == stale && length == 77);
    } else {
      Check(out != stale && out != nullptr && length == stored &&
            stored <= size - 20 && std::memcmp(out, data + 20, stored) == 0);
      lobbystore::FreeBlock(out);
    }
  } else {
    Check(out == stale && length == 77);
  }
}

// The input as the data of a block save and of both info saves, each read
// back; a save the interface refuses leaves the file as it was.
void SaveAndLoad(IDirServerBlockDataStorage* store, const uint8_t* data,
                 size_t size, int32_t hashLength) {
  const uint32_t id = size >= 4 ? Le32(data) : 7;
  static uint8_t empty[1];
  const uint8_t* bytes = size > 0 ? data : empty;
  DirTreeBlock block = {};
  block.Id = id;
  block.Word1 = 0x01020304;
  block.Word2 = static_cast<uint32_t>(size);
  block.Length = static_cast<uint32_t>(size);
  block.Data = const_cast<uint8_t*>(bytes);
  Check(store->SaveDirBlock(&block) == 1);
  DirTreeBlock back;
  std::memset(&back, 0x5A, sizeof(back));
  const int32_t loaded = store->LoadDirBlock(id, &back);
  if (size > 0) {
    Check(loaded == 1 && back.Id == id && back.Word1 == block.Word1 &&
          back.Word2 == block.Word2 && back.Length == block.Length &&
          std::memcmp(back.Data, data, size) == 0);
    lobbystore::FreeBlock(back.Data);
    // The file as the format lays it out: the head, then the data.
    const std::string file = fuzz::GamePath("Config/Dynamic/DirBlock/" +
                                            std::to_string(id) + ".dat");
    std::vector<uint8_t> bytesOnDisk;
    Check(fuzz::memory_fs::GetFile(file, &bytesOnDisk) &&
          bytesOnDisk.size() == 16 + size && Le32(&bytesOnDisk[0]) == id &&
          Le32(&bytesOnDisk[4]) == block.Word1 &&
          Le32(&bytesOnDisk[8]) == block.Word2 &&
          Le32(&bytesOnDisk[12]) == block.Length &&
          std::memcmp(&bytesOnDisk[16], data, size) == 0);
    fuzz::memory_fs::Remove(file);
  }

  uint8_t hash[16];
  for (int i = 0; i < 16; ++i) hash[i] = static_cast<uint8_t>(size + i);
  for (const InfoCalls& calls : kInfoFiles) {
    WriteWhole(calls.file, hash, sizeof(hash));
    const int32_t saved = (store->*calls.save)(hash, hashLength, bytes,
                                               static_cast<uint32_t>(size));
    Check(saved == (hashLength == 16 ? 1 : 0));
    uint8_t hashBack[16] = {};
    Check((store->*calls.loadHash)(hashBack, 16) == 1 &&
          std::memcmp(hashBack, hash, 16) == 0);
    static uint8_t stale[1];
    uint8_t* out = stale;
    uint32_t length = 77;
    const int32_t read = (store->*calls.load)(&out, &length);
    if (saved == 1 && size > 0) {
      Check(read == 1 && length == size && std::memcmp(out, data, size) == 0);
      lobbystore::FreeBlock(out);
    } else if (saved == 1) {
      Check(read == 1 && out == stale && length == 77);
    } else {
      // The refused save left the 16-byte file, which holds no length.
      Check(read == 0 && out == stale && length == 77);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Stores stores = Setup();
  if (stores.quiet == nullptr || stores.logging == nullptr) std::abort();
  FuzzedDataProvider input(data, size);
  const Choices choices = Choose(input);
  const std::vector<uint8_t> file = fuzz::TakeRest(input);
  data = file.data();
  size = file.size();
  IDirServerBlockDataStorage* store =
      choices.logging ? stores.logging : stores.quiet;
  const int32_t liveBefore = hostkit_alloc_live_blocks();

  WriteWhole("Config/Dynamic/DirBlock/1.dat", data, size);
  for (const InfoCalls& calls : kInfoFiles) WriteWhole(calls.file, data, size);
  for (bool refuse : {false, true}) {
    if (refuse && !choices.refusing) break;
    hostkit_alloc_reset();
    if (refuse) hostkit_alloc_refuse_after(0);
    LoadBlock(store, data, size, choices.hashBuffer);
    for (const InfoCalls& calls : kInfoFiles)
      LoadInfo(store, calls, data, size, choices.hashBuffer);
  }
  hostkit_alloc_reset();
  if (choices.saves) {
    SaveAndLoad(store, data, size, choices.savedHashLength);
  }
  hostkit_log_clear_lines();
  Check(hostkit_alloc_live_blocks() == liveBefore);
  return 0;
}
