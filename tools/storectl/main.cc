// storectl: a host program that loads the library the way the client does
// (host modules first, then the library and its one export), and a shell on
// a client's data folder: check, dump, export, import and repair its files.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "CLI/CLI.hpp"
#include "command_line.h"
#include "commands.h"
#include "hostkit.h"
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

namespace {

using CreateObjectFn = void* (*)(uint32_t);
using GetVersionFn = int32_t(SLOT_CALL*)(void*);
using GetClassIdFn = uint32_t(SLOT_CALL*)(void*);
using ReleaseFn = void(SLOT_CALL*)(void*);

constexpr char kCipherNote[] =
    "Encrypted files (SIStorg.dat, chn.as, eng.as) are read and written with "
    "the cipher of the host modules this program loads (Utility beside it), "
    "under the keys this build was configured with.";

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
  return storectl::ToUtf8(message) + " (error " + std::to_string(code) + ")";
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
      storectl::ToUtf8(std::u16string(library.begin(), library.end()));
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

std::string Utf8(const uint16_t* text) {
  std::u16string units;
  for (; text != nullptr && *text != 0; ++text) units += char16_t{*text};
  return storectl::ToUtf8(units);
}

// The library's log lines that the host kit kept, on stderr.
void EchoLogLines() {
  for (int32_t i = 0; i < hostkit_log_line_count(); ++i) {
    std::fprintf(stderr, "%s %d: %s\n",
                 Utf8(hostkit_log_line_channel(i)).c_str(),
                 static_cast<int>(hostkit_log_line_level(i)),
                 Utf8(hostkit_log_line_text(i)).c_str());
  }
  hostkit_log_clear_lines();
}

struct Options {
  std::string data = ".";
  int logLevel = -1;
  bool json = false;
  bool showSecrets = false;
  bool force = false;
  std::vector<std::string> files;
  std::string exportJson, exportSqlite, importFrom, repairOut;
};

int Run(int argc, char** argv) {
  Options o;
  CLI::App app{
      "storectl: inspect, check, compare, query, export, import and repair a "
      "client's data folder."};
  app.set_help_flag("-h,--help", "Print this help and exit");
  app.set_version_flag("--version", "storectl " LOBBYSTORE_VERSION_STRING,
                       "Print the version and exit");
  app.add_option("--data", o.data,
                 "The client's folder, the one that holds config")
      ->default_str(".");
  app.add_option("--log", o.logLevel,
                 "Echo the library's log lines at this level (128 errors, "
                 "512 information) to stderr");
  app.require_subcommand(0, 1);
  storectl::CommandRun chosen;

  auto* classes = app.add_subcommand(
      "classes",
      "Make one object of every class through CreateObject and "
      "list id, name, version and slot count");
  auto* check = app.add_subcommand(
      "check", "Check every data file: ok, or what is wrong and where");
  check->add_flag("--json", o.json, "One JSON array, one object per file");
  auto* dump = app.add_subcommand(
      "dump",
      "Decode the named files (relative to --data), or every known "
      "file");
  dump->add_option("FILE", o.files, "Files relative to the data folder");
  dump->add_flag("--json", o.json, "JSON instead of text");
  dump->add_flag("--show-secrets", o.showSecrets,
                 "Show a protected password where the current user can "
                 "unprotect it");
  auto* exportCommand = app.add_subcommand(
      "export",
      "Write the whole folder as one JSON document or an SQLite "
      "database");
  auto* toJson = exportCommand->add_option("--json", o.exportJson, "OUT.json");
  auto* toSqlite =
      exportCommand->add_option("--sqlite", o.exportSqlite, "OUT.db (Linux)");
  toJson->excludes(toSqlite);
  exportCommand->require_option(1);
  auto* import = app.add_subcommand(
      "import",
      "Build the data folder from an export; it must be empty or "
      "absent");
  import->add_option("IN.json", o.importFrom, "The export")->required();
  import->add_flag("--force", o.force, "Write over a folder that holds files");
  auto* repair = app.add_subcommand(
      "repair", "Write a salvaged copy of the folder, never changing it");
  repair->add_option("--out", o.repairOut, "NEWDIR, empty or absent")
      ->required();
#if defined(STORECTL_HAVE_SQLITE)
  storectl::AddSqlCommand(&app, &chosen);
#endif
  storectl::AddDiffCommand(&app, &chosen);
  app.footer(std::string("Exit codes: 0 success or every file well, 1 "
                         "findings or a failed operation, 2 a usage error.\n") +
             kCipherNote);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 2;
  }
  if (app.get_subcommands().empty()) {
    std::fputs(app.help().c_str(), stdout);
    return 2;
  }

  // The host modules are loaded before the library, as in the client.
  hostkit_alloc_reset();
  if (o.logLevel >= 0) hostkit_log_set_level(nullptr, o.logLevel);
  int code = 1;
  {
    const storectl::HostCipher cipher;
    const storectl::Context ctx{cipher, o.showSecrets};
    const storectl::DataFolder folder(o.data);
    if (chosen) {
      code = chosen(folder, ctx);
    } else if (*classes) {
      code = ListClasses();
    } else if (*check) {
      code = storectl::RunCheck(folder, ctx, o.json);
    } else if (*dump) {
      code = storectl::RunDump(folder, ctx, o.files, o.json);
    } else if (*exportCommand) {
      code = o.exportJson.empty()
                 ? storectl::RunExportSqlite(folder, ctx, o.exportSqlite)
                 : storectl::RunExportJson(folder, ctx, o.exportJson);
    } else if (*import) {
      code = storectl::RunImport(folder, ctx, o.importFrom, o.force);
    } else if (*repair) {
      code = storectl::RunRepair(folder, ctx, o.repairOut);
    }
  }
  if (o.logLevel >= 0) EchoLogLines();
  return code;
}

}  // namespace

// An exception out of a command is a failed operation, not an abort.
int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "storectl: %s\n", e.what());
  } catch (...) {
    std::fputs("storectl: unexpected failure\n", stderr);
  }
  return 1;
}
