#include "crypted/ad_index_encryptor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "crypted/crypted_fixture.h"
#include "crypted/key_texts.h"
#include "hostkit.h"
#include "lobbystore/interfaces.h"
#include "platform/platform.h"
#include "platform/testing/test_seam.h"
#include "support/fault_injection.h"
#include "support/other_process.h"
#include "support/test_env.h"

namespace lobbystore {
namespace {

using test::Bytes;
using test::FileExists;
using test::ReadFileBytes;
using test::WriteFileBytes;

// The file under test lies directly in the fixture's folder. The config folder is only
// surroundings, and one test removes it to show that the encryption does not depend on it.
class AdIndexEncryptorTest : public test::CryptedTest {
 protected:
  void SetUp() override {
    CryptedTest::SetUp();
    MakeFolders(u"config\\Dynamic");
    plainPath_ = PathOf(u"ADIndex.dat");
  }

  // The test owns the object and must Release it. The cast is unchecked, so the id and the
  // interface have to belong together.
  IAdIndexEncryptor* Make() {
    return static_cast<IAdIndexEncryptor*>(CreateObject(kAdIndexEncryptorId));
  }

  // The bytes decrypted under the object's key; empty when they do not
  // decrypt.
  Bytes Plain(const Bytes& sealed) {
    Bytes plain;
    // The result can be ignored because Unseal empties its output when decryption fails, so a
    // failure shows up as a mismatch with the expected bytes.
    Unseal(sealed, test::KeyOf(crypted::kAdIndexKeyText), &plain);
    return plain;
  }

  // Side files the encryption left beside the file.
  int SideFilesLeft() const {
    int count = 0;
    for (const std::u16string& name : test::FolderEntries(Folder())) {
      // The dot at the end of the prefix keeps ADIndex.dat itself out of the count, while a work
      // file with any further suffix is found without knowing its exact name.
      if (name.rfind(u"ADIndex.dat.", 0) == 0) ++count;
    }
    return count;
  }

