// The eigenvector follower's restart files: every record read back, files of other jobs and
// savers refused.
#include <gtest/gtest.h>

#include <vector>

#include "driver_testing.h"
#include "shared/stop.h"

namespace quelt {
namespace {

using testing::countLines;
using testing::newDriverJob;
using testing::ScratchFolder;

struct Saved {
  double time, heat;
  std::vector<double> x, g;
  int ihess, nstep;
};

// Fills the shared arrays from formulas in the indices, so that a swapped or shifted entry shows
// up: with seed 1.25, HESS1(2,3) is 33.25 and HESS1(3,2) is 24.25. NORBTOT must be set first,
// because it fixes the length of the densities. The integer counters do not depend on the seed, so
// a second fill does not disturb them; a test that wants to see one restored has to clear it
// itself.
void fillState(int n, double seed) {
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) {
      HESS1(i, j) = seed + i + 10.0 * j;
      HESS2(i, j) = seed - i * j;
    }
    OPTHESS.EFOLDG(j) = seed * j;
    OPTHESS.EFSTEP(j) = seed / j;
    OPTHESS.EFMODV(j) = -seed * j;
  }
  // HESS3 is a packed triangle: n = 3 gives 6 entries.
  for (int k = 1; k <= n * (n + 1) / 2; ++k) HESS3(k) = seed * k / 7.0;
  const int p = MOLSPEC.NORBTOT * (MOLSPEC.NORBTOT + 1) / 2;
  for (int k = 1; k <= p; ++k) {
    DENSMAT.PALPHA(k) = seed + k / 3.0;
    DENSMAT.PBETA(k) = seed - k / 3.0;
  }
  OPTHESS.EFSTLN = seed / 3.0;
  OPTHESS.EFMODE = 2;
  OPTHESS.EFCYCL = 7;
  OPTHESS.EFTSFL = 1;
  ITCOUNT.NSCF = 42;
}

