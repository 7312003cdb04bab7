#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "control/control.h"
#include "scratch_folder.h"
#include "shared/units.h"

namespace quelt {
namespace {

using quelt::testing::ScratchFolder;

// The clock keeps its operator offset and its message switch for the whole run, so each test
// runs in a child process of its own, as a run does, in a scratch folder; the child's exit
// status says whether every check held.
#define CHECK(cond)                                                                   \
  do {                                                                                \
    if (!(cond)) {                                                                    \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      return false;                                                                   \
    }                                                                                 \
  } while (0)

[[noreturn]] void inChild(bool (*body)()) {
  bool ok;
  {
    ScratchFolder scratch;
    ok = body();
  }
  std::exit(ok ? 0 : 1);
}

const std::string kStopLine = "          ****   JOB STOPPED BY OPERATOR   ****";

bool withoutStopFile() {
  OPEN(6, "listing");
  const double t1 = SECOND();
  const double t2 = SECOND();
  CHECK(t1 >= 0.0 && t1 < 1.0e5);
  CHECK(t2 >= t1);
  CHECK(ScratchFolder::exists("SHUTDOWN"));  // created empty
  CHECK(ScratchFolder::read("SHUTDOWN").empty());
  CLOSE(6);
  CHECK(ScratchFolder::read("listing").empty());
  return true;
}

bool stopFileWithAnEmptyLine() {
  OPEN(6, "listing");
  const double before = SECOND();
  ScratchFolder::write("SHUTDOWN", "\n");
  const double after = SECOND();
  CHECK(after - before >= 1.0e6 && after - before < 1.0e6 + 100.0);
  // The message is on disk at once, not only when the listing is closed.
  CHECK(ScratchFolder::lines("listing") == (std::vector<std::string>{"", "", "", kStopLine}));
  std::remove("SHUTDOWN");  // the offset stays for the rest of the run
  const double later = SECOND();
  CHECK(later >= after);
  ScratchFolder::write("SHUTDOWN", "STOP AGAIN\n");
  CHECK(SECOND() >= later);
  CHECK(ScratchFolder::read("SHUTDOWN") == "STOP AGAIN\n");  // neither emptied nor deleted
  CLOSE(6);
  CHECK(ScratchFolder::lines("listing") == (std::vector<std::string>{"", "", "", kStopLine}));  // once
  return true;
}

// A folder, a pipe nobody writes to, a device that never ends: none is looked into (a pipe
// would block the run, the device fill memory), and none stops the job.
bool stopFilesThatAreNotRegularFiles() {
  OPEN(6, "listing");
  std::filesystem::create_directory("SHUTDOWN");
  CHECK(SECOND() < 1.0e5);
  std::filesystem::remove("SHUTDOWN");
  CHECK(mkfifo("SHUTDOWN", 0600) == 0);
  CHECK(SECOND() < 1.0e5);
  std::filesystem::remove("SHUTDOWN");
  std::filesystem::create_symlink("/dev/zero", "SHUTDOWN");
  CHECK(SECOND() < 1.0e5);
  CLOSE(6);
  CHECK(ScratchFolder::read("listing").empty());
  return true;
}

// A large stop file without a line end is looked at, not read through, at every check.
bool largeStopFile() {
  OPEN(6, "listing");
  ScratchFolder::write("SHUTDOWN", std::string(20'000'000, 'x'));
  const double before = SECOND();
  for (int i = 0; i < 200; ++i) SECOND();
  CHECK(SECOND() - before < 1.0e6 + 1.0);  // 200 checks cost well under a second of CPU
  CLOSE(6);
  return true;
}

TEST(SECOND, GivesPlainCpuTimeAndCreatesAnEmptyStopFile) {
  EXPECT_EXIT(inChild(withoutStopFile), ::testing::ExitedWithCode(0), "");
}

TEST(SECOND, AddsTheOffsetForTheRestOfTheRunOnceTheStopFileHoldsALine) {
  EXPECT_EXIT(inChild(stopFileWithAnEmptyLine), ::testing::ExitedWithCode(0), "");
}

TEST(SECOND, TreatsAStopFileThatIsNotARegularFileAsEmpty) {
  EXPECT_EXIT(inChild(stopFilesThatAreNotRegularFiles), ::testing::ExitedWithCode(0), "");
}

TEST(SECOND, ReadsNoMoreOfTheStopFileThanItNeeds) {
  EXPECT_EXIT(inChild(largeStopFile), ::testing::ExitedWithCode(0), "");
}

bool timerLines() {
  OPEN(6, "listing");
  TIMER("BEFORE ITER");
  TIMER("AFTER ITER");
  TIMER("");
  const auto lines = ScratchFolder::lines("listing");  // on disk before the listing is closed
  CLOSE(6);
  CHECK(lines.size() == 3);
  // The first call starts both clocks; each call charges itself 0.026 s, so two calls in a row
  // show an interval of -0.026 s and the total loses 0.026 s a call. The CPU time the calls
  // themselves take (a few milliseconds, more under the sanitizers) comes on top.
  const std::string lost = std::string(40, ' ') + "TIME LOST:";
  CHECK(lines[0].substr(0, lost.size()) == lost && lines[0].size() == lost.size() + 7);
  CHECK(lines[2].substr(0, lost.size()) == lost && lines[2].size() == lost.size() + 7);
  CHECK(lines[1].size() == 47 && lines[1].substr(0, 22) == "  AFTER ITER INTERVAL:" &&
        lines[1].substr(29, 10) == " INTEGRAL:");
  const double first = std::stod(lines[0].substr(lost.size()));
  const double interval = std::stod(lines[1].substr(22, 7));
  const double total = std::stod(lines[1].substr(39));
  const double last = std::stod(lines[2].substr(lost.size()));
  CHECK(first >= 0.0 && first <= 0.02);
  CHECK(interval >= -0.03 && interval <= -0.01);
  CHECK(total >= -0.05 && total <= -0.02);
  CHECK(last >= -0.03 && last <= -0.01);
  return true;
}

TEST(TIMER, WritesTheIntervalAndTheTotalOrTheTimeLost) {
  EXPECT_EXIT(inChild(timerLines), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quelt