  std::u16string plainPath_;
};

TEST_F(AdIndexEncryptorTest, ReplacesTheFileWithItsEncryptedForm) {
  // Byte i is 3 + 7 * i + (i >> 8), cut to 8 bits. Bytes 0 and 1 are 3 and 10, and byte 256 is 4
  // rather than 3 again, so data shifted by a whole 256 bytes would not compare equal.
  const Bytes plain = test::Pattern(1000, 3);
  ASSERT_TRUE(WriteFileBytes(plainPath_, plain));
  IAdIndexEncryptor* object = Make();
  ASSERT_EQ(1, object->EncryptFileInPlace(plainPath_.c_str()));

  const Bytes sealed = ReadFileBytes(plainPath_);
  // The cipher's output is 28 bytes longer than its input, so 1000 bytes become 1028.
  EXPECT_EQ(1000u + 28u, sealed.size());
  EXPECT_EQ(plain, Plain(sealed));
  EXPECT_EQ(0, SideFilesLeft());
  // After a successful call the object holds nothing but its key.
  EXPECT_EQ(0, hostkit_cipher_live_objects());
  // Checked before Release, so the call itself has to give its blocks back; leaving them to the
  // object's destruction would fail here.
  EXPECT_EQ(0, hostkit_alloc_live_blocks());
  object->Release();
}

// A cipher that fails to encrypt leaves the file as it was: a block it
// never filled must not replace it.
TEST_F(AdIndexEncryptorTest, FailedEncryptionLeavesTheFile) {
  const Bytes plain = test::Pattern(1000, 3);
  ASSERT_TRUE(WriteFileBytes(plainPath_, plain));
  IAdIndexEncryptor* object = Make();
  // The first switch makes encryption fail, the second decryption. Both return to 0 once the call
  // is over.
  hostkit_cipher_fail(1, 0);
  EXPECT_EQ(0, object->EncryptFileInPlace(plainPath_.c_str()));
  hostkit_cipher_fail(0, 0);
  EXPECT_EQ(plain, ReadFileBytes(plainPath_));
  EXPECT_EQ(0, SideFilesLeft());
  EXPECT_EQ(0, hostkit_alloc_live_blocks());
  object->Release();
}

// The object does not recognise its own output: each call seals whatever the file holds and adds
// another 28 bytes, 300 to 328 to 356. A caller that repeats a successful call must therefore
// decrypt twice to get the data back.
TEST_F(AdIndexEncryptorTest, SecondCallEncryptsTheEncryptedBytesAgain) {
  const Bytes plain = test::Pattern(300, 9);
  ASSERT_TRUE(WriteFileBytes(plainPath_, plain));
  IAdIndexEncryptor* object = Make();
  ASSERT_EQ(1, object->EncryptFileInPlace(plainPath_.c_str()));
  ASSERT_EQ(1, object->EncryptFileInPlace(plainPath_.c_str()));
  const Bytes twice = ReadFileBytes(plainPath_);
  EXPECT_EQ(300u + 56u, twice.size());
  EXPECT_EQ(plain, Plain(Plain(twice)));
  object->Release();
}

// A null path, a missing file and an empty file all end in 0. The empty file must not turn into a
// sealed form of nothing, and the missing one must not come into being through the attempt to open
// it.
TEST_F(AdIndexEncryptorTest, NothingToReadGivesZeroAndWritesNothing) {
  ASSERT_TRUE(WriteFileBytes(plainPath_, {}));
  const std::u16string missing = PathOf(u"missing.dat");
  struct Case {
    const char* name;
    const char16_t* path;
  } cases[] = {
      {"null path", nullptr},
      {"missing file", missing.c_str()},
      {"empty file", plainPath_.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IAdIndexEncryptor* object = Make();
    EXPECT_EQ(0, object->EncryptFileInPlace(c.path));
    EXPECT_EQ(0, SideFilesLeft());
    object->Release();
    // Counted after Release, so a cipher the object kept for its lifetime is gone with it, also
    // when the call had nothing to encrypt.
    EXPECT_EQ(0, hostkit_cipher_live_objects());
  }
  EXPECT_TRUE(ReadFileBytes(plainPath_).empty());
  EXPECT_FALSE(FileExists(missing));
}

TEST_F(AdIndexEncryptorTest, RelativePathIsTakenFromTheCurrentFolder) {
  // The current folder belongs to the whole process, so it is remembered here and put back as soon
  // as the call is done.
  const std::filesystem::path before = std::filesystem::current_path();
  MakeFolders(u"cwd");
  std::filesystem::current_path(test::ToFsPath(PathOf(u"cwd")));
  const Bytes plain = test::Pattern(64, 1);
  ASSERT_TRUE(WriteFileBytes(PathOf(u"cwd\\rel.dat"), plain));
  // A file of the same name in the executable folder is not the one meant.
  ASSERT_TRUE(WriteFileBytes(PathOf(u"rel.dat"), plain));

  IAdIndexEncryptor* object = Make();
  const int32_t result = object->EncryptFileInPlace(u"rel.dat");
  object->Release();
  std::filesystem::current_path(before);

  EXPECT_EQ(1, result);
  EXPECT_EQ(plain, Plain(ReadFileBytes(PathOf(u"cwd\\rel.dat"))));
  // The namesake must still be plain. Had the path been resolved against the executable folder,
  // this file would be sealed and the one in cwd untouched.
  EXPECT_EQ(plain, ReadFileBytes(PathOf(u"rel.dat")));
}

// The encrypted copy is written beside the file, so no other folder needs
// to exist.
TEST_F(AdIndexEncryptorTest, NeedsNoFolderBesideTheFilesOwn) {
  std::filesystem::remove_all(test::ToFsPath(PathOf(u"config")));
  const Bytes plain = test::Pattern(50, 4);
  ASSERT_TRUE(WriteFileBytes(plainPath_, plain));
  IAdIndexEncryptor* object = Make();
  EXPECT_EQ(1, object->EncryptFileInPlace(plainPath_.c_str()));
  EXPECT_EQ(plain, Plain(ReadFileBytes(plainPath_)));
  EXPECT_EQ(0, SideFilesLeft());
  object->Release();
}

TEST_F(AdIndexEncryptorTest, ReadOnlyFileStaysAndNothingIsLeftBeside) {
  const Bytes plain = test::Pattern(200, 5);
  ASSERT_TRUE(WriteFileBytes(plainPath_, plain));
  // Set only after the content is written. The file can still be read, so the call is refused when
  // it comes to replacing it.
  ASSERT_TRUE(platform::SetReadOnly(plainPath_.c_str(), true));
  IAdIndexEncryptor* object = Make();
  EXPECT_EQ(0, object->EncryptFileInPlace(plainPath_.c_str()));
  EXPECT_EQ(plain, ReadFileBytes(plainPath_));
  // The flag must survive too: clearing it to force the replacement would be a failure even if the
  // bytes stayed the same.
  EXPECT_TRUE(platform::IsReadOnly(plainPath_.c_str()));
  EXPECT_EQ(0, SideFilesLeft());
  object->Release();
}

// Starts a hold on the given file once it has been read, when the work
// file is created.
std::unique_ptr<test::OtherProcessHold> lateHold;
// Both variables are at namespace scope because the lambda below captures nothing. The hold also
// has to outlive the encryption call, until the test resets it.
std::u16string lateHoldTarget;

// Another process takes the file just before the first open for writing.
void HoldTargetAtTheFirstWriteOpen() {
  platform::seam::Fault hold;
  hold.calls = platform::seam::OfClass(platform::seam::kOpensForWriting,
                                       platform::seam::Group::kFiles);
  // The action runs ahead of the matched call, so the hold is in place before that open goes on.
  hold.action = platform::seam::Action::kRunFirst;
  hold.run = [] {
    lateHold = std::make_unique<test::OtherProcessHold>(lateHoldTarget);
  };
  platform::seam::Arm(hold);
}

// The first open for writing is that of the work file, which comes after the target was read. The
// hold thus lands between reading and replacing, and the final move is what has to fail cleanly.
TEST_F(AdIndexEncryptorTest, FileHeldAfterItWasReadStaysAsItWas) {
  const Bytes plain = test::Pattern(120, 6);
  ASSERT_TRUE(WriteFileBytes(plainPath_, plain));
  lateHoldTarget = plainPath_;
  HoldTargetAtTheFirstWriteOpen();
  IAdIndexEncryptor* object = Make();
  const int32_t result = object->EncryptFileInPlace(plainPath_.c_str());
  platform::seam::Restore();
  // If no open for writing took place, lateHold is still null and the test would have shown
  // nothing about a held file.
  ASSERT_TRUE(lateHold && lateHold->ok());
  EXPECT_EQ(0, result);
  // The hold ends before the file is read back, so the check does not run into it.
  lateHold.reset();
  EXPECT_EQ(plain, ReadFileBytes(plainPath_));
  EXPECT_EQ(0, SideFilesLeft());
  object->Release();
}

TEST_F(AdIndexEncryptorTest, FileHeldBeforeTheCallIsNotRead) {
  const Bytes plain = test::Pattern(120, 7);
  ASSERT_TRUE(WriteFileBytes(plainPath_, plain));
  IAdIndexEncryptor* object = Make();
  {
    test::OtherProcessHold hold(plainPath_);
    ASSERT_TRUE(hold.ok());
    EXPECT_EQ(0, object->EncryptFileInPlace(plainPath_.c_str()));
  }
  EXPECT_EQ(plain, ReadFileBytes(plainPath_));
  EXPECT_EQ(0, SideFilesLeft());
  object->Release();
}

TEST_F(AdIndexEncryptorTest, MissingServicesLeaveTheFileAlone) {
  const Bytes plain = test::Pattern(400, 8);
  ASSERT_TRUE(WriteFileBytes(plainPath_, plain));
  struct Case {
    const char* name;
    // The last two cases depend on the order of allocation: the first block takes the plain bytes
    // and the second the cipher's output. refuse_next(1) hits the first, refuse_after(1) serves
    // one and hits the second.
    void (*arrange)();
  } cases[] = {
      {"no cipher", [] { hostkit_loader_refuse(1); }},
      {"plain block refused", [] { hostkit_alloc_refuse_next(1); }},
      {"cipher block refused", [] { hostkit_alloc_refuse_after(1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Arranged before Make, so the refusal applies whether the object asks for its cipher on
    // creation or during the call.
    c.arrange();
    IAdIndexEncryptor* object = Make();
    EXPECT_EQ(0, object->EncryptFileInPlace(plainPath_.c_str()));
    hostkit_loader_refuse(0);
    hostkit_alloc_reset();
    EXPECT_EQ(plain, ReadFileBytes(plainPath_));
    EXPECT_EQ(0, SideFilesLeft());
    object->Release();
  }
}

// Every read of the file delivers one byte less than asked.
void ShortenReads() {
  platform::seam::Fault shortRead;
  shortRead.calls = platform::seam::OfClass(platform::seam::kReadsData,
                                            platform::seam::Group::kFiles);
  shortRead.action = platform::seam::Action::kShorten;
  // Every read has to fall short, not just the first. Of 500 bytes 499 arrive, and a further read
  // for the last one brings none, so a retry cannot complete the data.
  shortRead.count = platform::seam::kEveryLaterCall;
  shortRead.dropBytes = 1;
  platform::seam::Arm(shortRead);
}

TEST_F(AdIndexEncryptorTest, FailedReadOrWriteLeavesTheFileAlone) {
  const Bytes plain = test::Pattern(500, 10);
  ASSERT_TRUE(WriteFileBytes(plainPath_, plain));
  struct Case {
    const char* name;
    void (*arrange)();
  } cases[] = {
      {"write fails", [] { test::FailWrites(1, test::kUntilRestored); }},
      {"write comes back short",
       [] { test::HalveWrites(1, test::kUntilRestored); }},
      // Part of the file encrypted would replace all of it.
      {"read comes back short", ShortenReads},
      {"read fails", [] { test::FailReads(1, test::kUntilRestored); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IAdIndexEncryptor* object = Make();
    c.arrange();
    EXPECT_EQ(0, object->EncryptFileInPlace(plainPath_.c_str()));
    // The faults are lifted before the file is read back, so the comparison does not depend on
    // them.
    platform::seam::Restore();
    EXPECT_EQ(plain, ReadFileBytes(plainPath_));
    object->Release();
  }
}

TEST_F(AdIndexEncryptorTest, FailedMoveKeepsTheFileAndTheNextCallWorks) {
  const Bytes plain = test::Pattern(256, 11);
  ASSERT_TRUE(WriteFileBytes(plainPath_, plain));
  IAdIndexEncryptor* object = Make();
  test::FailMoves();
  EXPECT_EQ(0, object->EncryptFileInPlace(plainPath_.c_str()));
  platform::seam::Restore();
  EXPECT_EQ(plain, ReadFileBytes(plainPath_));
  EXPECT_EQ(0, SideFilesLeft());

  // The same object is used again: a failed move must not spoil its key or leave a work file that
  // blocks the next attempt.
  ASSERT_EQ(1, object->EncryptFileInPlace(plainPath_.c_str()));
  EXPECT_EQ(plain, Plain(ReadFileBytes(plainPath_)));
  EXPECT_EQ(0, SideFilesLeft());
  object->Release();
}

TEST_F(AdIndexEncryptorTest, DefaultKeyIsTheTextExistingFilesUse) {
  // The bytes spelled out below fit this text alone, so a build with another key skips the test.
  if (std::u16string(crypted::kAdIndexKeyText) != u"Qm4Tz8Lr2Hv6Wx0J") {
    GTEST_SKIP() << "built with another key text";
  }
  const Bytes plain = test::Pattern(33, 12);
  ASSERT_TRUE(WriteFileBytes(plainPath_, plain));
  IAdIndexEncryptor* object = Make();
  ASSERT_EQ(1, object->EncryptFileInPlace(plainPath_.c_str()));
  object->Release();
  // Written by hand rather than through KeyOf, so that a mistake shared by KeyOf and the library
  // would show. Eight characters of two bytes each fill the 16-byte key; the rest of the text has
  // no influence on it.
  const Bytes key = {'Q', 0, 'm', 0, '4', 0, 'T', 0,
                     'z', 0, '8', 0, 'L', 0, 'r', 0};
  Bytes decrypted;
  ASSERT_TRUE(Unseal(ReadFileBytes(plainPath_), key, &decrypted));
  EXPECT_EQ(plain, decrypted);
}

}  // namespace
}  // namespace lobbystore
