// TextFileReader and FileWriter beside a read-and-scan and bare writes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "lobbystore/interfaces.h"
#include "support/bench_env.h"

namespace lobbystore::bench {
namespace {

// Measures line and block reading of a large UTF-16 text, and several ways of writing small
// pieces, each beside bare file calls. The reading benchmarks share one text file, laid by
// PutTextFile, and open, read through and close it in every pass. The writing benchmarks share a
// second file; apart from the open benchmarks, they open it once and time only the writes. Long
// runs of appends return to the start every 4096 passes, which keeps the file small however many
// iterations are run.
constexpr const char16_t* kTextFile = u"config\\Dynamic\\Text.txt";
constexpr const char16_t* kWrittenFile = u"config\\Dynamic\\Written.dat";

// A text of megabytes MB in lines of 20 to 80 characters, CR LF ended.
void PutTextFile(int megabytes) {
  // Remembers the size now on disk, so benchmarks that ask for the same size in a row share one
  // file. It holds only as long as nothing else writes kTextFile.
  static int laid = 0;
  if (laid == megabytes) return;
  std::u16string text;
  // A UTF-16 unit has 2 bytes, so a megabyte is 1 << 19 = 524288 units.
  const size_t units = size_t{static_cast<size_t>(megabytes)} << 19;
  // The loop may pass the target by one line, at most 80 characters and CR LF; the extra 100 units
  // take that without a reallocation.
  text.reserve(units + 100);
  for (uint32_t line = 0; text.size() < units; ++line) {
    const uint32_t length = 20 + line * 7919 % 61;
    for (uint32_t i = 0; i < length; ++i) {
      text.push_back(static_cast<char16_t>(u'a' + (line + i) % 26));
    }
    text += u"\r\n";
  }
  PutFile(DataFolder::Get().Native(kTextFile), Utf16File(text));
  laid = megabytes;
}

void TextFileReaderReadLine_Library(benchmark::State& state) {
  PutTextFile(static_cast<int>(state.range(0)));
  Object<ITextFileReader> reader(kTextFileReaderId);
  const std::u16string path = kTextFile;
  // Holds the longest line, 80 characters, and its terminator with room to spare.
  char16_t line[256];
  for (auto _ : state) {
    // Opened again in each pass, because the loop below reads the file to its end.
    Require(reader->Open(path.c_str()) == 1, "open");
    int32_t length = 0;
    int64_t lines = 0;
    while (reader->ReadLine(line, 256, &length) == 1) ++lines;
    benchmark::DoNotOptimize(lines);
    reader->Close();
  }
}
BENCHMARK(TextFileReaderReadLine_Library)
    ->Arg(1)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond);

// Reads the file whole and cuts it at CR and LF with memchr-like scans.
void TextFileReaderReadLine_Baseline(benchmark::State& state) {
  PutTextFile(static_cast<int>(state.range(0)));
  const auto path = DataFolder::Get().Native(kTextFile);
  char16_t line[256];
  for (auto _ : state) {
    BareFile file;
    Require(file.Open(path, BareFile::Mode::kRead), "baseline open");
    const uint32_t size = static_cast<uint32_t>(file.Size());
    // Left uninitialised, since the read fills it and clearing up to 64 MB would add to the
    // baseline's time. The extra unit is for the zero set after the read.
    auto buffer = std::make_unique_for_overwrite<char16_t[]>(size / 2 + 1);
    uint32_t got = 0;
    Require(file.Read(buffer.get(), size, &got) && got == size,
            "baseline read");
    file.Close();
    buffer[size / 2] = 0;
    // Starts one unit in, where a UTF-16 file has its byte order mark.
    const char16_t* at = buffer.get() + 1;
    const char16_t* end = buffer.get() + size / 2;
    int64_t lines = 0;
    // Each round copies one line and then skips the whole run of CR and LF behind it. For "ab",
    // CR, LF, "cd" it copies 2 units, skips 2 and goes on at "cd". A run of line ends counts as
    // one, which is enough here because PutTextFile makes no empty lines.
    while (at < end) {
      const char16_t* stop = at;
      while (stop < end && *stop != u'\r' && *stop != u'\n') ++stop;
      // The copy has no bound of its own; it relies on lines of at most 80 characters in a buffer
      // of 256.
      std::memcpy(line, at, static_cast<size_t>(stop - at) * 2);
      line[stop - at] = 0;
      ++lines;
      while (stop < end && (*stop == u'\r' || *stop == u'\n')) ++stop;
      at = stop;
    }
    benchmark::DoNotOptimize(lines);
  }
}
BENCHMARK(TextFileReaderReadLine_Baseline)
    ->Arg(1)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond);

