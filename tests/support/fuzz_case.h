// What the fuzz tests share: a case is the set of files laid in a fresh working folder, the
// program is run there under a time limit, and the run is judged. A run may end with exit
// status 0, or 1 with its message on standard error; never by a signal, a sanitizer report, a
// hang, or exit 1 without a word.
#pragma once
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "run_in_folder.h"

namespace quelt::testing {

using Files = std::map<std::string, std::string>;  // file name in the working folder -> contents

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void spill(const std::filesystem::path& p, const std::string& s) {
  std::ofstream out(p, std::ios::binary);
  out << s;
}

struct Outcome {
  bool ok;
  std::string why;
};

// Lays the files in a fresh folder and runs the program there for at most `seconds`.
inline Outcome runFuzzCase(const std::filesystem::path& program, const std::filesystem::path& work,
                           const Files& files, int seconds) {
  std::filesystem::remove_all(work);
  std::filesystem::create_directories(work);
  for (const auto& [name, text] : files) spill(work / name, text);
  // A sanitizer report must not pass for the program's own run-time error (exit status 1).
  const Finish run = runInFolder(
      program, work, seconds,
      {{"ASAN_OPTIONS", "exitcode=86"}, {"UBSAN_OPTIONS", "halt_on_error=1:exitcode=87:print_stacktrace=1"}});
  if (!run.started) return {false, "fork failed"};
  if (!run.ended) return {false, "no end within " + std::to_string(seconds) + " s"};
  const int status = run.status;
  const std::string err = slurp(work / ".stderr");
  if (WIFSIGNALED(status)) return {false, std::string("killed by signal ") + strsignal(WTERMSIG(status))};
  const int code = WEXITSTATUS(status);
  if (code != 0 && code != 1) return {false, "exit status " + std::to_string(code) + "\n" + err};
  if (code == 1 && err.empty()) return {false, "exit status 1 without a message"};
  if (err.find("runtime error:") != std::string::npos || err.find("Sanitizer") != std::string::npos)
    return {false, "sanitizer report\n" + err};
  return {true, ""};
}

// Files of a saved case: every regular file of a folder, or a lone data file as FOR005.
inline Files loadFuzzCase(const std::filesystem::path& p) {
  Files f;
  if (std::filesystem::is_directory(p)) {
    for (const auto& e : std::filesystem::directory_iterator(p))
      if (e.is_regular_file() && e.path().filename().string()[0] != '.')
        f[e.path().filename().string()] = slurp(e.path());
  } else {
    f["FOR005"] = slurp(p);
  }
  return f;
}

// The options of a fuzz run: the seed of its generator and its bounds in count and time.
struct FuzzBounds {
  unsigned seed;
  int count;
  double seconds;
};

// Reads "--seed N", "--count N" and "--seconds S" from argv[first] on over the defaults.
inline FuzzBounds readFuzzBounds(int argc, char** argv, int first, FuzzBounds bounds) {
  for (int k = first; k + 1 < argc; k += 2) {
    const std::string opt = argv[k];
    if (opt == "--seed") bounds.seed = static_cast<unsigned>(std::stoul(argv[k + 1]));
    else if (opt == "--count") bounds.count = std::stoi(argv[k + 1]);
    else if (opt == "--seconds") bounds.seconds = std::stod(argv[k + 1]);
  }
  return bounds;
}

// Runs each saved case again; the number that failed.
inline int replayFuzzCases(int argc, char** argv, int first,
                           const std::function<Outcome(const Files&)>& run) {
  int failures = 0;
  for (int k = first; k < argc; ++k) {
    const Outcome o = run(loadFuzzCase(argv[k]));
    std::cout << argv[k] << ": " << (o.ok ? "ok" : "FAILED: " + o.why) << "\n";
    failures += o.ok ? 0 : 1;
  }
  return failures;
}

// Makes and runs cases until the count or the time is reached. A failing case is saved as a
// folder under workRoot/failures with the command that replays it; what ran and what failed
// is said on one line. Returns the number that failed.
inline int runFuzzCases(const FuzzBounds& bounds, const std::function<Files()>& make,
                        const std::function<Outcome(const Files&)>& run, const std::filesystem::path& workRoot,
                        const std::string& replayCommand, const std::string& what) {
  const auto start = std::chrono::steady_clock::now();
  int runs = 0, failures = 0;
  for (; runs < bounds.count; ++runs) {
    if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > bounds.seconds) break;
    const Files f = make();
    const Outcome o = run(f);
    if (o.ok) continue;
    ++failures;
    const std::filesystem::path saved =
        workRoot / "failures" / ("case-" + std::to_string(bounds.seed) + "-" + std::to_string(runs));
    std::filesystem::create_directories(saved);
    for (const auto& [name, text] : f) spill(saved / name, text);
    std::cerr << "Input " << runs << " failed: " << o.why << "\n  saved as " << saved.string()
              << "\n  replay: " << replayCommand << " --replay " << saved.string() << "\n";
  }
  std::cout << runs << " " << what << " run (seed " << bounds.seed << "), " << failures << " failed\n";
  return failures;
}

}  // namespace quelt::testing
