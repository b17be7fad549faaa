// The LogSink: hands out channel ids, keeps the lines it receives for tests
// and tools, and gives each registered switch its level once, at
// registration. LOBBYSTORE_LOG=<level> sets the default level and echoes
// every line up to that level on stderr: the library says why an operation
// failed only in its log.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "hostkit.h"
#include "lobbystore/abi.h"
#include "lobbystore/host_services.h"

namespace {

// Records what the library logs and lets the control functions read it back. A channel is
// registered first for an id; WriteLog and RegisterSwitch turn that id into a channel name, which
// labels the line or selects the switch's level. All of this lives in one SinkState behind one
// mutex, which both the sink's methods and the control functions take. Lines are stored whatever
// their level; the level decides only whether they are echoed to stderr.
struct Line {
  std::u16string channel;
  std::u16string label;
  std::u16string text;
  int32_t level = 0;
};

// The mutex guards the other members. It is not recursive, so helpers such as LineAt rely on the
// caller's lock, and no foreign code may be called while it is held.
struct SinkState {
  std::mutex mutex;
  // Deques: the control API hands out pointers into the elements.
  std::deque<Line> lines;
  // One entry per registration, in order and with repeats, for the control API's listing. A reset
  // empties this but not names_by_id.
  std::deque<std::u16string> registered_names;
  // Every id ever given out, so that objects made before a reset still
  // write under their channel name.
  std::map<uint32_t, std::u16string> names_by_id;
  // Starts at 1, which leaves 0 free as RegisterChannel's failure result.
  uint32_t next_id = 1;
  std::map<std::u16string, int32_t> levels;
  // From LOBBYSTORE_LOG; 0 when unset, and then nothing is echoed.
  int32_t environment_level = 0;
  // Applies to channels without an entry in levels. It can be changed by the control API, while
  // environment_level keeps the value a reset returns to.
  int32_t default_level = 0;
  // Kept but never called again: their objects may have ended.
  std::vector<lobbystore::LogSwitchInterface*> switches;
  // Empty means that no file is written.
  std::string file_path;
};

// A decimal level; anything else counts as unset.
int32_t EnvironmentLevel() {
  const char* text = std::getenv("LOBBYSTORE_LOG");
  if (text == nullptr || *text == 0) return 0;
  char* end = nullptr;
  const long level = std::strtol(text, &end, 10);
  // strtol stops at the first character it cannot use, so "512" leaves end on the terminator while
  // "12x" leaves it on the x and counts as unset. Zero and negative values do too.
  if (*end != 0 || level <= 0 || level > INT32_MAX) return 0;
  return static_cast<int32_t>(level);
}

SinkState* NewSinkState() {
  auto* state = new SinkState();
  state->environment_level = EnvironmentLevel();
  state->default_level = state->environment_level;
  return state;
}

// Never destroyed: objects may still write while the process ends.
SinkState& Sink() {
  static SinkState* state = NewSinkState();
  return *state;
}

std::atomic<bool> getlog_refused{false};

// Null becomes an empty string, because constructing a u16string from a null pointer is undefined.
std::u16string FromHost(const char16_t* text) {
  return text == nullptr ? std::u16string() : std::u16string(text);
}

// Copies unit by unit since uint16_t and char16_t are distinct types. Unlike FromHost it needs a
// non-null pointer; hostkit_log_set_level handles null before calling.
std::u16string FromControl(const uint16_t* text) {
  std::u16string result;
  for (; *text != 0; ++text) result.push_back(static_cast<char16_t>(*text));
  return result;
}

// The result points into the string's own buffer and lasts only while that string is neither
// changed nor destroyed.
const uint16_t* ToControl(const std::u16string& text) {
  return reinterpret_cast<const uint16_t*>(text.c_str());
}

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
void AppendUtf8(const std::u16string& text, std::string* out) {
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() &&
        text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Each half carries 10 bits. For D83D DE00, 0x3D shifted left by 10 is 0xF400; with 0x10000
      // and the low half's 0x200 that makes U+1F600. The extra step of i skips the low half.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    // The value's size selects one to four bytes, with six bits in each trailing byte: U+00E9
    // gives C3 A9, U+20AC gives E2 82 AC and U+1F600 gives F0 9F 98 80. Surrogates were replaced
    // above, so none is encoded here.
    if (c < 0x80) {
      out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out->push_back(static_cast<char>(0xC0 | (c >> 6)));
      out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out->push_back(static_cast<char>(0xE0 | (c >> 12)));
      out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out->push_back(static_cast<char>(0xF0 | (c >> 18)));
      out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
}

// "<channel> <level> <label>: <text>" and a line end, as UTF-8.
std::string FormatLine(const Line& line) {
  std::string out;
  AppendUtf8(line.channel, &out);
  out += ' ';
  out += std::to_string(line.level);
  if (!line.label.empty()) {
    out += ' ';
    AppendUtf8(line.label, &out);
  }
  out += ": ";
  AppendUtf8(line.text, &out);
  out += '\n';
  return out;
}

void AppendToFile(const std::string& path, const std::string& out) {
  // The char8_t string makes the path constructor read the bytes as UTF-8; a plain char string
  // would be read in the native narrow encoding, which on Windows need not be UTF-8.
  std::filesystem::path file(
      std::u8string(reinterpret_cast<const char8_t*>(path.c_str())));
  // Binary mode keeps the line end a single byte on every platform. The file is opened and closed
  // for each line, so a line is handed to the system before the call returns. An open failure
  // raises no exception and loses just the file's copy.
  std::ofstream stream(file, std::ios::binary | std::ios::app);
  stream.write(out.data(), static_cast<std::streamsize>(out.size()));
}

class HostLogSink final : public lobbystore::LogSink {
 public:
  uint32_t LS_CALL RegisterChannel(const char16_t* channelName) override {
    SinkState& state = Sink();
    std::lock_guard<std::mutex> lock(state.mutex);
    try {
      // next_id advances only after both containers took the name. If memory runs out in between,
      // the number was not given out, and the next registration overwrites its map entry.
      uint32_t id = state.next_id;
      state.names_by_id[id] = FromHost(channelName);
      state.registered_names.push_back(FromHost(channelName));
      ++state.next_id;
      return id;
    } catch (const std::bad_alloc&) {
      return 0;
    }
  }

  void LS_CALL Unused1() override {}

  void LS_CALL WriteLog(uint32_t channelId, const char16_t* label,
                        const char16_t* text, int32_t level) override {
    SinkState& state = Sink();
    std::lock_guard<std::mutex> lock(state.mutex);
    try {
      Line line;
      // find rather than operator[], which would add an entry for an unknown id.
      auto name = state.names_by_id.find(channelId);
      if (name != state.names_by_id.end()) line.channel = name->second;
      line.label = FromHost(label);
      line.text = FromHost(text);
      line.level = level;
      // With an environment level of 128, a line of level 128 is echoed and one of level 512 is
      // not. hostkit_log_set_level has no influence on this.
      const bool echo = line.level <= state.environment_level;
      if (echo || !state.file_path.empty()) {
        const std::string formatted = FormatLine(line);
        if (!state.file_path.empty()) AppendToFile(state.file_path, formatted);
        if (echo) std::fputs(formatted.c_str(), stderr);
      }
      // Last, because the move empties the line that was formatted above. An exception before this
      // point also keeps the line out of the store.
      state.lines.push_back(std::move(line));
    } catch (const std::exception&) {
      // The line is lost; the caller does not look at the outcome.
    }
  }

  void LS_CALL RegisterSwitch(
      uint32_t channelId, lobbystore::LogSwitchInterface* logSwitch) override {
    if (logSwitch == nullptr) return;
    SinkState& state = Sink();
    int32_t level = 0;
    {
      // The lock ends with this block, before SetLevel runs. A switch that called back into the
      // sink under the lock would block on the mutex its own thread holds.
      std::lock_guard<std::mutex> lock(state.mutex);
      try {
        state.switches.push_back(logSwitch);
      } catch (const std::bad_alloc&) {
        return;
      }
      // The default is overridden by a level set for the channel's name. With default 0 and 128
      // set for one name, each id registered under that name gets 128 and other channels get 0.
      level = state.default_level;
      auto name = state.names_by_id.find(channelId);
      if (name != state.names_by_id.end()) {
        auto configured = state.levels.find(name->second);
        if (configured != state.levels.end()) level = configured->second;
      }
    }
    // The only call the sink ever makes on a switch.
    logSwitch->SetLevel(level);
  }
};

// Has no data members; its methods reach their state through Sink(), so every GetLog call can
// return this one object.
HostLogSink sink;

// The caller must hold the mutex. The negative test comes first because the cast would turn -1
// into a huge index.
const Line* LineAt(int32_t index) {
  SinkState& state = Sink();
  if (index < 0 || static_cast<size_t>(index) >= state.lines.size()) {
    return nullptr;
  }
  return &state.lines[static_cast<size_t>(index)];
}

}  // namespace

extern "C" {

HOSTKIT_UTILITY_API void* LS_CDECL GetLog(void) {
  if (getlog_refused) return nullptr;
  return static_cast<lobbystore::LogSink*>(&sink);
}

HOSTKIT_UTILITY_API void hostkit_getlog_refuse(int32_t refuse) {
  getlog_refused = refuse != 0;
}

// Takes effect for switches registered afterwards. Setting the default leaves names that have
// their own level as they are.
HOSTKIT_UTILITY_API void hostkit_log_set_level(const uint16_t* channel,
                                               int32_t level) {
  SinkState& state = Sink();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (channel == nullptr) {
    state.default_level = level;
    return;
  }
  try {
    state.levels[FromControl(channel)] = level;
  } catch (const std::bad_alloc&) {
  }
}

HOSTKIT_UTILITY_API void hostkit_log_reset(void) {
  SinkState& state = Sink();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.lines.clear();
  state.registered_names.clear();
  state.levels.clear();
  // Uses the value read when the state was created; the environment is not read again.
  state.default_level = state.environment_level;
  state.switches.clear();
}

HOSTKIT_UTILITY_API void hostkit_log_clear_lines(void) {
  std::lock_guard<std::mutex> lock(Sink().mutex);
  Sink().lines.clear();
}

HOSTKIT_UTILITY_API int32_t hostkit_log_line_count(void) {
  std::lock_guard<std::mutex> lock(Sink().mutex);
  return static_cast<int32_t>(Sink().lines.size());
}

// The lock covers only the lookup, yet the pointer stays good while other threads log, since
// appending to a deque does not move its elements.
HOSTKIT_UTILITY_API const uint16_t* hostkit_log_line_text(int32_t index) {
  std::lock_guard<std::mutex> lock(Sink().mutex);
  const Line* line = LineAt(index);
  return line == nullptr ? nullptr : ToControl(line->text);
}

HOSTKIT_UTILITY_API const uint16_t* hostkit_log_line_label(int32_t index) {
  std::lock_guard<std::mutex> lock(Sink().mutex);
  const Line* line = LineAt(index);
  return line == nullptr ? nullptr : ToControl(line->label);
}

HOSTKIT_UTILITY_API const uint16_t* hostkit_log_line_channel(int32_t index) {
  std::lock_guard<std::mutex> lock(Sink().mutex);
  const Line* line = LineAt(index);
  return line == nullptr ? nullptr : ToControl(line->channel);
}

// 0 can also be a stored level, so compare the index with the line count to tell the two cases
// apart.
HOSTKIT_UTILITY_API int32_t hostkit_log_line_level(int32_t index) {
  std::lock_guard<std::mutex> lock(Sink().mutex);
  const Line* line = LineAt(index);
  return line == nullptr ? 0 : line->level;
}

HOSTKIT_UTILITY_API int32_t hostkit_log_channel_count(void) {
  std::lock_guard<std::mutex> lock(Sink().mutex);
  return static_cast<int32_t>(Sink().registered_names.size());
}

// These pointers end with hostkit_log_reset; clearing the lines does not touch them.
HOSTKIT_UTILITY_API const uint16_t* hostkit_log_channel_name(int32_t index) {
  SinkState& state = Sink();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (index < 0 ||
      static_cast<size_t>(index) >= state.registered_names.size()) {
    return nullptr;
  }
  return ToControl(state.registered_names[static_cast<size_t>(index)]);
}

HOSTKIT_UTILITY_API int32_t hostkit_log_switch_count(void) {
  std::lock_guard<std::mutex> lock(Sink().mutex);
  return static_cast<int32_t>(Sink().switches.size());
}

// Copies the path, so the caller's buffer may go afterwards. Nothing is opened until the next line
// is written, so a bad path is not reported here.
HOSTKIT_UTILITY_API void hostkit_log_to_file(const char* path) {
  SinkState& state = Sink();
  std::lock_guard<std::mutex> lock(state.mutex);
  try {
    state.file_path = path == nullptr ? std::string() : std::string(path);
  } catch (const std::bad_alloc&) {
    // Without memory for the new path, file output stops instead of going on into the previous
    // file.
    state.file_path.clear();
  }
}

}  // extern "C"
