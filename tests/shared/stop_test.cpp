#include "shared/stop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "shared/format.h"
#include "shared/units.h"

namespace quelt {
namespace {

std::string onDisk(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A stop and a run-time error put every line written so far on disk before they unwind to main.
TEST(STOP, PutsEveryLineWrittenOnDiskBeforeItUnwinds) {
  OPEN(6, "stop_listing");
  WRITEF(6, "(A)", " LAST LINE BEFORE THE STOP");
  EXPECT_THROW(STOP("test"), StopRun);
  EXPECT_EQ(onDisk("stop_listing"), " LAST LINE BEFORE THE STOP\n");
  WRITEF(6, "(A)", " LAST LINE BEFORE THE ERROR");
  EXPECT_THROW(runtimeError("test"), RuntimeError);
  EXPECT_EQ(onDisk("stop_listing"), " LAST LINE BEFORE THE STOP\n LAST LINE BEFORE THE ERROR\n");
  CLOSE(6);
}

// Each of these runs a whole program in a child process: the trap handler ends the process.
int divideByZero() {
  OPEN(6, "trap_listing");
  WRITEF(6, "(A)", " LAST LINE BEFORE THE TRAP");
  volatile double zero = 0.0;
  volatile double x = 1.0 / zero;
  (void)x;
  return 0;
}

int failInTheLibrary() {
  OPEN(6, "failure_listing");
  WRITEF(6, "(A)", " LAST LINE BEFORE THE FAILURE");
  throw std::out_of_range("vector index");
}

TEST(runProgram, FlushesTheListingBeforeTheFloatingPointTrapEndsTheRun) {
  EXPECT_EXIT(std::exit(runProgram(divideByZero)), ::testing::ExitedWithCode(1),
              "Floating-point exception: invalid operation, division by zero or overflow");
  EXPECT_EQ(onDisk("trap_listing"), " LAST LINE BEFORE THE TRAP\n");
}

TEST(runProgram, EndsAnyOtherFailureAsARunTimeErrorWithTheListingKept) {
  EXPECT_EXIT(std::exit(runProgram(failInTheLibrary)), ::testing::ExitedWithCode(1),
              "^Run-time error: vector index\n$");
  EXPECT_EQ(onDisk("failure_listing"), " LAST LINE BEFORE THE FAILURE\n");
}

}  // namespace
}  // namespace quelt
