// Arbitrary bytes as a directory-tree block file and as the game info file,
// through every load, once with the host's allocator serving and once with
// it refusing. A load that succeeds must hand out exactly the file's data;
// one that fails must hand out nothing; no block may be left behind.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "frame/host_services.h"
#include "frame/paths.h"
#include "hostkit.h"
#include "lobbystore/interfaces.h"
#include "platform/platform.h"

namespace {

using lobbystore::DirTreeBlock;
using lobbystore::IDirServerBlockDataStorage;

std::filesystem::path folder;

std::u16string ToU16(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}

void RemoveFolder() {
  std::error_code error;
  std::filesystem::remove_all(folder, error);
}

IDirServerBlockDataStorage* Setup() {
  folder = std::filesystem::temp_directory_path() /
           ("lobbystore-dirblock-fuzz-" +
            std::to_string(static_cast<unsigned long>(
                std::chrono::steady_clock::now().time_since_epoch().count())));
  std::filesystem::create_directories(folder);
  std::atexit(RemoveFolder);
  const std::u16string exe = ToU16((folder / "host.exe").string());
  lobbystore::platform::SetExecutablePathForTesting(exe.c_str());
  lobbystore::MakeFolderTree(u"Config\\Dynamic\\DirBlock");
  // Every line is formatted, so the log paths are exercised too.
  hostkit_log_set_level(
      reinterpret_cast<const uint16_t*>(u"DirServerBlockDataStorage"), 512);
  return static_cast<IDirServerBlockDataStorage*>(
      CreateObject(lobbystore::kDirServerBlockDataStorageId));
}

void WriteWhole(const char16_t* relative, const uint8_t* data, size_t size) {
  char16_t path[lobbystore::kPathCapacity] = {};
  if (!lobbystore::ResolveDataPath(relative, path, lobbystore::kPathCapacity)) {
    std::abort();
  }
  lobbystore::platform::File file = lobbystore::platform::File::Open(
      path, lobbystore::platform::Access::kWrite,
      lobbystore::platform::Share::kNone,
      lobbystore::platform::Disposition::kCreateAlways);
  uint32_t written = 0;
  if (!file.IsOpen() ||
      (size > 0 && !file.Write(data, static_cast<uint32_t>(size), &written)) ||
      !file.Close()) {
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

void LoadBlock(IDirServerBlockDataStorage* store, const uint8_t* data,
               size_t size) {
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

  uint8_t hash[20];
  std::memset(hash, 0xEE, sizeof(hash));
  if (store->LoadDirBlockHash(1, hash, sizeof(hash)) == 1) {
    Check(size >= 28 && std::memcmp(hash, data + 12, 16) == 0);
  } else {
    for (uint8_t byte : hash) Check(byte == 0xEE);
  }
}

void LoadInfo(IDirServerBlockDataStorage* store, const uint8_t* data,
              size_t size) {
  uint8_t hash[16];
  std::memset(hash, 0xEE, sizeof(hash));
  if (store->LoadGameInfoHash(hash, sizeof(hash)) == 1) {
    Check(size >= 16 && std::memcmp(hash, data, 16) == 0);
  } else {
    for (uint8_t byte : hash) Check(byte == 0xEE);
  }

  static uint8_t stale[1];
  uint8_t* out = stale;
  uint32_t length = 77;
  if (store->LoadGameInfo(&out, &length) == 1) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static IDirServerBlockDataStorage* store = Setup();
  if (store == nullptr) std::abort();
  const int32_t liveBefore = hostkit_alloc_live_blocks();

  WriteWhole(u"Config\\Dynamic\\DirBlock\\1.dat", data, size);
  WriteWhole(u"Config\\Dynamic\\GameInfo.dat", data, size);
  for (bool refuse : {false, true}) {
    hostkit_alloc_reset();
    if (refuse) hostkit_alloc_refuse_after(0);
    LoadBlock(store, data, size);
    LoadInfo(store, data, size);
  }
  hostkit_alloc_reset();
  hostkit_log_clear_lines();
  Check(hostkit_alloc_live_blocks() == liveBefore);
  return 0;
}
