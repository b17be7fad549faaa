// storectl: a host program that loads the library the way the client does
// (host modules first, then the library and its one export), and a shell on
// a client's data folder: check, dump, export, import and repair its files.
// Each command registers itself (command_line.h); main parses and runs the
// one given.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

#include "CLI/CLI.hpp"
#include "command_line.h"
#include "hostkit.h"
#include "lobbystore/version.h"

namespace {

constexpr char kCipherNote[] =
    "Encrypted files (SIStorg.dat, chn.as, eng.as) are read and written with "
    "the cipher of the host modules this program loads (Utility beside it), "
    "under the keys this build was configured with.";

// Reads up to the terminating zero unit; a null pointer gives an empty string.
std::string Utf8(const uint16_t* text) {
  std::u16string units;
  for (; text != nullptr && *text != 0; ++text) units += char16_t{*text};
  return storectl::ToUtf8(units);
}

// The library's log lines that the host kit kept, on stderr.
void EchoLogLines() {
  // Lines are read by index and cleared only after the loop, so the indexes hold while it runs.
  for (int32_t i = 0; i < hostkit_log_line_count(); ++i) {
    std::fprintf(stderr, "%s %d: %s\n",
                 Utf8(hostkit_log_line_channel(i)).c_str(),
                 static_cast<int>(hostkit_log_line_level(i)),
                 Utf8(hostkit_log_line_text(i)).c_str());
  }
  hostkit_log_clear_lines();
}

struct GlobalOptions {
  std::string data = ".";
  int logLevel = -1;
};

void AddGlobalOptions(CLI::App* app, GlobalOptions* o) {
  app->set_help_flag("-h,--help", "Print this help and exit");
  app->set_version_flag("--version", "storectl " LOBBYSTORE_VERSION_STRING,
                        "Print the version and exit");
  app->add_option("--data", o->data,
                  "The client's folder, the one that holds config")
      ->default_str(".");
  app->add_option("--log", o->logLevel,
                  "Echo the library's log lines at this level (128 errors, "
                  "512 information) to stderr");
  app->require_subcommand(0, 1);
}

// The host modules are loaded before the library, as in the client.
int RunChosen(const storectl::CommandRun& chosen, const GlobalOptions& o) {
  hostkit_alloc_reset();
  if (o.logLevel >= 0) hostkit_log_set_level(nullptr, o.logLevel);
  int code = 1;
  {
    const storectl::HostCipher cipher;
    const storectl::Context ctx{cipher, false};
    const storectl::DataFolder folder(o.data);
    code = chosen(folder, ctx);
  }
  if (o.logLevel >= 0) EchoLogLines();
  return code;
}

int Run(int argc, char** argv) {
  CLI::App app{
      "storectl: inspect, check, compare, query, export, import and repair a "
      "client's data folder."};
  GlobalOptions o;
  AddGlobalOptions(&app, &o);
  storectl::CommandRun chosen;
  for (storectl::AddCommand add : storectl::kCommands) add(&app, &chosen);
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
  return RunChosen(chosen, o);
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
