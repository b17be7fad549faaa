// The host kit's DataCipher: AES-128-GCM, nonce | ciphertext | tag.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "hostkit.h"
#include "lobbystore/abi.h"
#include "lobbystore/host_services.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Tests the DataCipher object that the loader makes: sealing and opening, tampering, forced
// failures, pass-through, capacities and null arguments. A sealed message is a 12-byte nonce, the
// ciphertext and a 16-byte tag, so n bytes of plain text become n + 28. The length argument
// carries the buffer's capacity in and the size written out; the fixture's Encrypt and Decrypt
// helpers wrap this, while tests of refusals mostly call the cipher directly. Each fixture creates
// one cipher and releases it through the same loader, after which no cipher may be alive.
const uint8_t kKey[16] = {1, 2,  3,  4,  5,  6,  7,  8,
                          9, 10, 11, 12, 13, 14, 15, 16};

class CipherTest : public testing::Test {
 protected:
  void SetUp() override {
    loader_ = static_cast<lobbystore::ObjectLoader*>(
        GetFactory(lobbystore::kObjectLoaderService));
    cipher_ = static_cast<lobbystore::DataCipher*>(loader_->CreateModuleObject(
        this, u"Utility.dll", lobbystore::kDataCipherClassId));
    // A fatal failure in SetUp makes gtest skip the test body but still run TearDown. Tests can
    // thus use cipher_ unchecked, while TearDown has to test it for null.
    ASSERT_NE(cipher_, nullptr);
  }
  void TearDown() override {
    if (cipher_ != nullptr) loader_->ReleaseModuleObject(cipher_, 0);
    EXPECT_EQ(hostkit_cipher_live_objects(), 0);
  }

  Bytes Encrypt(const Bytes& plain, const uint8_t* key = kKey) {
    uint32_t size = cipher_->GetOutputSize(static_cast<uint32_t>(plain.size()));
    Bytes out(size);
    uint32_t out_len = size;
    // EXPECT is used because gtest's ASSERT macros return without a value and so cannot stand in a
    // function that returns Bytes.
    EXPECT_EQ(
        cipher_->Encrypt(plain.data(), static_cast<uint32_t>(plain.size()), key,
                         out.data(), &out_len),
        1);
    EXPECT_EQ(out_len, size);
    return out;
  }

  // Decrypts with a capacity equal to the input length, as callers do.
  bool Decrypt(const Bytes& sealed, Bytes* plain, const uint8_t* key = kKey) {
    // The 0xEE filling makes writes visible. On failure the buffer keeps the full sealed length,
    // so callers can inspect what the cipher left in it; only success trims it to the plain text.
    plain->assign(sealed.size(), 0xEE);
    uint32_t out_len = static_cast<uint32_t>(sealed.size());
    if (cipher_->Decrypt(sealed.data(), static_cast<uint32_t>(sealed.size()),
                         key, plain->data(), &out_len) == 0) {
      return false;
    }
    plain->resize(out_len);
    return true;
  }

  lobbystore::ObjectLoader* loader_ = nullptr;
  lobbystore::DataCipher* cipher_ = nullptr;
};

TEST_F(CipherTest, RoundTripsWith28BytesOfOverhead) {
  // The sizes cover empty input, both sides of the 16-byte AES block, and a message of many
  // blocks.
  for (uint32_t n : {0u, 1u, 15u, 16u, 17u, 1000u}) {
    Bytes plain(n);
    for (uint32_t i = 0; i < n; ++i) plain[i] = static_cast<uint8_t>(i * 7);
    EXPECT_EQ(cipher_->GetOutputSize(n), n + 28);
    Bytes sealed = Encrypt(plain);
    ASSERT_EQ(sealed.size(), n + 28u);
    Bytes back;
    ASSERT_TRUE(Decrypt(sealed, &back)) << n;
    EXPECT_EQ(back, plain) << n;
  }
}

TEST_F(CipherTest, UsesAFreshNonceEveryTime) {
  Bytes plain(32, 0x41);
  Bytes first = Encrypt(plain);
  Bytes second = Encrypt(plain);
  // The first 12 bytes are the nonce. GCM loses its protection if a nonce repeats under one key,
  // so sealing the same text twice must give different ones.
  EXPECT_NE(Bytes(first.begin(), first.begin() + 12),
            Bytes(second.begin(), second.begin() + 12));
  EXPECT_NE(first, second);
}

