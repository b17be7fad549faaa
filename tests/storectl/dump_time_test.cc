// dump shows each stored time as it is stored and in ISO 8601 UTC; the
// export keeps the stored number alone.
#include <gtest/gtest.h>

#include "file_kinds.h"

namespace storectl {
namespace {

Bytes Little(uint64_t value, size_t size) {
  Bytes out;
  for (size_t i = 0; i < size; ++i) {
    out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
  return out;
}

// The account's time counts seconds from 1970, the family stamp from 1601.
struct Time {
  Kind kind;
  uint64_t stored;
  const char* utc;
};

const Time kTimes[] = {
    {Kind::kAccounts, 0, "1970-01-01T00:00:00Z"},
    {Kind::kAccounts, 1798898217, "2027-01-02T13:56:57Z"},
    {Kind::kAccounts, 4294967295, "2106-02-07T06:28:15Z"},
    {Kind::kFamily, 0, "1601-01-01T00:00:00Z"},
    {Kind::kFamily, 11644473600, "1970-01-01T00:00:00Z"},
    {Kind::kFamily, 11644473600 + 253402300799, "9999-12-31T23:59:59Z"},
    {Kind::kFamily, 11644473600 + 253402300800, "(after 9999-12-31)"},
    {Kind::kFamily, UINT64_MAX, "(after 9999-12-31)"},
};

TEST(DumpTime, EachTimeFieldIsShownStoredAndInUtc) {
  const HostCipher cipher;
  const Context ctx{cipher, false};
  for (const Time& t : kTimes) {
    SCOPED_TRACE(t.utc);
    Bytes bytes;
    if (t.kind == Kind::kAccounts) {
      // One slot: uin, saved data, flag, then the time.
      bytes = Little(10001, 4);
      bytes.resize(21, 0);
      const Bytes time = Little(t.stored, 4);
      bytes.insert(bytes.end(), time.begin(), time.end());
      bytes.push_back(0);
    } else {
      bytes = Little(t.stored, 8);
    }
    const Json dumped = Decode(t.kind, bytes, ctx, true);
    const Json exported = Decode(t.kind, bytes, ctx, false);
    ASSERT_FALSE(dumped.is_null());
    const Json& fields =
        t.kind == Kind::kAccounts ? dumped["slots"][0] : dumped;
    const char* name = t.kind == Kind::kAccounts ? "last_time" : "stamp";
    EXPECT_EQ(t.stored, fields[name].get<uint64_t>());
    EXPECT_EQ(t.utc, fields[std::string(name) + "_utc"]);
    EXPECT_EQ(std::string::npos, exported.dump().find("_utc"));
  }
}

}  // namespace
}  // namespace storectl
