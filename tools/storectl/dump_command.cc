// dump: the named files, or every known one, decoded for people.
#include <cstdio>
#include <memory>

#include "command_line.h"
#include "command_support.h"
#include "commands.h"

namespace storectl {
namespace {

struct DumpOptions {
  std::vector<std::string> files;
  bool json = false;
  bool showSecrets = false;
};

void PrintText(const Json& value, int indent, std::string* out);

void PrintScalar(const Json& value, std::string* out) {
  *out +=
      value.is_string() ? Printable(value.get<std::string>()) : value.dump();
}

void PrintText(const Json& value, int indent, std::string* out) {
  const std::string pad(indent, ' ');
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      *out += pad + Printable(it.key()) + ":";
      if (it->is_structured() && !it->empty()) {
        *out += "\n";
        PrintText(*it, indent + 2, out);
      } else {
        *out += " ";
        PrintScalar(*it, out);
        *out += "\n";
      }
    }
  } else if (value.is_array()) {
    for (const Json& item : value) {
      if (item.is_structured()) {
        *out += pad + "-\n";
        PrintText(item, indent + 2, out);
      } else {
        *out += pad + "- ";
        PrintScalar(item, out);
        *out += "\n";
      }
    }
  } else {
    *out += pad;
    PrintScalar(value, out);
    *out += "\n";
  }
}

// The dump of one file: its decoded content, or hex where no text fits.
Json DumpOne(const DataFolder& folder, const std::string& file,
             const Context& ctx) {
  const Kind kind = KindOf(file);
  Json entry = {{"file", file}, {"kind", KindName(kind)}};
  ReadResult read;
  if (!ReadKnown(folder, file, &read)) {
    entry["status"] = "unreadable";
    entry["error"] = read.error;
    return entry;
  }
  Json content = Decode(kind, read.bytes, ctx, true);
  if (content.is_null()) {
    entry["hex"] = ToHex(read.bytes.data(), read.bytes.size());
  } else {
    entry["content"] = std::move(content);
  }
  return entry;
}

}  // namespace

int RunDump(const DataFolder& folder, const Context& ctx,
            const std::vector<std::string>& named, bool json) {
  if (MissingFolder(folder)) return 1;
  std::vector<std::string> files = named;
  bool allRead = true;
  if (named.empty()) {
    const Listing listing = folder.List();
    ReportRefused(listing, "dumped");
    allRead = listing.refused.empty();
    for (const std::string& file : listing.files) {
      if (KindOf(file) != Kind::kOther) files.push_back(file);
    }
  } else {
    // A name on the command line is spelled as the library would take it.
    for (std::string& file : files) file = folder.Spelled(file);
  }
  Json out = Json::array();
  std::string text;
  Progress progress("reading", files.size());
  for (const std::string& file : files) {
    Json entry = DumpOne(folder, file, ctx);
    allRead = allRead && !entry.contains("status");
    text += "== " + Printable(file) + " (" + entry["kind"].get<std::string>() +
            ")\n";
    Json body = entry;
    body.erase("file");
    body.erase("kind");
    PrintText(body, 2, &text);
    out.push_back(std::move(entry));
    progress.Step(out.size());
  }
  std::fputs(json ? Dumped(out).c_str() : text.c_str(), stdout);
  return allRead ? 0 : 1;
}

void AddDumpCommand(CLI::App* app, CommandRun* chosen) {
  auto o = std::make_shared<DumpOptions>();
  auto* dump = app->add_subcommand(
      "dump",
      "Decode the named files (relative to --data), or every known "
      "file");
  dump->add_option("FILE", o->files, "Files relative to the data folder");
  dump->add_flag("--json", o->json, "JSON instead of text");
  dump->add_flag("--show-secrets", o->showSecrets,
                 "Show a protected password where the current user can "
                 "unprotect it");
  dump->callback([o, chosen] {
    *chosen = [o](const DataFolder& folder, const Context& ctx) {
      return RunDump(folder, Context{ctx.cipher, o->showSecrets}, o->files,
                     o->json);
    };
  });
}

}  // namespace storectl
