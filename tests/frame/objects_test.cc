#include <gtest/gtest.h>

#include <string>

#include "frame/host_services.h"
#include "frame/log_switch.h"
#include "frame/testing/host_services_testing.h"
#include "hostkit.h"
#include "lobbystore/interfaces.h"
#include "module/create_object.h"
#include "platform/platform.h"
#include "platform/testing/test_seam.h"
#include "support/test_env.h"

namespace lobbystore {
namespace {

using test::ExeFolderTest;

class ObjectsTest : public ExeFolderTest {};

// The cast is unchecked, so the caller must pair each id with its own interface. A failed ASSERT
// leaves just this helper, and the caller goes on to its next id.
template <typename Interface>
void ExpectHead(uint32_t id) {
  auto* object = static_cast<Interface*>(CreateObject(id));
  ASSERT_NE(nullptr, object);
  EXPECT_EQ(1, object->GetVersion());
  EXPECT_EQ(id, object->GetClassId());
  object->Release();
}

TEST_F(ObjectsTest, EveryClassAnswersItsHead) {
#define LOBBYSTORE_EXPECT_HEAD(name, id, slotCount) ExpectHead<I##name>(id);
  LOBBYSTORE_CLASSES(LOBBYSTORE_EXPECT_HEAD)
#undef LOBBYSTORE_EXPECT_HEAD
}

// Destroy(0) ends the object and leaves its memory to the host, which
// frees it itself: the memory is still ours (a new object never lands on
// it) until the host gives it back, and whatever the object held is gone.
template <typename Interface>
void ExpectDestroyLeavesTheMemory(uint32_t id, void (*use)(Interface*)) {
  SCOPED_TRACE(id);
  auto* object = static_cast<Interface*>(CreateObject(id));
  ASSERT_NE(nullptr, object);
  if (use != nullptr) use(object);
  void* memory = object->Destroy(0);
  EXPECT_EQ(static_cast<void*>(object), memory);
  EXPECT_EQ(0, hostkit_alloc_live_blocks());
  auto* next = static_cast<Interface*>(CreateObject(id));
  EXPECT_NE(memory, static_cast<void*>(next)) << "Destroy(0) freed it";
  next->Release();
  if (memory != static_cast<void*>(next)) ::operator delete(memory);
}

TEST_F(ObjectsTest, DestroyZeroEndsTheObjectAndLeavesItsMemory) {
  ASSERT_TRUE(
      test::WriteFileBytes(PathOf(u"text.txt"), {0xFF, 0xFE, 'a', 0, 'b', 0}));
  ExpectDestroyLeavesTheMemory<ITextFileReader>(
      kTextFileReaderId, [](ITextFileReader* reader) {
        ASSERT_EQ(1, reader->Open(u"text.txt"));
        ASSERT_EQ(1, hostkit_alloc_live_blocks());
      });
#define LOBBYSTORE_EXPECT_DESTROY(name, id, slotCount) \
  ExpectDestroyLeavesTheMemory<I##name>(id, nullptr);
  LOBBYSTORE_CLASSES(LOBBYSTORE_EXPECT_DESTROY)
#undef LOBBYSTORE_EXPECT_DESTROY
}

TEST_F(ObjectsTest, UnknownIdsMakeNothing) {
  for (uint32_t id : {0u, 1u, 0x5000005u, 0xFFFFFFFFu}) {
    EXPECT_EQ(nullptr, CreateObject(id));
  }
  // The id as a host that holds it in a signed integer passes it.
  const int32_t asSigned = -184500223;
  // -184500223 and 0xF500C001 are the same 32 bits: 4294967296 - 184500223 = 4110467073.
  auto* buddy = static_cast<IBuddyServerDataStorage*>(
      CreateObject(static_cast<uint32_t>(asSigned)));
  ASSERT_NE(nullptr, buddy);
  EXPECT_EQ(0xF500C001u, buddy->GetClassId());
  buddy->Release();
}

TEST_F(ObjectsTest, RegisteringClassesRegisterOneSwitchEach) {
  hostkit_log_reset();
  auto* a = static_cast<IBuddyServerDataStorage*>(
      CreateObject(kBuddyServerDataStorageId));
  auto* b = static_cast<IBuddyServerDataStorage*>(
      CreateObject(kBuddyServerDataStorageId));
  auto* c = static_cast<IDirServerBlockDataStorage*>(
      CreateObject(kDirServerBlockDataStorageId));
  auto* d = static_cast<IFileWriter*>(CreateObject(kFileWriterId));
  // Four objects yield three switches, so creating an object does not by itself imply a
  // registration.
  EXPECT_EQ(3, hostkit_log_switch_count());
  int buddyChannels = 0;
  for (int i = 0; i < hostkit_log_channel_count(); ++i) {
    const uint16_t* name = hostkit_log_channel_name(i);
    std::u16string text(reinterpret_cast<const char16_t*>(name));
    if (text == u"BuddyServerDataStorage") ++buddyChannels;
  }
  // Two objects of one class give two channels of the same name: registration is per object, and
  // the names are not merged.
  EXPECT_EQ(2, buddyChannels);
  a->Release();
  b->Release();
  c->Release();
  d->Release();
}

class TestSwitch : public LogSwitch {};

// Numbers each line so the survivors can be told apart: 1 and 2 come before a level is set, 3 is
// info at error level, 6 comes after the level drops to -1. Just 4 and 5 get through.
TEST_F(ObjectsTest, LinesPassOnlyAtTheirLevel) {
  TestSwitch sw;
  EXPECT_EQ(std::u16string(u"DefaultSwitch"), sw.switch_name());
  LogInfo(sw, u"info %d", 1);
  LogError(sw, u"error %d", 2);
  EXPECT_TRUE(test::LogLines().empty());

  sw.SetLevel(kErrorLevel);
  LogInfo(sw, u"info %d", 3);
  LogError(sw, u"error %d", 4);
  sw.SetLevel(kInfoLevel);
  LogInfo(sw, u"info %d", 5);
  sw.SetLevel(-1);
  LogError(sw, u"error %d", 6);

  const auto lines = test::LogLines();
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ(u"error 4", lines[0].text);
  EXPECT_EQ(kErrorLevel, lines[0].level);
  EXPECT_EQ(u"info 5", lines[1].text);
  EXPECT_EQ(kInfoLevel, lines[1].level);
  EXPECT_EQ(u"", lines[1].label);
}

TEST_F(ObjectsTest, LongLinesAreCutAt1023) {
  TestSwitch sw;
  sw.SetLevel(kInfoLevel);
  const std::u16string text(1500, u'z');
  LogInfo(sw, u"%s", text.c_str());
  // The 477 characters past the limit are dropped, not carried into a second line.
  ASSERT_EQ(1u, test::LogLines().size());
  EXPECT_EQ(text.substr(0, 1023), test::LogLines()[0].text);
}

TEST_F(ObjectsTest, RegisteredSwitchTakesTheSinksLevel) {
  // The sink's level is set before the switch registers, and the switch never calls SetLevel
  // itself, so the level checked below can only have come from registration.
  hostkit_log_set_level(
      reinterpret_cast<const uint16_t*>(u"BuddyServerDataStorage"),
      kErrorLevel);
  TestSwitch sw;
  sw.RegisterChannel(u"BuddyServerDataStorage");
  EXPECT_EQ(1, sw.registered());
  EXPECT_NE(0u, sw.channel_id());
  EXPECT_EQ(kErrorLevel, sw.level());
  EXPECT_EQ(std::u16string(u"BuddyServerDataStorage"), sw.switch_name());
  EXPECT_EQ(std::u16string(u""), sw.label());
}

// A host module that is not loaded yet is asked for again at the next use.
TEST_F(ObjectsTest, MissingHostModulesAreNotCached) {
  ResetHostServicesForTesting();
  // Fails module calls from the first one on, until Restore.
  platform::seam::Arm({platform::seam::InGroup(platform::seam::Group::kModules),
                       platform::seam::Action::kFail, 1,
                       platform::seam::kEveryLaterCall, platform::ErrorIo()});
  EXPECT_EQ(nullptr, GetMemoryAllocator());
  EXPECT_EQ(nullptr, GetObjectLoader());
  EXPECT_EQ(nullptr, GetLogSink());
  auto* buddy = static_cast<IBuddyServerDataStorage*>(
      CreateObject(kBuddyServerDataStorageId));
  ASSERT_NE(nullptr, buddy);  // made all the same, unregistered
  EXPECT_EQ(0, hostkit_log_switch_count());
  buddy->Release();

  platform::seam::Restore();
  // No reset comes between the failures and these calls, so success here shows that a failed
  // lookup was not remembered.
  EXPECT_NE(nullptr, GetMemoryAllocator());
  EXPECT_NE(nullptr, GetObjectLoader());
  EXPECT_NE(nullptr, GetLogSink());
}

}  // namespace
}  // namespace lobbystore
