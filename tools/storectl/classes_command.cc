// classes: one object of every class made through the library's one
// export, loaded the way the client loads it, and listed.
#include <cstdint>
#include <cstdio>
#include <string>

#include "command_line.h"
#include "lobbystore/class_list.h"
#include "lobbystore/version.h"

#if defined(_WIN32)
#include <windows.h>
#define SLOT_CALL __attribute__((thiscall))
#else
#include <dlfcn.h>
#include <unistd.h>
#define SLOT_CALL
#endif

namespace storectl {
namespace {

using CreateObjectFn = void* (*)(uint32_t);
using GetVersionFn = int32_t(SLOT_CALL*)(void*);
using GetClassIdFn = uint32_t(SLOT_CALL*)(void*);
using ReleaseFn = void(SLOT_CALL*)(void*);

#if defined(_WIN32)
std::string SystemMessage(DWORD code) {
  wchar_t* text = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                     FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0,
                 nullptr);
  std::u16string message;
  for (const wchar_t* p = text; p != nullptr && *p != 0; ++p) {
    if (*p != L'\r' && *p != L'\n') message += static_cast<char16_t>(*p);
  }
  LocalFree(text);
  return ToUtf8(message) + " (error " + std::to_string(code) + ")";
}
#endif

// The library is looked for beside this program. On failure error names
// the path tried and the system's own message.
CreateObjectFn LoadLibraryExport(std::string* error) {
#if defined(_WIN32)
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, n);
  folder = folder.substr(0, folder.find_last_of(L'\\') + 1);
  const std::wstring library = folder + L"lobbystore.dll";
  const std::string shown =
      ToUtf8(std::u16string(library.begin(), library.end()));
  HMODULE module = LoadLibraryW(library.c_str());
  if (module == nullptr) {
    *error = "cannot load " + shown + ": " + SystemMessage(GetLastError());
    return nullptr;
  }
  auto create = reinterpret_cast<CreateObjectFn>(
      reinterpret_cast<void*>(GetProcAddress(module, "CreateObject")));
  if (create == nullptr) {
    *error = shown + " has no CreateObject: " + SystemMessage(GetLastError());
  }
  return create;
#else
  char path[4096] = {};
  if (readlink("/proc/self/exe", path, sizeof(path) - 1) <= 0) {
    *error = "cannot find this program's folder (/proc/self/exe)";
    return nullptr;
  }
  std::string folder(path);
  folder = folder.substr(0, folder.find_last_of('/') + 1);
  // Beside the program in a build tree; installed, by its SONAME wherever
  // the loader finds it (the program's run path names the library folder).
  const std::string soname =
      "liblobbystore.so." + std::to_string(LOBBYSTORE_VERSION_MAJOR);
  const std::string candidates[] = {folder + "liblobbystore.so", soname};
  std::string library;
  void* module = nullptr;
  for (const std::string& candidate : candidates) {
    library = candidate;
    module = dlopen(library.c_str(), RTLD_NOW);
    if (module != nullptr) break;
    *error += (error->empty() ? "cannot load " : "; nor ") + library + ": " +
              dlerror();
  }
  if (module == nullptr) return nullptr;
  error->clear();
  auto create = reinterpret_cast<CreateObjectFn>(dlsym(module, "CreateObject"));
  if (create == nullptr) {
    *error = library + " has no CreateObject: " + dlerror();
  }
  return create;
#endif
}

void** Slots(void* object) { return *static_cast<void***>(object); }

int ListClasses() {
  std::string error;
  CreateObjectFn create = LoadLibraryExport(&error);
  if (create == nullptr) {
    std::fprintf(stderr, "storectl: %s\n", error.c_str());
    return 1;
  }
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

}  // namespace

void AddClassesCommand(CLI::App* app, CommandRun* chosen) {
  auto* classes = app->add_subcommand(
      "classes",
      "Make one object of every class through CreateObject and "
      "list id, name, version and slot count");
  classes->callback([chosen] {
    *chosen = [](const DataFolder&, const Context&) { return ListClasses(); };
  });
}

}  // namespace storectl
