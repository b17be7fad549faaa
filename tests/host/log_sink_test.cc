// The host kit's LogSink: channel ids, kept lines, switch levels.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "hostkit.h"
#include "lobbystore/abi.h"
#include "lobbystore/host_services.h"

namespace {

using lobbystore::LogSink;

// Tests the log sink that GetLog returns: registering channels and switches, writing lines, and
// copying lines to a file. Tests act through the sink and read the results back through
// hostkit_log_ functions. Those exchange text as uint16_t while the sink takes char16_t, so Text
// and Control convert between the two. Text turns null into a visible marker, which keeps a
// missing entry distinct from an empty one. Channels, lines and levels are shared by the whole
// process, so the fixture resets them around each test.
std::u16string Text(const uint16_t* text) {
  return text == nullptr
             ? u"<null>"
             : std::u16string(reinterpret_cast<const char16_t*>(text));
}

// Recasts the pointer without copying, so the result is valid only as long as the text passed in.
const uint16_t* Control(const char16_t* text) {
  return reinterpret_cast<const uint16_t*>(text);
}

struct CountingSwitch : lobbystore::LogSwitchInterface {
  void LS_CALL SetLevel(int32_t new_level) override {
    ++calls;
    level = new_level;
  }
  int calls = 0;
  // No case expects -7, so a switch that was never set cannot pass for one that was.
  int32_t level = -7;
};

class LogSinkTest : public testing::Test {
 protected:
  void SetUp() override { hostkit_log_reset(); }
  void TearDown() override {
    // Detaches the log file after every test, so that later tests do not go on writing to it.
    hostkit_log_to_file(nullptr);
    hostkit_log_reset();
  }

