// Stops, run-time errors and floating-point traps.
#include "shared/stop.h"

#include <cfenv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <vector>

#include "shared/array.h"
#include "shared/units.h"

namespace quelt {

void STOP(const std::string& reason) { throw StopRun{reason}; }

void runtimeError(const std::string& message) { throw RuntimeError(message); }

void arrayBoundError(const char* name, long i, long j, long k, long l) {
  std::string s = std::string("Array index out of bounds: ") + name + "(" + std::to_string(i);
  if (j >= 0) s += "," + std::to_string(j);
  if (k >= 0) s += "," + std::to_string(k);
  if (l >= 0) s += "," + std::to_string(l);
  s += ")";
  runtimeError(s);
}

namespace {
constexpr int kTraps = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

extern "C" void onFloatingPointTrap(int) {
  // Only async-signal-safe calls here: the run cannot go on after a trap.
  const char msg[] = "Floating-point exception: invalid operation, division by zero or overflow\n";
  ssize_t ignored = write(2, msg, sizeof msg - 1);
  (void)ignored;
  _exit(1);
}
}  // namespace

void enableFloatingPointTraps() {
  std::signal(SIGFPE, onFloatingPointTrap);
  std::feclearexcept(FE_ALL_EXCEPT);
  feenableexcept(kTraps);
}

TrapsHeldOff::TrapsHeldOff() : saved_(fegetexcept()) {
  fedisableexcept(kTraps);
}

TrapsHeldOff::~TrapsHeldOff() {
  std::feclearexcept(FE_ALL_EXCEPT);
  feenableexcept(saved_);
}

namespace {
std::vector<std::string>& arguments() {
  static std::vector<std::string> args;
  return args;
}
}  // namespace

std::string programArgument(int k) {
  const auto& args = arguments();
  return k >= 0 && k < static_cast<int>(args.size()) ? args[static_cast<std::size_t>(k)] : std::string();
}

int runProgram(int (*body)(), int argc, char** argv) {
  arguments().assign(argv, argv + (argv ? argc : 0));
  enableFloatingPointTraps();
  try {
    int status = body();
    return closeAllUnits() ? status : 1;
  } catch (const StopRun&) {
    const bool closed = closeAllUnits();
    std::fputs("Stop - Program terminated.\n", stdout);
    std::fflush(stdout);
    return closed ? 0 : 1;
  } catch (const RuntimeError& e) {
    flushAllUnits();
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  } catch (const std::bad_alloc&) {
    flushAllUnits();
    std::fputs("Allocation failed: not enough memory\n", stderr);
    return 1;
  }
}

}  // namespace quelt
