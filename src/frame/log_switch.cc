/*
 * Ties a log switch to a channel of the host's sink and sends formatted lines there; until a sink
 * is found at registration, the switch keeps its default name and channel id 0.
 */
#include "frame/log_switch.h"

#include "frame/host_services.h"

namespace lobbystore {
namespace {

void CopyName(char16_t* out, const char16_t* name) {
  int i = 0;
  for (; name[i] != 0 && i < LogSwitch::kNameCapacity - 1; ++i)
    out[i] = name[i];
  out[i] = 0;
}

}  // namespace

LogSwitch::LogSwitch() { CopyName(switchName_, u"DefaultSwitch"); }

void LS_CALL LogSwitch::SetLevel(int32_t level) { level_ = level; }

void LogSwitch::RegisterChannel(const char16_t* channelName) {
  LogSink* sink = GetLogSink();
  if (sink == nullptr) return;
  channelId_ = sink->RegisterChannel(channelName);
  registered_ = 1;
  CopyName(switchName_, channelName);
  sink->RegisterSwitch(channelId_, this);
}

void LogSwitch::WriteLine(int32_t lineLevel, const char16_t* format,
                          const FormatArg* args, int argCount) const {
  // One place more than the formatter may fill, because a result of 1023 characters or more comes
  // back without a terminator.
  char16_t line[kMaxLineLength + 1] = {};
  FormatText(line, kMaxLineLength, format, args, argCount);
  line[kMaxLineLength] = 0;
  LogSink* sink = GetLogSink();
  if (sink == nullptr) return;
  sink->WriteLog(channelId_, label_, line, lineLevel);
}

}  // namespace lobbystore
