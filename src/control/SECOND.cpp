// SECOND - the program's only clock: CPU seconds used by the process plus the operator-stop
// offset. Every call looks into the file SHUTDOWN; once it yields a line, 1.0E6 s are added to
// this and every later time of the run, so each time-limited loop takes its out-of-time branch
// at its next check. The message says so once per run.
// Reads  the file SHUTDOWN (unit 4)    Writes  the listing (the stop message, once)
#include <string>
#include <sys/resource.h>

#include "control/control.h"
#include "shared/constants.h"
#include "shared/format.h"
#include "shared/state.h"
#include "shared/units.h"

namespace quelt {
namespace {

// The operator stop lasts the rest of the run, across jobs.
struct SecondState {
  float operatorOffset = 0.0f;  // 0.0 until the stop file yields a line, then 1.0E6 for good
  int stopMessageSwitch = 1;    // 1 until the stop message has been printed
};
SecondState second;
const StateReset secondReset("SECOND", Lifetime::Run, [] { second = SecondState{}; });

// User plus kernel CPU time of the process, in single precision as the clock keeps it.
float cpuSeconds() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  const double s = static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
                   1.0e-6 * static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec);
  return static_cast<float>(s);
}

// Whether the stop file yields a line: a regular file does as soon as it holds one character,
// so its size tells, and the file is never opened for it. A missing stop file is created empty;
// anything but a regular file (a pipe, a device, a folder) is not looked into.
bool stopFileHasLine() {
  const std::string name = GETNAM("SHUTDOWN");
  long size = 0;
  switch (fileKind(name, &size)) {
    case FileKind::Missing:
      OPEN(4, name, FileStatus::Unknown, FileForm::Formatted);
      CLOSE(4);
      return false;
    case FileKind::Other:
      return false;
    case FileKind::Regular:
      return size > 0;
  }
  return false;
}

}  // namespace

double SECOND() {
  const float cpu = cpuSeconds();
  if (stopFileHasLine()) {
    second.operatorOffset = 1.0e6f;
    if (second.stopMessageSwitch == 1) {
      WRITEF(6, "(///10X,'****   JOB STOPPED BY OPERATOR   ****')");
      flushProgress();
      second.stopMessageSwitch = 0;
    }
  }
  return static_cast<double>(second.operatorOffset) + static_cast<double>(cpu);
}

}  // namespace quelt
