// Ending a run: a stop (message already on the listing, exit status 0) and a run-time error
// (one line on standard error, exit status 1). Both unwind to main as exceptions, so a test can
// call a routine and check that it stops, and with which message, without ending the test process.
#pragma once
#include <stdexcept>
#include <string>

namespace quelt {

// Thrown by STOP(); main flushes and closes every unit, prints "Stop - Program terminated."
// and exits 0.
struct StopRun {
  std::string reason;  // for tests and debugging only; never printed
};

// Thrown by runtimeError(); main prints the message on standard error and exits 1.
struct RuntimeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void STOP(const std::string& reason = "");
[[noreturn]] void runtimeError(const std::string& message);

// Floating-point traps for invalid operation, division by zero and overflow, turned into a
// run-time error by a SIGFPE handler.
void enableFloatingPointTraps();
// Holds the traps off while a library call that probes IEEE behaviour runs.
class TrapsHeldOff {
 public:
  TrapsHeldOff();
  ~TrapsHeldOff();
  TrapsHeldOff(const TrapsHeldOff&) = delete;
  TrapsHeldOff& operator=(const TrapsHeldOff&) = delete;

 private:
  int saved_;
};

// Runs a whole program (the three mains call this): keeps the command line, turns the traps on,
// runs the body and applies the exit rules. Returns the process exit status.
int runProgram(int (*body)(), int argc = 0, char** argv = nullptr);
// Argument k of the command line the program was started with (0 the program itself); "" when
// there is none. Only the Hessian input stream of eigenvector following takes its name from it.
std::string programArgument(int k);

}  // namespace quelt
