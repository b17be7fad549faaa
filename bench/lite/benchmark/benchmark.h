// The part of Google Benchmark's interface that bench/ uses, over a timer of
// our own, for builds that have no Google Benchmark (the Windows build).
// Runs, repetitions and the JSON it writes follow Google Benchmark's, so
// scripts/bench.sh reads both alike.
#ifndef LOBBYSTORE_BENCH_LITE_BENCHMARK_BENCHMARK_H_
#define LOBBYSTORE_BENCH_LITE_BENCHMARK_BENCHMARK_H_

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace benchmark {

// Supplies the benchmark interface over a steady clock. BENCHMARK creates a Benchmark during
// static initialisation and passes it to Register; the chained calls then set its arguments and
// unit. A runner builds a State with an iteration count and calls the function, whose range-for
// loop starts the clock in begin() and stops it when the count runs out. The runner then reads
// seconds() and error().
enum TimeUnit { kNanosecond, kMicrosecond, kMillisecond, kSecond };

class State {
 public:
  using Clock = std::chrono::steady_clock;

  State(int64_t iterations, std::vector<int64_t> args)
      : maxIterations_(iterations), args_(std::move(args)) {}

  struct Iterator {
    State* state;
    int64_t left;
    // Ignores its operand and looks only at the passes left. The failing test also stops the
    // clock, so code after the loop is not timed; a loop left by break would not get here. With 3
    // iterations it is called 4 times.
    bool operator!=(const Iterator&) {
      if (left > 0) return true;
      state->FinishTiming();
      return false;
    }
    void operator++() { --left; }
    // Not trivial, so that an unused loop variable draws no warning.
    struct Value {
      ~Value() {}
    };
    Value operator*() const { return {}; }
  };
  Iterator begin() {
    // The clock starts here, so whatever a benchmark does before its loop is not measured.
    StartTiming();
    return Iterator{this, maxIterations_};
  }
  Iterator end() { return Iterator{this, 0}; }

  // Throws std::out_of_range when the benchmark was registered without that argument.
  int64_t range(size_t index = 0) const { return args_.at(index); }
  int64_t iterations() const { return maxIterations_; }
  // Time is added up in slices. Start at 0, pause at 3, resume at 10 and finish at 12 gives 3 + 2
  // = 5. Each pause needs its resume, or the next slice counts from the old start.
  void PauseTiming() { elapsed_ += Clock::now() - start_; }
  void ResumeTiming() { start_ = Clock::now(); }
  void SkipWithError(const char* message) {
    error_ = message;
    // begin() copies this count, so the body is skipped when the error is set before the loop.
    maxIterations_ = 0;
  }
  void SetLabel(const std::string& label) { label_ = label; }

  double seconds() const {
    return std::chrono::duration<double>(elapsed_).count();
  }
  const std::string& error() const { return error_; }
  const std::string& label() const { return label_; }

 private:
  void StartTiming() { start_ = Clock::now(); }
  void FinishTiming() { elapsed_ += Clock::now() - start_; }

  int64_t maxIterations_;
  std::vector<int64_t> args_;
  Clock::time_point start_{};
  Clock::duration elapsed_{};
  std::string error_;
  std::string label_;
};

namespace internal {

using Function = void (*)(State&);

class Benchmark {
 public:
  Benchmark(const char* name, Function function)
      : name_(name), function_(function) {}
  Benchmark* Arg(int64_t value) {
    // Each call adds a separate set of one argument, and so a separate run, not a second argument.
    args_.push_back({value});
    return this;
  }
  Benchmark* Unit(TimeUnit unit) {
    unit_ = unit;
    return this;
  }
  Benchmark* Iterations(int64_t count) {
    fixedIterations_ = count;
    return this;
  }
  // Changes nothing, as the one clock used already measures real time.
  Benchmark* UseRealTime() { return this; }

  const std::string& name() const { return name_; }
  Function function() const { return function_; }
  const std::vector<std::vector<int64_t>>& args() const { return args_; }
  TimeUnit unit() const { return unit_; }
  int64_t fixed_iterations() const { return fixedIterations_; }

 private:
  std::string name_;
  Function function_;
  std::vector<std::vector<int64_t>> args_;
  TimeUnit unit_ = kNanosecond;
  // Zero leaves the count to the runner.
  int64_t fixedIterations_ = 0;
};

Benchmark* Register(Benchmark* benchmark);

}  // namespace internal

template <typename T>
inline void DoNotOptimize(T&& value) {
  // The empty assembly takes the value as input and claims to touch memory, so the compiler has to
  // produce the value and cannot drop the work behind it.
  asm volatile("" : : "r,m"(value) : "memory");
}
inline void ClobberMemory() { asm volatile("" : : : "memory"); }

}  // namespace benchmark

#define LITE_BENCHMARK_CONCAT2(a, b) a##b
#define LITE_BENCHMARK_CONCAT(a, b) LITE_BENCHMARK_CONCAT2(a, b)
#define BENCHMARK(function)                                       \
  static ::benchmark::internal::Benchmark* LITE_BENCHMARK_CONCAT( \
      lite_benchmark_, __LINE__) [[maybe_unused]] =               \
      ::benchmark::internal::Register(                            \
          new ::benchmark::internal::Benchmark(#function, function))

#endif  // LOBBYSTORE_BENCH_LITE_BENCHMARK_BENCHMARK_H_