// Standard AES-128-GCM vectors (zero key, zero nonce) laid out as
// nonce | ciphertext | tag: both targets read the same bytes.
TEST_F(CipherTest, OpensKnownAnswerVectors) {
  const uint8_t zero_key[16] = {};
  // Twelve nonce bytes and a 16-byte tag with no ciphertext between them: 28 bytes, the shortest
  // message that can open.
  Bytes empty(12, 0);
  for (uint8_t b : {0x58, 0xe2, 0xfc, 0xce, 0xfa, 0x7e, 0x30, 0x61, 0x36, 0x7f,
                    0x1d, 0x57, 0xa4, 0xe7, 0x45, 0x5a}) {
    empty.push_back(b);
  }
  Bytes block(12, 0);
  for (uint8_t b : {0x03, 0x88, 0xda, 0xce, 0x60, 0xb6, 0xa3, 0x92, 0xf3,
                    0x28, 0xc2, 0xb9, 0x71, 0xb2, 0xfe, 0x78,  // ciphertext
                    0xab, 0x6e, 0x47, 0xd4, 0x2c, 0xec, 0x13, 0xbd, 0xf5,
                    0x3a, 0x67, 0xb2, 0x12, 0x57, 0xbd, 0xdf}) {  // tag
    block.push_back(b);
  }
  Bytes plain;
  ASSERT_TRUE(Decrypt(empty, &plain, zero_key));
  EXPECT_TRUE(plain.empty());
  ASSERT_TRUE(Decrypt(block, &plain, zero_key));
  EXPECT_EQ(plain, Bytes(16, 0));
}

TEST_F(CipherTest, RejectsDamagedInputAndLeavesNoPlainText) {
  Bytes plain(40, 0x5A);
  Bytes sealed = Encrypt(plain);
  Bytes out;
  // The 40 bytes seal to 68: nonce at 0 to 11, ciphertext at 12 to 51, tag at 52 to 67. One
  // flipped bit in any of the three parts must make opening fail.
  for (size_t i = 0; i < sealed.size(); ++i) {
    Bytes damaged = sealed;
    damaged[i] ^= 0x01;
    EXPECT_FALSE(Decrypt(damaged, &out)) << "byte " << i;
    // After a failure out still holds 68 bytes, so indexing the first 40 is in range. None of them
    // may equal the plain text's 0x5A.
    for (size_t j = 0; j < plain.size(); ++j) {
      ASSERT_NE(out[j], 0x5A) << "byte " << i << " leaked plain text";
    }
  }
  uint8_t other_key[16] = {};
  // The first byte now equals that of kKey, and the keys differ from the second byte on.
  other_key[0] = 1;
  EXPECT_FALSE(Decrypt(sealed, &out, other_key));
  // Covers every truncation, including lengths under 28 that cannot hold both a nonce and a tag.
  for (size_t len = 0; len < sealed.size(); ++len) {
    EXPECT_FALSE(Decrypt(Bytes(sealed.begin(), sealed.begin() + len), &out))
        << len;
  }
  Bytes longer = sealed;
  longer.push_back(0);
  EXPECT_FALSE(Decrypt(longer, &out));
}

// The failure controls stand for a system cipher that breaks: nothing is
// written, and each direction fails on its own.
TEST_F(CipherTest, FailsOnDemandAndWritesNothing) {
  Bytes plain(24, 0x11);
  Bytes sealed = Encrypt(plain);
  // The first argument fails encryption, the second decryption. Here only Encrypt breaks, so the
  // message sealed earlier still opens.
  hostkit_cipher_fail(1, 0);
  Bytes out(plain.size() + 28, 0xEE);
  uint32_t out_len = static_cast<uint32_t>(out.size());
  EXPECT_EQ(cipher_->Encrypt(plain.data(), 24, kKey, out.data(), &out_len), 0);
  EXPECT_EQ(out, Bytes(plain.size() + 28, 0xEE));
  EXPECT_EQ(out_len, out.size());
  Bytes opened;
  EXPECT_TRUE(Decrypt(sealed, &opened));
  hostkit_cipher_fail(0, 1);
  EXPECT_FALSE(Decrypt(sealed, &opened));
  // All 24 + 28 = 52 bytes still hold the helper's 0xEE filling, so the failed call wrote nothing.
  EXPECT_EQ(opened, Bytes(sealed.size(), 0xEE));
  // The fixture does not reset the cipher controls, so a test that sets one must clear it or later
  // tests would inherit it.
  hostkit_cipher_fail(0, 0);
  ASSERT_TRUE(Decrypt(sealed, &opened));
  EXPECT_EQ(opened, plain);
}