TEST(BKRSAV, RoundTripsEveryRecordAndStripsTheOperatorOffset) {
  for (int uhf : {0, 1}) {
    SCOPED_TRACE(uhf);
    ScratchFolder folder;
    newDriverJob(" TS NOLOG", 3);
    // A nonzero alpha electron count marks the job as UHF, which decides whether the beta density
    // goes to the file.
    MOLSPEC.NELALF = uhf ? 2 : 0;
    OPEN(6, "FOR006");
    const int n = 3;
    fillState(n, 1.25);
    std::vector<double> x = {1.1, 2.2, 3.3}, g = {-0.1, 0.2, 0.3};
    // The time carries an offset of one million; the read must return 123.5, and the listing must
    // show the same reduced time.
    double time = 1000123.5, heat = -12.5;
    int ihess = 2, nstep = 5;
    // The last entry chooses the direction: 2 writes a periodic dump, 0 reads it back. The first
    // entry is an ordinary saved value that must return as 3.
    int state[9] = {3, 0, 0, 0, 0, 0, 0, 0, 2};
    BKRSAV(time, HESS1, heat, g.data(), x.data(), HESS3.raw(), ihess, nstep, HESS2, state);
    const std::vector<double> keptAlpha(DENSMAT.PALPHA.raw(), DENSMAT.PALPHA.raw() + 6);
    const std::vector<double> keptBeta(DENSMAT.PBETA.raw(), DENSMAT.PBETA.raw() + 6);

    // Overwrites the shared state with other numbers, so that a match after the read can come from
    // the file alone.
    fillState(n, -9.0);
    ITCOUNT.NSCF = 0;
    std::vector<double> x2(3), g2(3);
    double time2 = 0, heat2 = 0;
    int ihess2 = 0, nstep2 = 0;
    int state2[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    BKRSAV(time2, HESS1, heat2, g2.data(), x2.data(), HESS3.raw(), ihess2, nstep2, HESS2, state2);
    EXPECT_EQ(time2, 123.5);
    EXPECT_EQ(heat2, heat);
    EXPECT_EQ(x2, x);
    EXPECT_EQ(g2, g);
    EXPECT_EQ(ihess2, 2);
    EXPECT_EQ(nstep2, 5);
    EXPECT_EQ(state2[0], 3);
    EXPECT_EQ(ITCOUNT.NSCF, 42);
    for (int j = 1; j <= n; ++j) {
      for (int i = 1; i <= n; ++i) {
        EXPECT_EQ(HESS1(i, j), 1.25 + i + 10.0 * j);
        EXPECT_EQ(HESS2(i, j), 1.25 - i * j);
      }
      EXPECT_EQ(OPTHESS.EFOLDG(j), 1.25 * j);
      EXPECT_EQ(OPTHESS.EFSTEP(j), 1.25 / j);
      EXPECT_EQ(OPTHESS.EFMODV(j), -1.25 * j);
    }
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(HESS3(k), 1.25 * k / 7.0);
    EXPECT_EQ(OPTHESS.EFSTLN, 1.25 / 3.0);
    EXPECT_EQ(std::vector<double>(DENSMAT.PALPHA.raw(), DENSMAT.PALPHA.raw() + 6), keptAlpha);
    // In the RHF case PBETA must still hold the second fill, whose first entry is -9 - 1/3.
    if (uhf) EXPECT_EQ(std::vector<double>(DENSMAT.PBETA.raw(), DENSMAT.PBETA.raw() + 6), keptBeta);
    else EXPECT_EQ(DENSMAT.PBETA(1), -9.0 - 1 / 3.0);  // an RHF file holds no beta density
    // The listing covers the dump and the read together, so a count of one means that just one of
    // the two calls printed the line.
    const auto l = testing::listingLines();
    EXPECT_EQ(countLines(l, "          TOTAL TIME USED SO FAR:       123.50 SECONDS"), 1);
    EXPECT_EQ(countLines(l, "                        FUNCTION:       -12.500000"), 1);
    EXPECT_EQ(countLines(l, "CURRENT VALUE OF GRADIENT NORM"), 0);  // a periodic dump is silent
  }
}

// Takes three causes of refusal in turn. A missing file ends the run with StopRun, while a file
// that exists but does not fit raises RuntimeError.
TEST(BKRSAV, RefusesAFileOfAnotherVariableCountOrSaverAndAMissingFile) {
  ScratchFolder folder;
  newDriverJob(" EF NOLOG", 3);
  OPEN(6, "FOR006");
  std::vector<double> x(3, 1.0), g(3, 0.5);
  double time = 1.0, heat = 1.0;
  int ihess = 0, nstep = 0;
  int state[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  // no file
  EXPECT_THROW(BKRSAV(time, HESS1, heat, g.data(), x.data(), HESS3.raw(), ihess, nstep, HESS2, state), StopRun);
  EXPECT_EQ(countLines(testing::listingLines(), "NO RESTART FILE EXISTS!"), 1);
  CLOSE(9);
  CLOSE(10);
  // written for three variables, read by a job of two
  OPEN(6, "FOR006");
  state[8] = 2;
  BKRSAV(time, HESS1, heat, g.data(), x.data(), HESS3.raw(), ihess, nstep, HESS2, state);
  // The file on disk was written for three variables; lowering the count here makes the reader the
  // one that differs.
  OPTVAR.NVAR = 2;
  state[8] = 0;
  EXPECT_THROW(BKRSAV(time, HESS1, heat, g.data(), x.data(), HESS3.raw(), ihess, nstep, HESS2, state),
               RuntimeError);
  // a file of the default optimiser
  OPTVAR.NVAR = 3;
  FlepoRestart records;
  records.mode = 2;
  // x also stands in for the previous point, since the read is refused whatever the values are.
  DFPSAV(time, x.data(), g.data(), x.data(), heat, records);
  state[8] = 0;
  EXPECT_THROW(BKRSAV(time, HESS1, heat, g.data(), x.data(), HESS3.raw(), ihess, nstep, HESS2, state),
               RuntimeError);
  CLOSE(6);
}

}  // namespace
}  // namespace quelt
