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

// Both flush every unit before they unwind, so that a run killed while it unwinds, or a test
// that catches the stop, finds every line written so far in the files.
void STOP(const std::string& reason) {
  flushAllUnits();
  throw StopRun{reason};
}

void runtimeError(const std::string& message) {
  flushAllUnits();
  throw RuntimeError(message);
}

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
  // The run cannot go on after a trap. The trap is raised synchronously by an arithmetic
  // instruction of the program's own code, never inside the C library's stream functions, so
  // the streams are consistent here and are flushed, as on every other run-time error exit,
  // although fflush is not formally async-signal-safe; the rest is.
  std::fflush(nullptr);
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
  } catch (const std::exception& e) {
    // Any other failure is a run-time error too, never an abort that loses buffered lines.
    flushAllUnits();
    std::fprintf(stderr, "Run-time error: %s\n", e.what());
    return 1;
  }
}

}  // namespace quelt