TEST_F(CipherTest, PassesThroughOnDemand) {
  hostkit_cipher_pass_through(1);
  Bytes plain = {1, 2, 3};
  // In pass-through mode the overhead disappears: 3 bytes stay 3. Once it is off, the size is 3 +
  // 28 = 31 again.
  EXPECT_EQ(cipher_->GetOutputSize(3), 3u);
  Bytes out(3);
  uint32_t out_len = 3;
  EXPECT_EQ(cipher_->Encrypt(plain.data(), 3, kKey, out.data(), &out_len), 1);
  hostkit_cipher_pass_through(0);
  EXPECT_EQ(out, plain);
  EXPECT_EQ(cipher_->GetOutputSize(3), 31u);
}

TEST_F(CipherTest, RefusesSmallCapacities) {
  Bytes plain(10, 3);
  Bytes sealed(38, 0);
  // One byte less than the 10 + 28 = 38 needed. The refusal leaves out_len at 37 instead of
  // reporting the required size.
  uint32_t out_len = 37;
  EXPECT_EQ(cipher_->Encrypt(plain.data(), 10, kKey, sealed.data(), &out_len),
            0);
  EXPECT_EQ(out_len, 37u);
  out_len = 38;
  ASSERT_EQ(cipher_->Encrypt(plain.data(), 10, kKey, sealed.data(), &out_len),
            1);

  Bytes back(10, 0);
  // Decrypt needs room for the plain text only: 9 is refused and 10 is enough, although the sealed
  // input has 38 bytes.
  out_len = 9;
  EXPECT_EQ(cipher_->Decrypt(sealed.data(), 38, kKey, back.data(), &out_len),
            0);
  EXPECT_EQ(out_len, 9u);
  out_len = 10;
  ASSERT_EQ(cipher_->Decrypt(sealed.data(), 38, kKey, back.data(), &out_len),
            1);
  EXPECT_EQ(out_len, 10u);
  EXPECT_EQ(back, plain);
}

TEST_F(CipherTest, RefusesNullPointers) {
  Bytes plain(4, 1);
  Bytes out(64, 0);
  uint32_t len = 64;
  EXPECT_EQ(cipher_->Encrypt(nullptr, 4, kKey, out.data(), &len), 0);
  EXPECT_EQ(cipher_->Encrypt(plain.data(), 4, nullptr, out.data(), &len), 0);
  EXPECT_EQ(cipher_->Encrypt(plain.data(), 4, kKey, nullptr, &len), 0);
  EXPECT_EQ(cipher_->Encrypt(plain.data(), 4, kKey, out.data(), nullptr), 0);
  // This call succeeds and sets len to 4 + 28 = 32, giving a genuine message, so each refusal
  // below comes from its null pointer alone.
  ASSERT_EQ(cipher_->Encrypt(plain.data(), 4, kKey, out.data(), &len), 1);
  Bytes back(32, 0);
  uint32_t cap = 32;
  EXPECT_EQ(cipher_->Decrypt(nullptr, len, kKey, back.data(), &cap), 0);
  EXPECT_EQ(cipher_->Decrypt(out.data(), len, nullptr, back.data(), &cap), 0);
  EXPECT_EQ(cipher_->Decrypt(out.data(), len, kKey, nullptr, &cap), 0);
  EXPECT_EQ(cipher_->Decrypt(out.data(), len, kKey, back.data(), nullptr), 0);
}

TEST(CipherObjectTest, EndsThroughItsReleaseSlot) {
  EXPECT_EQ(hostkit_utility_create_object(lobbystore::kDataCipherClassId + 1),
            nullptr);
  // Made directly by the utility function, not by the loader, so the object is ended by its own
  // Release instead of ReleaseModuleObject.
  auto* cipher = static_cast<lobbystore::DataCipher*>(
      hostkit_utility_create_object(lobbystore::kDataCipherClassId));
  ASSERT_NE(cipher, nullptr);
  EXPECT_EQ(hostkit_cipher_live_objects(), 1);
  cipher->Release();
  EXPECT_EQ(hostkit_cipher_live_objects(), 0);
}

}  // namespace