  LogSink* sink_ = static_cast<LogSink*>(GetLog());
};

TEST_F(LogSinkTest, GivesEveryRegistrationItsOwnId) {
  ASSERT_NE(sink_, nullptr);
  uint32_t a = sink_->RegisterChannel(u"BuddyServerDataStorage");
  // Registering the same name again gives a new id and a new list entry, not the earlier one.
  uint32_t b = sink_->RegisterChannel(u"BuddyServerDataStorage");
  uint32_t c = sink_->RegisterChannel(u"DirServerBlockDataStorage");
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  EXPECT_NE(b, c);
  ASSERT_EQ(hostkit_log_channel_count(), 3);
  EXPECT_EQ(Text(hostkit_log_channel_name(1)), u"BuddyServerDataStorage");
  EXPECT_EQ(Text(hostkit_log_channel_name(2)), u"DirServerBlockDataStorage");
  // Three channels have indexes 0 to 2, so 3 is past the end and gives null.
  EXPECT_EQ(hostkit_log_channel_name(3), nullptr);

  // Ids stay known across a reset; the registration list starts over.
  hostkit_log_reset();
  EXPECT_EQ(hostkit_log_channel_count(), 0);
  sink_->WriteLog(c, u"", u"after reset", lobbystore::kInfoLevel);
  EXPECT_EQ(Text(hostkit_log_line_channel(0)), u"DirServerBlockDataStorage");
  // Numbering does not restart with the reset: the new id must be above c, so it cannot clash with
  // one still in use.
  EXPECT_GT(sink_->RegisterChannel(u"BuddyServerDataStorage"), c);
}

TEST_F(LogSinkTest, SetsTheConfiguredLevelOnceAtRegistration) {
  struct Case {
    const char16_t* channel_level_for;  // null: none set for the channel
    int32_t channel_level;
    bool set_default;
    int32_t default_level;
    int32_t expected;
  };
  // A level set for the channel wins over the default, and 0 applies when neither is set. In the
  // fourth case -1 beats the default of 128; in the fifth the 512 belongs to another channel, so
  // 128 applies.
  const Case cases[] = {
      {nullptr, 0, false, 0, 0},       {nullptr, 0, true, 128, 128},
      {u"Chan", 512, false, 0, 512},   {u"Chan", -1, true, 128, -1},
      {u"Other", 512, true, 128, 128},
  };
  for (const Case& c : cases) {
    hostkit_log_reset();
    if (c.set_default) hostkit_log_set_level(nullptr, c.default_level);
    if (c.channel_level_for != nullptr) {
      hostkit_log_set_level(Control(c.channel_level_for), c.channel_level);
    }
    CountingSwitch sw;
    uint32_t id = sink_->RegisterChannel(u"Chan");
    sink_->RegisterSwitch(id, &sw);
    EXPECT_EQ(sw.calls, 1);
    EXPECT_EQ(sw.level, c.expected);
    // Later settings and lines never reach a registered switch.
    hostkit_log_set_level(Control(u"Chan"), 999);
    hostkit_log_set_level(nullptr, 999);
    sink_->WriteLog(id, u"", u"line", lobbystore::kErrorLevel);
    EXPECT_EQ(sw.calls, 1);
  }
  // Each turn of the loop starts with a reset, so only the last case's switch is counted. The null
  // switch that follows is ignored.
  EXPECT_EQ(hostkit_log_switch_count(), 1);
  sink_->RegisterSwitch(1, nullptr);
  EXPECT_EQ(hostkit_log_switch_count(), 1);
}

TEST_F(LogSinkTest, KeepsLines) {
  uint32_t id = sink_->RegisterChannel(u"BuddyServerDataStorage");
  // The text is kept as given: %d stays in the line and is not treated as a format.
  sink_->WriteLog(id, u"label", u"读取好友列表 %d", lobbystore::kInfoLevel);
  sink_->WriteLog(id, nullptr, nullptr, lobbystore::kErrorLevel);
  // A line with an id that was never registered is still kept, under an empty channel name.
  sink_->WriteLog(0xFFFFFFF0u, u"", u"stray", lobbystore::kErrorLevel);
  ASSERT_EQ(hostkit_log_line_count(), 3);
  EXPECT_EQ(Text(hostkit_log_line_channel(0)), u"BuddyServerDataStorage");
  EXPECT_EQ(Text(hostkit_log_line_label(0)), u"label");
  EXPECT_EQ(Text(hostkit_log_line_text(0)), u"读取好友列表 %d");
  EXPECT_EQ(hostkit_log_line_level(0), 512);
  EXPECT_EQ(Text(hostkit_log_line_label(1)), u"");
  EXPECT_EQ(Text(hostkit_log_line_text(1)), u"");
  EXPECT_EQ(hostkit_log_line_level(1), 128);
  EXPECT_EQ(Text(hostkit_log_line_channel(2)), u"");
  // Indexes outside the list, below or above, give null for text; the level getter gives 0.
  EXPECT_EQ(hostkit_log_line_text(3), nullptr);
  EXPECT_EQ(hostkit_log_line_text(-1), nullptr);
  EXPECT_EQ(hostkit_log_line_level(3), 0);

  // Drops only the lines; the registered channel stays, unlike after a full reset.
  hostkit_log_clear_lines();
  EXPECT_EQ(hostkit_log_line_count(), 0);
  EXPECT_EQ(hostkit_log_channel_count(), 1);
}

TEST_F(LogSinkTest, AppendsLinesToAFileAsUtf8) {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / "hostkit_log_sink_test.log";
  // Lines are appended, so a file left by an earlier run would spoil the exact comparison below.
  std::filesystem::remove(path);
  // This named string must outlive the next call, which receives a pointer into it. The cast is
  // needed because u8string holds char8_t in C++20.
  std::u8string utf8_path = path.u8string();
  hostkit_log_to_file(reinterpret_cast<const char*>(utf8_path.c_str()));
  uint32_t id = sink_->RegisterChannel(u"Chan");
  sink_->WriteLog(id, u"", u"好", lobbystore::kInfoLevel);
  sink_->WriteLog(id, u"lbl", u"x", lobbystore::kErrorLevel);
  hostkit_log_to_file(nullptr);
  sink_->WriteLog(id, u"", u"not in the file", lobbystore::kErrorLevel);

  std::ifstream in(path, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)),
                      std::istreambuf_iterator<char>());
  // Closed before the removal below, because Windows does not delete a file that such a stream
  // holds open.
  in.close();
  // Each line is channel, level, label, colon and text. An empty label drops out together with its
  // space, and the three escaped bytes are the UTF-8 form of the one character logged.
  EXPECT_EQ(content, "Chan 512: \xE5\xA5\xBD\nChan 128 lbl: x\n");
  std::filesystem::remove(path);
}

TEST_F(LogSinkTest, GetLogCanAnswerNull) {
  hostkit_getlog_refuse(1);
  EXPECT_EQ(GetLog(), nullptr);
  // Must be lifted again, since each fixture fetches sink_ from GetLog as it is constructed. The
  // same object then comes back.
  hostkit_getlog_refuse(0);
  EXPECT_EQ(GetLog(), sink_);
}

}  // namespace
