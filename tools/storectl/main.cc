// storectl: a host program that loads the library the way the client does
// (host modules first, then the library and its one export) and drives its
// objects from the command line.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "hostkit.h"
#include "lobbystore/class_list.h"

#if defined(_WIN32)
#include <windows.h>
#define SLOT_CALL __attribute__((thiscall))
#else
#include <dlfcn.h>
#include <unistd.h>
#define SLOT_CALL
#endif

namespace {

using CreateObjectFn = void* (*)(uint32_t);
using GetVersionFn = int32_t(SLOT_CALL*)(void*);
using GetClassIdFn = uint32_t(SLOT_CALL*)(void*);
using ReleaseFn = void(SLOT_CALL*)(void*);

// The library is looked for beside this program.
CreateObjectFn LoadLibraryExport() {
#if defined(_WIN32)
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, n);
  folder = folder.substr(0, folder.find_last_of(L'\\') + 1);
  HMODULE module = LoadLibraryW((folder + L"lobbystore.dll").c_str());
  if (module == nullptr) return nullptr;
  return reinterpret_cast<CreateObjectFn>(
      reinterpret_cast<void*>(GetProcAddress(module, "CreateObject")));
#else
  char path[4096] = {};
  if (readlink("/proc/self/exe", path, sizeof(path) - 1) <= 0) return nullptr;
  std::string folder(path);
  folder = folder.substr(0, folder.find_last_of('/') + 1);
  void* module = dlopen((folder + "liblobbystore.so").c_str(), RTLD_NOW);
  if (module == nullptr) return nullptr;
  return reinterpret_cast<CreateObjectFn>(dlsym(module, "CreateObject"));
#endif
}

void** Slots(void* object) { return *static_cast<void***>(object); }

int ListClasses(CreateObjectFn create) {
  int failures = 0;
  std::printf("%-10s  %-26s  %7s  %5s\n", "id", "class", "version", "slots");
  for (const LobbystoreClassInfo& info : kLobbystoreClasses) {
    void* object = create(info.id);
    if (object == nullptr) {
      std::printf("0x%08X  %-26s  (not made)\n", static_cast<unsigned>(info.id),
                  info.name);
      ++failures;
      continue;
    }
    void** slots = Slots(object);
    const int32_t version = reinterpret_cast<GetVersionFn>(slots[0])(object);
    const uint32_t id = reinterpret_cast<GetClassIdFn>(slots[1])(object);
    reinterpret_cast<ReleaseFn>(slots[2])(object);
    if (id != info.id) ++failures;
    std::printf("0x%08X  %-26s  %7d  %5d\n", static_cast<unsigned>(id),
                info.name, static_cast<int>(version), info.slotCount);
  }
  return failures == 0 ? 0 : 1;
}

int Usage() {
  std::fprintf(stderr,
               "usage: storectl classes\n"
               "  classes   make one object of every class through "
               "CreateObject and list id, name, version and slot count\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  // The host modules are loaded before the library, as in the client.
  hostkit_alloc_reset();
  CreateObjectFn create = LoadLibraryExport();
  if (create == nullptr) {
    std::fprintf(stderr, "storectl: cannot load the library beside storectl\n");
    return 1;
  }
  if (std::strcmp(argv[1], "classes") == 0) return ListClasses(create);
  return Usage();
}
