// SIStorg.dat: the queue of records, encrypted after a plain count.
#include "crypted/record_queue_format.h"
#include "kinds/fields.h"
#include "kinds/registry.h"

namespace storectl::kinds {
namespace {

namespace crypted = lobbystore::crypted;

struct QueueRecord {
  uint32_t type;
  uint32_t entryCount;
  Bytes entries;
};

struct Queue {
  int32_t headerCount = 0;
  std::vector<QueueRecord> records;
  std::vector<Finding> findings;  // empty when the queue is whole
};

Queue ReadQueue(const Bytes& bytes, const Context& ctx) {
  Queue queue;
  if (bytes.size() < crypted::kQueueHeaderSize) {
    queue.findings.push_back(
        {0, "torn header: " + std::to_string(bytes.size()) + " of 4 bytes"});
    return queue;
  }
  queue.headerCount =
      static_cast<int32_t>(Load32(bytes.data()) - crypted::kCountOffset);
  if (queue.headerCount <= 0) {
    queue.findings.push_back({0, "record count " +
                                     std::to_string(queue.headerCount) +
                                     " holds nothing to read"});
    return queue;
  }
  Key key;
  crypted::RecordQueueKey(key);
  const std::optional<Bytes> plain = ctx.cipher.Decrypt(
      Bytes(bytes.begin() + crypted::kQueueHeaderSize, bytes.end()), key);
  if (!plain) {
    queue.findings.push_back({crypted::kQueueHeaderSize,
                              ctx.cipher.available()
                                  ? "the queue does not decrypt"
                                  : "no cipher to decrypt the queue with"});
    return queue;
  }
  size_t at = 0;
  while (at < plain->size()) {
    const size_t left = plain->size() - at;
    const uint8_t* head = plain->data() + at;
    const uint64_t size =
        left < crypted::kRecordHeadSize
            ? 0
            : crypted::kRecordHeadSize +
                  uint64_t{crypted::kEntrySize} * Load32(head + 8);
    if (left < crypted::kRecordHeadSize || Load32(head) != size ||
        size > left || Load32(head + 8) == 0) {
      queue.findings.push_back({crypted::kQueueHeaderSize,
                                "record " +
                                    std::to_string(queue.records.size()) +
                                    " at plain byte " + std::to_string(at) +
                                    " is torn or its size lies"});
      break;
    }
    queue.records.push_back(
        {Load32(head + 4), Load32(head + 8),
         Bytes(head + crypted::kRecordHeadSize, head + size)});
    at += size;
  }
  if (queue.findings.empty() &&
      queue.records.size() != static_cast<size_t>(queue.headerCount)) {
    queue.findings.push_back({0, "header counts " +
                                     std::to_string(queue.headerCount) +
                                     " records, the queue holds " +
                                     std::to_string(queue.records.size())});
  }
  return queue;
}

std::optional<Bytes> WriteQueue(const std::vector<QueueRecord>& records,
                                const Context& ctx) {
  Bytes plain;
  for (const QueueRecord& r : records) {
    Append32(&plain, static_cast<uint32_t>(crypted::kRecordHeadSize +
                                           r.entries.size()));
    Append32(&plain, r.type);
    Append32(&plain, r.entryCount);
    plain.insert(plain.end(), r.entries.begin(), r.entries.end());
  }
  Key key;
  crypted::RecordQueueKey(key);
  std::optional<Bytes> sealed = ctx.cipher.Encrypt(plain, key);
  if (!sealed) return std::nullopt;
  Bytes out;
  Append32(&out, static_cast<uint32_t>(records.size()) + crypted::kCountOffset);
  out.insert(out.end(), sealed->begin(), sealed->end());
  return out;
}

std::vector<Finding> CheckQueue(const Bytes& bytes, const Context& ctx) {
  return ReadQueue(bytes, ctx).findings;
}

Json DecodeQueue(const Bytes& bytes, const Context& ctx, bool) {
  const Queue queue = ReadQueue(bytes, ctx);
  if (!queue.findings.empty()) return nullptr;
  Json records = Json::array();
  for (const QueueRecord& r : queue.records) {
    records.push_back({{"type", r.type},
                       {"entry_count", r.entryCount},
                       {"entries", ToHex(r.entries.data(), r.entries.size())}});
  }
  return {{"records", records}};
}

std::optional<Bytes> EncodeQueue(const Json& content, const Context& ctx) {
  if (!content.contains("records") || !content["records"].is_array() ||
      content["records"].empty()) {
    return std::nullopt;
  }
  std::vector<QueueRecord> records;
  for (const Json& r : content["records"]) {
    QueueRecord record = {};
    if (!Number(r, "type", &record.type) ||
        !Number(r, "entry_count", &record.entryCount) ||
        !r.contains("entries") || !r["entries"].is_string()) {
      return std::nullopt;
    }
    std::optional<Bytes> entries = FromHex(r["entries"].get<std::string>());
    if (!entries || record.entryCount == 0 ||
        entries->size() != uint64_t{crypted::kEntrySize} * record.entryCount) {
      return std::nullopt;
    }
    record.entries = std::move(*entries);
    records.push_back(std::move(record));
  }
  return WriteQueue(records, ctx);
}

std::optional<Bytes> SalvageQueue(const Bytes& bytes, const Context& ctx,
                                  std::vector<Finding>* dropped) {
  const Queue queue = ReadQueue(bytes, ctx);
  for (const Finding& f : queue.findings) {
    dropped->push_back({f.offset, "dropped: " + f.what});
  }
  if (queue.records.empty()) return std::nullopt;
  return WriteQueue(queue.records, ctx);
}

}  // namespace

const KindEntry kRecordQueueFile = {
    .name = "record-queue",
    .patterns = {crypted::kRecordQueuePath},
    .share = lobbystore::platform::Share::kNone,
    .sizeLimit = kBinaryLimit,
    .encrypted = true,
    .holdsSecrets = false,
    .check = CheckQueue,
    .decode = DecodeQueue,
    .encode = EncodeQueue,
    .salvage = SalvageQueue,
};

}  // namespace storectl::kinds