void TextFileReaderReadBytes_Library(benchmark::State& state) {
  PutTextFile(static_cast<int>(state.range(0)));
  Object<ITextFileReader> reader(kTextFileReaderId);
  const std::u16string path = kTextFile;
  auto out = std::make_unique<uint8_t[]>(65536);
  for (auto _ : state) {
    Require(reader->Open(path.c_str()) == 1, "open");
    uint32_t delivered = 0;
    // Delivers the file in pieces of up to 64 KB until the call no longer returns 1.
    while (reader->ReadBytes(out.get(), 65536, &delivered) == 1) {
      benchmark::DoNotOptimize(out[0]);
    }
    benchmark::DoNotOptimize(reader->GetSize());
    reader->Close();
  }
}
BENCHMARK(TextFileReaderReadBytes_Library)
    ->Arg(1)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond);

void TextFileReaderReadBytes_Baseline(benchmark::State& state) {
  PutTextFile(static_cast<int>(state.range(0)));
  const auto path = DataFolder::Get().Native(kTextFile);
  auto out = std::make_unique<uint8_t[]>(65536);
  for (auto _ : state) {
    BareFile file;
    Require(file.Open(path, BareFile::Mode::kRead), "baseline open");
    const uint32_t size = static_cast<uint32_t>(file.Size());
    auto buffer = std::make_unique_for_overwrite<uint8_t[]>(size);
    uint32_t got = 0;
    Require(file.Read(buffer.get(), size, &got) && got == size,
            "baseline read");
    file.Close();
    // Begins at byte 2, the same one unit in as the line baseline. The last piece is cut to what
    // is left: for a size of 100000, the first copy takes 65536 bytes and the second, from 65538,
    // takes 34462.
    for (uint32_t at = 2; at < size; at += 65536) {
      std::memcpy(out.get(), buffer.get() + at,
                  size - at < 65536 ? size - at : 65536);
      benchmark::DoNotOptimize(out[0]);
    }
  }
}
BENCHMARK(TextFileReaderReadBytes_Baseline)
    ->Arg(1)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond);

const uint8_t kSixteen[16] = {1, 2,  3,  4,  5,  6,  7,  8,
                              9, 10, 11, 12, 13, 14, 15, 16};

// Open, a run of 16-byte writes (the file is emptied every 4096 of them),
// close. Writes are counted per iteration.
void FileWriterWrite_Library(benchmark::State& state) {
  Object<IFileWriter> writer(kFileWriterId);
  const std::u16string path = kWrittenFile;
  // Opened once, outside the timed loop; the baselines use kCreate where the library is given mode
  // 1.
  Require(writer->Open(path.c_str(), 1) == 1, "open");
  int64_t n = 0;
  for (auto _ : state) {
    // True on pass 4096, 8192 and so on. That pass writes its 16 bytes at the start, so the data
    // written between two rewinds comes to 4096 * 16 = 65536 bytes.
    if (++n % 4096 == 0) {
      Require(writer->WriteAtStart(kSixteen, 16) == 1, "rewind");
    } else {
      Require(writer->Write(kSixteen, 16) == 1, "write");
    }
  }
  writer->Close();
}
BENCHMARK(FileWriterWrite_Library);

// The library locks each write's range as Windows' LockFile does; the
// baseline makes the same lock, write and unlock calls.
void FileWriterWrite_Baseline(benchmark::State& state) {
  const auto path = DataFolder::Get().Native(kWrittenFile);
  BareFile file;
  Require(file.Open(path, BareFile::Mode::kCreate), "baseline open");
  uint64_t position = 0;
  int64_t n = 0;
  for (auto _ : state) {
    if (++n % 4096 == 0) {
      position = 0;
      Require(file.Lock(0, 16) && file.WriteAt(kSixteen, 16, 0) &&
                  file.Unlock(0, 16),
              "baseline rewind");
    } else {
      Require(file.Lock(position, 16) && file.Write(kSixteen, 16) &&
                  file.Unlock(position, 16),
              "baseline write");
    }
    // Lock and Unlock take an explicit offset, so the place of the next Write is tracked by hand.
    // After a rewind it goes from 0 to 16.
    position += 16;
  }
}
BENCHMARK(FileWriterWrite_Baseline);

