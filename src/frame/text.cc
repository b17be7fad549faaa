#include "frame/text.h"

#include "frame/log_switch.h"

namespace lobbystore {

size_t TextLength(const char16_t* text) {
  size_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

const char16_t* FindChar(const char16_t* text, char16_t c) {
  for (; *text != 0; ++text) {
    if (*text == c) return text;
  }
  return nullptr;
}

const char16_t* FindLastChar(const char16_t* text, char16_t c) {
  const char16_t* last = nullptr;
  for (; *text != 0; ++text) {
    if (*text == c) last = text;
  }
  return last;
}

int CompareText(const char16_t* a, const char16_t* b) {
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return static_cast<int>(*a) - static_cast<int>(*b);
}

namespace {

// Appends characters while there is room and counts every one.
class BoundedWriter {
 public:
  BoundedWriter(char16_t* out, int count) : out_(out), count_(count) {}

  void Put(char16_t c) {
    if (out_ != nullptr && length_ < count_) out_[length_] = c;
    ++length_;
  }
  void PutText(const char16_t* text) {
    for (; *text != 0; ++text) Put(*text);
  }
  void PutDecimal(uint32_t value, bool negative) {
    // Ten places hold the largest value, 4294967295. Digits arrive lowest first, so they are
    // written out backwards, and the do loop gives 0 its one digit.
    char16_t digits[10];
    int n = 0;
    do {
      digits[n++] = static_cast<char16_t>(u'0' + value % 10);
      value /= 10;
    } while (value != 0);
    if (negative) Put(u'-');
    while (n > 0) Put(digits[--n]);
  }
  void Finish() {
    if (out_ != nullptr && length_ < count_) out_[length_] = 0;
  }
  int length() const { return length_; }

 private:
  char16_t* out_;
  int count_;
  int length_ = 0;
};

}  // namespace

int FormatText(char16_t* out, int count, const char16_t* format,
               const FormatArg* args, int argCount) {
  BoundedWriter writer(out, count < 0 ? 0 : count);
  int next = 0;
  for (const char16_t* p = format; *p != 0; ++p) {
    if (*p != u'%') {
      writer.Put(*p);
      continue;
    }
    const char16_t conversion = p[1];
    if (conversion == u'%') {
      writer.Put(u'%');
      ++p;
      continue;
    }
    if (conversion != u's' && conversion != u'd' && conversion != u'u') {
      // Only the percent sign is written here; the next turn handles what follows, so %x stays %x
      // and a lone % at the end is kept.
      writer.Put(*p);  // not a conversion this formatter knows
      continue;
    }
    ++p;
    const FormatArg* arg = next < argCount ? &args[next] : nullptr;
    ++next;
    if (conversion == u's') {
      if (arg == nullptr) continue;
      if (!arg->is_text() || arg->text() == nullptr) {
        writer.PutText(u"(null)");
      } else {
        writer.PutText(arg->text());
      }
      continue;
    }
    const uint32_t bits = (arg == nullptr || arg->is_text()) ? 0 : arg->bits();
    if (conversion == u'd' && static_cast<int32_t>(bits) < 0) {
      // Unsigned subtraction gives the magnitude even for -2147483648, whose positive value no
      // int32_t can hold.
      writer.PutDecimal(0u - bits, true);
    } else {
      writer.PutDecimal(bits, false);
    }
  }
  writer.Finish();
  return writer.length();
}

bool SmartStringFormat(const LogSwitch* owner, char16_t* buf, int32_t count,
                       bool allowTruncation, const char16_t* format,
                       std::initializer_list<FormatArg> args) {
  if (buf == nullptr || count <= 0 || format == nullptr) return false;
  buf[count - 1] = 0;
  FormatText(buf, count, format, args.begin(), static_cast<int>(args.size()));
  if (buf[count - 1] == 0) return true;
  buf[count - 1] = 0;
  if (allowTruncation) return true;
  if (owner != nullptr) {
    LogError(*owner, u"SmartStringFormat Overflow! Result:%s", buf);
  }
  return false;
}

}  // namespace lobbystore
