// Runs the benchmarks registered with the lite BENCHMARK macro. Every
// repetition runs each benchmark once, in turn, so that the library and its
// baseline alternate in one process as they do with Google Benchmark's
// random interleaving.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"

namespace benchmark::internal {
namespace {

// Collects the registered benchmarks, turns them into named instances and runs them. Registration
// happens during the static initialisation of other source files, so the list is created on first
// use and does not depend on their order. In the first repetition Calibrate finds an iteration
// count for each instance and stores it there; later repetitions reuse that count through RunOnce.
// Results are printed as they come and can be written as JSON at the end.
std::vector<Benchmark*>& Registry() {
  static auto* benchmarks = new std::vector<Benchmark*>();  // never destroyed
  return *benchmarks;
}

struct Options {
  double minTime = 0.5;
  int repetitions = 1;
  std::string filter = ".";
  std::string out;
};

// Accepts only the form flag=value. The check for '=' right after the flag keeps a longer flag
// apart: "--benchmark_out_format=json" has '_' there and is not taken for "--benchmark_out".
bool TakeValue(const char* arg, const char* flag, std::string* value) {
  const size_t length = std::strlen(flag);
  if (std::strncmp(arg, flag, length) != 0 || arg[length] != '=') return false;
  *value = arg + length + 1;
  return true;
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  std::string value;
  for (int i = 1; i < argc; ++i) {
    if (TakeValue(argv[i], "--benchmark_min_time", &value)) {
      options.minTime = std::atof(value.c_str());  // "0.01" and "0.01s"
    } else if (TakeValue(argv[i], "--benchmark_repetitions", &value)) {
      // Text that is not a number gives 0, which becomes one repetition.
      options.repetitions = std::max(1, std::atoi(value.c_str()));
    } else if (TakeValue(argv[i], "--benchmark_filter", &value)) {
      options.filter = value;
    } else if (TakeValue(argv[i], "--benchmark_out", &value)) {
      options.out = value;
    }
    // Other Google Benchmark flags change nothing here.
  }
  return options;
}

struct Instance {
  const Benchmark* benchmark;
  std::vector<int64_t> args;
  std::string name;
  // Zero until Calibrate sets it, unless the benchmark fixed its own count.
  int64_t iterations = 0;
};

std::vector<Instance> Instances(const std::string& filter) {
  // The pattern may match anywhere in the name, arguments included. A malformed one throws
  // std::regex_error.
  const std::regex pattern(filter);
  std::vector<Instance> instances;
  for (const Benchmark* benchmark : Registry()) {
    std::vector<std::vector<int64_t>> argSets = benchmark->args();
    // One empty set makes a benchmark without arguments run once instead of not at all.
    if (argSets.empty()) argSets.push_back({});
    for (const auto& args : argSets) {
      std::string name = benchmark->name();
      // Arguments become part of the name, as in "SaveDirBlock_Library/4096".
      for (int64_t arg : args) name += "/" + std::to_string(arg);
      if (!std::regex_search(name, pattern)) continue;
      instances.push_back(
          {benchmark, args, name, benchmark->fixed_iterations()});
    }
  }
  return instances;
}

// Units per second, to be multiplied by a time in seconds: 0.002 s times 1e3 is 2 ms.
double Scale(TimeUnit unit) {
  switch (unit) {
    case kMicrosecond:
      return 1e6;
    case kMillisecond:
      return 1e3;
    case kSecond:
      return 1;
    default:
      return 1e9;
  }
}

const char* UnitName(TimeUnit unit) {
  switch (unit) {
    case kMicrosecond:
      return "us";
    case kMillisecond:
      return "ms";
    case kSecond:
      return "s";
    default:
      return "ns";
  }
}

struct Run {
  // Points into the vector that main holds, which must not grow or move while runs are kept.
  const Instance* instance;
  int repetition;
  int64_t iterations;
  double seconds;
  std::string error;
};

Run RunOnce(const Instance& instance, int64_t iterations, int repetition) {
  // Each run gets a new State, so no time or error carries over from the one before.
  State state(iterations, instance.args);
  instance.benchmark->function()(state);
  return {&instance, repetition, iterations, state.seconds(), state.error()};
}

// Grows the count until one run lasts minTime, as Google Benchmark does.
Run Calibrate(Instance& instance, double minTime) {
  int64_t iterations = instance.iterations > 0 ? instance.iterations : 1;
  for (;;) {
    Run run = RunOnce(instance, iterations, 0);
    // Stops on an error, a fixed count, enough time or a count of a billion. The run that ends the
    // search is returned as the result of repetition 0, not repeated.
    if (!run.error.empty() || instance.iterations > 0 ||
        run.seconds >= minTime || iterations >= 1000000000) {
      instance.iterations = iterations;
      return run;
    }
    // With minTime 0.5, a run of 0.01 s is far too short and the count grows tenfold, from 1000 to
    // 10001. A run of 0.2 s gives 1.4 * 0.5 / 0.2, about 3.5 times as many, aiming a little past
    // the goal. A time of zero takes the first branch, so nothing is divided by it, and the added
    // 1 makes the count grow in any case.
    const double factor =
        run.seconds <= minTime / 10 ? 10 : 1.4 * minTime / run.seconds;
    iterations = static_cast<int64_t>(iterations * factor) + 1;
  }
}

void PrintRun(const Run& run) {
  const TimeUnit unit = run.instance->benchmark->unit();
  if (!run.error.empty()) {
    std::printf("%-48s ERROR: %s\n", run.instance->name.c_str(),
                run.error.c_str());
    return;
  }
  const double perIteration = run.seconds / run.iterations * Scale(unit);
  std::printf("%-48s %12.1f %s %10lld\n", run.instance->name.c_str(),
              perIteration, UnitName(unit),
              static_cast<long long>(run.iterations));
}

std::string JsonText(const std::string& text) {
  std::string out;
  for (char c : text) {
    // A quote or backslash gets a backslash before it, so it cannot end the JSON string early.
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

bool WriteJson(const std::string& path, const std::vector<Run>& runs,
               int repetitions) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return false;
  std::fprintf(file, "{\n  \"context\": {\"library_build_type\": \"lite\"},\n");
  std::fprintf(file, "  \"benchmarks\": [\n");
  for (size_t i = 0; i < runs.size(); ++i) {
    const Run& run = runs[i];
    const TimeUnit unit = run.instance->benchmark->unit();
    const double perIteration =
        run.iterations > 0 ? run.seconds / run.iterations * Scale(unit) : 0;
    const std::string name = JsonText(run.instance->name);
    // Only one clock is read, so the same figure fills both real_time and cpu_time.
    std::fprintf(file,
                 "    {\"name\": \"%s\", \"run_name\": \"%s\", "
                 "\"run_type\": \"iteration\", \"repetitions\": %d, "
                 "\"repetition_index\": %d, \"iterations\": %lld, "
                 "\"real_time\": %.6g, \"cpu_time\": %.6g, "
                 "\"time_unit\": \"%s\"",
                 name.c_str(), name.c_str(), repetitions, run.repetition,
                 static_cast<long long>(run.iterations), perIteration,
                 perIteration, UnitName(unit));
    if (!run.error.empty()) {
      std::fprintf(file,
                   ", \"error_occurred\": true, \"error_message\": \"%s\"",
                   JsonText(run.error).c_str());
    }
    // JSON allows no comma after the last element.
    std::fprintf(file, "}%s\n", i + 1 < runs.size() ? "," : "");
  }
  std::fprintf(file, "  ]\n}\n");
  // Closing writes out what is still buffered, so a late write error shows up here.
  return std::fclose(file) == 0;
}

}  // namespace

Benchmark* Register(Benchmark* benchmark) {
  Registry().push_back(benchmark);
  return benchmark;
}

}  // namespace benchmark::internal

int main(int argc, char** argv) {
  using namespace benchmark::internal;
  const Options options = ParseOptions(argc, argv);
  std::vector<Instance> instances = Instances(options.filter);
  std::vector<Run> runs;
  bool failed = false;
  for (int repetition = 0; repetition < options.repetitions; ++repetition) {
    // Taken by reference, because Calibrate stores the count that the later repetitions use.
    for (Instance& instance : instances) {
      Run run = repetition == 0
                    ? Calibrate(instance, options.minTime)
                    : RunOnce(instance, instance.iterations, repetition);
      PrintRun(run);
      // A failed run does not stop the others; it is remembered for the exit code.
      failed = failed || !run.error.empty();
      runs.push_back(std::move(run));
    }
  }
  if (!options.out.empty() &&
      !WriteJson(options.out, runs, options.repetitions)) {
    std::fprintf(stderr, "cannot write %s\n", options.out.c_str());
    return 1;
  }
  return failed ? 1 : 0;
}
