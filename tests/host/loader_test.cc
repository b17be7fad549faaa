// The host kit's ObjectLoader: making DataCipher objects from Utility.
#include <gtest/gtest.h>

#include <cstdint>

#include "hostkit.h"
#include "lobbystore/abi.h"
#include "lobbystore/host_services.h"

namespace {

using lobbystore::DataCipher;
using lobbystore::ObjectLoader;

// Tests how the ObjectLoader makes and releases DataCipher objects by module name and class id.
// Two sets of counters are compared: the loader's record of the objects it holds, and the cipher's
// count of live objects, which must rise and fall together. The loader's counters and its refusal
// mode outlive a test, so the fixture resets them before and after each one.
class LoaderTest : public testing::Test {
 protected:
  void SetUp() override { hostkit_loader_reset(); }
  void TearDown() override { hostkit_loader_reset(); }

  ObjectLoader* loader_ =
      static_cast<ObjectLoader*>(GetFactory(lobbystore::kObjectLoaderService));
};

TEST_F(LoaderTest, MakesAndReleasesCiphers) {
  int owner = 0;
  void* first = loader_->CreateModuleObject(&owner, u"Utility.dll",
                                            lobbystore::kDataCipherClassId);
  // The owner may be null, and the module name matches whatever its case.
  void* second = loader_->CreateModuleObject(nullptr, u"UTILITY.DLL",
                                             lobbystore::kDataCipherClassId);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  auto* cipher = static_cast<DataCipher*>(first);
  EXPECT_EQ(cipher->GetVersion(), 1);
  EXPECT_EQ(cipher->GetClassId(), lobbystore::kDataCipherClassId);
  // Both counts must agree: the loader holds two objects and two ciphers exist.
  EXPECT_EQ(hostkit_loader_live_objects(), 2);
  EXPECT_EQ(hostkit_cipher_live_objects(), 2);
  EXPECT_EQ(hostkit_loader_created(), 2);

  loader_->ReleaseModuleObject(first, 0);
  loader_->ReleaseModuleObject(second, 0);
  EXPECT_EQ(hostkit_loader_live_objects(), 0);
  EXPECT_EQ(hostkit_cipher_live_objects(), 0);
  EXPECT_EQ(hostkit_loader_unknown_releases(), 0);
}

TEST_F(LoaderTest, AnswersNullForOtherModulesAndClasses) {
  struct Case {
    const char16_t* module;
    uint32_t class_id;
  };
  // The first six cases pair the right class with a wrong module name, including near misses that
  // catch prefix matching, an empty name and null. The last three pair the right module with a
  // wrong class.
  const Case cases[] = {
      {u"factory.dll", lobbystore::kDataCipherClassId},
      {u"Utility", lobbystore::kDataCipherClassId},
      {u"Utility.dl", lobbystore::kDataCipherClassId},
      {u"Utility.dllx", lobbystore::kDataCipherClassId},
      {u"", lobbystore::kDataCipherClassId},
      {nullptr, lobbystore::kDataCipherClassId},
      {u"Utility.dll", 0},
      {u"Utility.dll", lobbystore::kDataCipherClassId + 1},
      {u"Utility.dll", lobbystore::kBuddyServerDataStorageId},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(loader_->CreateModuleObject(nullptr, c.module, c.class_id),
              nullptr)
        << c.class_id;
  }
  // The created counter counts requests, not successes: nine cases give 9 while no object is live.
  EXPECT_EQ(hostkit_loader_created(), 9);
  EXPECT_EQ(hostkit_loader_live_objects(), 0);
  EXPECT_EQ(hostkit_cipher_live_objects(), 0);
}

TEST_F(LoaderTest, RefusesWhenTold) {
  hostkit_loader_refuse(1);
  EXPECT_EQ(loader_->CreateModuleObject(nullptr, u"Utility.dll",
                                        lobbystore::kDataCipherClassId),
            nullptr);
  hostkit_loader_refuse(0);
  void* object = loader_->CreateModuleObject(nullptr, u"Utility.dll",
                                             lobbystore::kDataCipherClassId);
  EXPECT_NE(object, nullptr);
  // The refused request counts as well, so one refusal and one success make 2.
  EXPECT_EQ(hostkit_loader_created(), 2);
  loader_->ReleaseModuleObject(object, 0);
}

TEST_F(LoaderTest, IgnoresReleasesOfObjectsItDoesNotHold) {
  void* object = loader_->CreateModuleObject(nullptr, u"Utility.dll",
                                             lobbystore::kDataCipherClassId);
  ASSERT_NE(object, nullptr);
  int foreign = 0;
  loader_->ReleaseModuleObject(nullptr, 0);
  loader_->ReleaseModuleObject(&foreign, 0);
  loader_->ReleaseModuleObject(object, 0);
  // The loader no longer holds this object, so the second release is only counted and must not end
  // the cipher again.
  loader_->ReleaseModuleObject(object, 0);
  // Releasing null is not counted; the foreign address and the repeated release make the two.
  EXPECT_EQ(hostkit_loader_unknown_releases(), 2);
  EXPECT_EQ(hostkit_loader_live_objects(), 0);
  EXPECT_EQ(hostkit_cipher_live_objects(), 0);
}

}  // namespace