// Only the write: what the lock calls add on top.
void FileWriterWrite_BaselineUnlocked(benchmark::State& state) {
  const auto path = DataFolder::Get().Native(kWrittenFile);
  BareFile file;
  // The same open and the same rewind rhythm as the locked baseline, so the difference between the
  // two is the locking.
  Require(file.Open(path, BareFile::Mode::kCreate), "baseline open");
  int64_t n = 0;
  for (auto _ : state) {
    if (++n % 4096 == 0) {
      Require(file.WriteAt(kSixteen, 16, 0), "baseline rewind");
    } else {
      Require(file.Write(kSixteen, 16), "baseline write");
    }
  }
}
BENCHMARK(FileWriterWrite_BaselineUnlocked);

void FileWriterWriteLine_Library(benchmark::State& state) {
  Object<IFileWriter> writer(kFileWriterId);
  const std::u16string path = kWrittenFile;
  Require(writer->Open(path.c_str(), 1) == 1, "open");
  int64_t n = 0;
  for (auto _ : state) {
    // A write of zero bytes is used only to go back to the start; the line of this pass is then
    // written there as usual.
    if (++n % 4096 == 0)
      Require(writer->WriteAtStart(kSixteen, 0) == 1, "rewind");
    Require(writer->WriteLine(u"a line of the log, 34 characters.") == 1,
            "write line");
  }
  writer->Close();
}
BENCHMARK(FileWriterWriteLine_Library);

void FileWriterWriteLine_Baseline(benchmark::State& state) {
  const auto path = DataFolder::Get().Native(kWrittenFile);
  BareFile file;
  Require(file.Open(path, BareFile::Mode::kCreate), "baseline open");
  // The line end is part of the text, so one write covers what WriteLine does. With CR LF it has
  // 35 units, 70 bytes, and 4096 lines come to 286720 bytes.
  const std::u16string text = u"a line of the log, 34 characters.\r\n";
  const uint32_t bytes = static_cast<uint32_t>(text.size() * 2);
  uint64_t position = 0;
  int64_t n = 0;
  for (auto _ : state) {
    if (++n % 4096 == 0) {
      position = 0;
      Require(file.WriteAt(kSixteen, 0, 0), "baseline rewind");
    }
    // The range locked is exactly the line about to be written, and position moves on by the same
    // number of bytes.
    Require(file.Lock(position, bytes) && file.Write(text.data(), bytes) &&
                file.Unlock(position, bytes),
            "baseline write line");
    position += bytes;
  }
}
BENCHMARK(FileWriterWriteLine_Baseline);

// WriteAt and WriteAtEnd: a move and a write each.
void FileWriterWriteAt_Library(benchmark::State& state) {
  Object<IFileWriter> writer(kFileWriterId);
  const std::u16string path = kWrittenFile;
  Require(writer->Open(path.c_str(), 1) == 1, "open");
  // Puts 16 bytes in the file first, so that offset 8 lies inside it. Each pass then rewrites
  // bytes 8 to 23, and the file does not grow with the iterations.
  Require(writer->Write(kSixteen, 16) == 1, "first bytes");
  for (auto _ : state) {
    Require(writer->WriteAt(kSixteen, 16, 8) == 1, "write at");
  }
  writer->Close();
}
BENCHMARK(FileWriterWriteAt_Library);

void FileWriterWriteAt_Baseline(benchmark::State& state) {
  const auto path = DataFolder::Get().Native(kWrittenFile);
  BareFile file;
  Require(file.Open(path, BareFile::Mode::kCreate), "baseline open");
  for (auto _ : state) {
    Require(
        file.Lock(8, 16) && file.WriteAt(kSixteen, 16, 8) && file.Unlock(8, 16),
        "baseline write at");
  }
}
BENCHMARK(FileWriterWriteAt_Baseline);

void FileWriterOpen_Library(benchmark::State& state) {
  Object<IFileWriter> writer(kFileWriterId);
  const std::u16string path = kWrittenFile;
  for (auto _ : state) {
    // Open and close are both timed here, with mode 2 set against the baseline's kReadWrite.
    Require(writer->Open(path.c_str(), 2) == 1, "open");
    writer->Close();
  }
}
BENCHMARK(FileWriterOpen_Library);

void FileWriterOpen_Baseline(benchmark::State& state) {
  const auto path = DataFolder::Get().Native(kWrittenFile);
  for (auto _ : state) {
    // Declared inside the loop, so each pass has a new file object and its end falls within the
    // measured time.
    BareFile file;
    Require(file.Open(path, BareFile::Mode::kReadWrite), "baseline open");
  }
}
BENCHMARK(FileWriterOpen_Baseline);

}  // namespace
}  // namespace lobbystore::bench
