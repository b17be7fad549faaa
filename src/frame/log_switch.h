// Every storage object's handle on the host's LogSink: the level the sink
// gave it, and the two helpers that write a line when the level lets it
// through. Lines below the level are never formatted.
#ifndef LOBBYSTORE_FRAME_LOG_SWITCH_H_
#define LOBBYSTORE_FRAME_LOG_SWITCH_H_

#include <cstdint>

#include "frame/text.h"
#include "lobbystore/abi.h"
#include "lobbystore/host_services.h"

namespace lobbystore {

class LogSwitch : public LogSwitchInterface {
 public:
  static constexpr int kNameCapacity = 64;
  // A formatted line holds at most this many characters.
  static constexpr int kMaxLineLength = 1023;

  LogSwitch();
  LogSwitch(const LogSwitch&) = delete;
  LogSwitch& operator=(const LogSwitch&) = delete;

  void LS_CALL SetLevel(int32_t level) override;

  // Registers the switch with the LogSink under channelName; without a sink
  // the switch stays unregistered at its level.
  void RegisterChannel(const char16_t* channelName);

  uint32_t channel_id() const { return channelId_; }
  int32_t registered() const { return registered_; }
  int32_t level() const { return level_; }
  const char16_t* label() const { return label_; }
  const char16_t* switch_name() const { return switchName_; }

  // Formats and hands one line to the sink; callers have checked the level.
  void WriteLine(int32_t lineLevel, const char16_t* format,
                 const FormatArg* args, int argCount) const;

 protected:
  ~LogSwitch() = default;

 private:
  uint32_t channelId_ = 0;
  int32_t registered_ = 0;
  int32_t level_ = 0;
  char16_t label_[kNameCapacity] = {};
  char16_t switchName_[kNameCapacity] = {};
};

template <typename... Args>
void LogAt(const LogSwitch& logSwitch, int32_t lineLevel,
           const char16_t* format, const Args&... args) {
  if (logSwitch.level() < lineLevel) return;
  const FormatArg formatArgs[sizeof...(Args) + 1] = {FormatArg(args)...,
                                                     FormatArg(0)};
  logSwitch.WriteLine(lineLevel, format, formatArgs,
                      static_cast<int>(sizeof...(Args)));
}

// A progress line, written at level 512.
template <typename... Args>
void LogInfo(const LogSwitch& logSwitch, const char16_t* format,
             const Args&... args) {
  LogAt(logSwitch, kInfoLevel, format, args...);
}

// A failure line, written at level 128.
template <typename... Args>
void LogError(const LogSwitch& logSwitch, const char16_t* format,
              const Args&... args) {
  LogAt(logSwitch, kErrorLevel, format, args...);
}

}  // namespace lobbystore

#endif  // LOBBYSTORE_FRAME_LOG_SWITCH_H_
