// Runs a program in a working folder as the whole-program tests need it: no standard input,
// standard output and error in the files .stdout and .stderr of the folder, and a time limit.
// Arguments, when given, follow the program's name on its command line; whileRunning, when
// given, is called about every millisecond until the program ends, and kills it by returning true.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quelt::testing {

// An environment variable set for the program alone.
using Setting = std::pair<const char*, const char*>;

// How a run went: whether the program started, whether it ended within the time limit (it is
// killed otherwise), its wait status, and whether it was killed because the caller asked.
struct Finish {
  bool started = false;
  bool ended = false;
  int status = 0;
  bool stopped = false;
};

inline Finish runInFolder(const std::filesystem::path& program, const std::filesystem::path& work,
                          int seconds, const std::vector<Setting>& environment = {},
                          const std::vector<std::string>& arguments = {},
                          const std::function<bool()>& whileRunning = {}) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    if (chdir(work.c_str()) != 0) _exit(126);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(".stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (const auto& [name, value] : environment) setenv(name, value, 1);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return {true, false, status};
    }
    if (whileRunning && whileRunning()) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return {true, false, status, true};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return {true, true, status};
}

}  // namespace quelt::testing
