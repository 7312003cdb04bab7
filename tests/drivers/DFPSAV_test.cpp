/*
 * Checks DFPSAV, which writes the default optimiser's state to FOR009 and the density to FOR010
 * and reads both back. A test sets up a job in a scratch folder, fills the caller's values and the
 * shared arrays with known numbers, saves, and then either restores over changed data or inspects
 * the raw records. The mode in the records steers the call: 0 reads, 1 dumps at time-out and 2
 * dumps periodically. The job must be set up before the shared arrays are filled, because its
 * orbital count sets the length of the densities. Other tests cover missing and foreign files, and
 * a search that cannot restart.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "driver_testing.h"
#include "shared/stop.h"

namespace quelt {
namespace {

using testing::countLines;
using testing::newDriverJob;
using testing::ScratchFolder;

// Holds the arguments of one DFPSAV call. The vectors are passed as bare pointers, so they must
// have one entry per variable before the call, for reading as well as for writing.
struct State {
  double time = 0.0, heat = 0.0;
  std::vector<double> x, gd, xlast;
  FlepoRestart records;
};

// Gives every value of the records its own number.
FlepoRestart sampleRecords(double seed) {
  FlepoRestart r;
  // The seed is cut to a whole number for the counters. The real values are sums of binary
  // fractions, exact in a double for the whole-number seeds used here, so they can be compared
  // with plain equality.
  const int k = static_cast<int>(seed);
  r.cycle = 10 + k;
  r.sinceReset = 20 + k;
  r.evaluations = 30 + k;
  r.resetRequest = 40 + k;
  r.nscf = 50 + k;
  r.alpha = 0.125 + seed;
  r.cosine = 0.25 + seed;
  r.dirNorm = 0.375 + seed;
  r.predictedDrop = 0.5 + seed;
  r.trialStep = 0.625 + seed;
  r.petersHeat = 0.75 + seed;
  r.longest = 0.875 + seed;
  r.timeUsed = 1.125 + seed;
  return r;
}

// The mode is left out, because it directs the call as well as being stored; the round-trip test
// checks it separately.
void expectSameRecords(const FlepoRestart& a, const FlepoRestart& b) {
  EXPECT_EQ(a.cycle, b.cycle);
  EXPECT_EQ(a.sinceReset, b.sinceReset);
  EXPECT_EQ(a.evaluations, b.evaluations);
  EXPECT_EQ(a.resetRequest, b.resetRequest);
  EXPECT_EQ(a.nscf, b.nscf);
  EXPECT_EQ(a.alpha, b.alpha);
  EXPECT_EQ(a.cosine, b.cosine);
  EXPECT_EQ(a.dirNorm, b.dirNorm);
  EXPECT_EQ(a.predictedDrop, b.predictedDrop);
  EXPECT_EQ(a.trialStep, b.trialStep);
  EXPECT_EQ(a.petersHeat, b.petersHeat);
  EXPECT_EQ(a.longest, b.longest);
  EXPECT_EQ(a.timeUsed, b.timeUsed);
}

State sample(int n, double seed) {
  State s;
  s.time = 123.5 + seed;
  s.heat = -48.25 + seed;
  for (int i = 0; i < n; ++i) {
    s.x.push_back(1.0 + i + seed);
    s.gd.push_back(-0.5 * i + seed);
    s.xlast.push_back(0.25 * i + seed);
  }
  s.records = sampleRecords(seed);
  return s;
}

void fillShared(int n, double seed) {
  for (int i = 1; i <= n; ++i) {
    GRADVEC.GRAD(i) = 3.0 * i + seed;
    DERIVW.SCFERR(i) = -1.0 * i + seed;
  }
  // The packed triangle has n(n+1)/2 entries, 21 for six variables; the product is formed in long
  // so that a large n does not overflow int.
  for (long k = 1; k <= static_cast<long>(n) * (n + 1) / 2; ++k) OPTHESS.HPACKED(k) = 0.01 * k + seed;
  const int o = MOLSPEC.NORBTOT;
  for (int k = 1; k <= o * (o + 1) / 2; ++k) {
    DENSMAT.PALPHA(k) = 0.5 * k + seed;
    DENSMAT.PBETA(k) = 0.25 * k + seed;
  }
}

void save(State& s, int mode) {
  s.records.mode = mode;
  DFPSAV(s.time, s.x.data(), s.gd.data(), s.xlast.data(), s.heat, s.records);
}

// The vectors are sized here because DFPSAV fills them through pointers. Mode 0 asks for a read,
// and the mode stored in the file comes back in its place.
State restore(int n) {
  State r;
  r.x.assign(n, 0.0);
  r.gd.assign(n, 0.0);
  r.xlast.assign(n, 0.0);
  r.records.mode = 0;
  DFPSAV(r.time, r.x.data(), r.gd.data(), r.xlast.data(), r.heat, r.records);
  return r;
}

// Counts records until a read does not succeed, so a damaged record would end the count just as
// the end of the file does. It uses unit 30 to keep clear of units 9 and 10, which the saver works
// with.
int recordsIn(const std::string& file) {
  OPEN(30, file, FileStatus::Old, FileForm::Unformatted);
  std::vector<unsigned char> bytes;
  int count = 0;
  while (readRecord(30, bytes) == ReadResult::Ok) ++count;
  CLOSE(30);
  return count;
}

TEST(DFPSAV, APeriodicDumpIsSilentAndReadsBackEveryValue) {
  for (bool uhf : {false, true}) {
    ScratchFolder folder;
    newDriverJob(" ", 6);
    MOLSPEC.NELALF = uhf ? 3 : 0;
    OPEN(6, "FOR006");
    State s = sample(6, 0.0);
    fillShared(6, 0.0);
    save(s, 2);
    EXPECT_EQ(recordsIn("FOR009"), 5);
    // The density file has one record for alpha and, in a UHF job, a second for beta.
    EXPECT_EQ(recordsIn("FOR010"), uhf ? 2 : 1);

    fillShared(6, 7.0);  // overwritten by the read
    const State r = restore(6);
    EXPECT_TRUE(testing::listingLines().empty());
    EXPECT_EQ(r.time, s.time);
    EXPECT_EQ(r.heat, s.heat);
    EXPECT_EQ(r.x, s.x);
    EXPECT_EQ(r.gd, s.gd);
    EXPECT_EQ(r.xlast, s.xlast);
    expectSameRecords(r.records, s.records);
    EXPECT_EQ(r.records.mode, 2);
    EXPECT_EQ(GRADVEC.GRAD(4), 12.0);
    EXPECT_EQ(DERIVW.SCFERR(6), -6.0);
    EXPECT_EQ(OPTHESS.HPACKED(21), 0.21);
    EXPECT_EQ(DENSMAT.PALPHA(6), 3.0);
    // A UHF read restores 0.25 * 6 = 1.5. An RHF file has no beta record, so the second fill
    // stays: 1.5 + 7 = 8.5.
    EXPECT_EQ(DENSMAT.PBETA(6), uhf ? 1.5 : 8.5);
    EXPECT_TRUE(unitIsOpen(9));  // left open for the SCF cycle's read
    EXPECT_TRUE(unitIsOpen(10));
  }
}

// The first record keeps its place for every value: restart files of earlier runs stay readable.
TEST(DFPSAV, TheFirstRecordHoldsEachValueInItsOwnSlot) {
  ScratchFolder folder;
  newDriverJob(" ", 2);
  State s = sample(2, 0.0);
  fillShared(2, 0.0);
  save(s, 2);
  OPEN(30, "FOR009", FileStatus::Old, FileForm::Unformatted);
  std::vector<unsigned char> bytes;
  ASSERT_EQ(readRecord(30, bytes), ReadResult::Ok);
  CLOSE(30);
  // Nine 4-byte integers, nine 8-byte reals, then time and heat make 36 + 72 + 16 = 124 bytes. The
  // assertion stops the test before the copies below could run past a shorter record.
  ASSERT_EQ(bytes.size(), 4u * 9 + 8u * 9 + 16);
  auto integer = [&](int slot) {
    std::int32_t v = 0;
    std::memcpy(&v, bytes.data() + 4 * slot, 4);
    return v;
  };
  auto real = [&](int slot) {
    double v = 0.0;
    // The reals start after the 36 bytes of integers. Slots 9 and 10 fall on bytes 108 and 116,
    // which are time and heat. The bytes are copied because such offsets need not be aligned for a
    // double.
    std::memcpy(&v, bytes.data() + 36 + 8 * slot, 8);
    return v;
  };
  const FlepoRestart& r = s.records;
  // Integer slots 5 to 7 and real slot 8 must be zero; they hold places so that the values after
  // them do not move. Integer slot 8 is the mode.
  const std::int32_t integers[9] = {r.cycle, r.sinceReset, r.evaluations, r.resetRequest, r.nscf, 0, 0, 0, 2};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(integer(k), integers[k]) << "integer slot " << k;
  const double reals[11] = {r.alpha,      r.cosine,  r.dirNorm,  r.predictedDrop, r.trialStep, r.petersHeat,
                            r.longest,    r.timeUsed, 0.0,       s.time,          s.heat};
  for (int k = 0; k < 11; ++k) EXPECT_EQ(real(k), reals[k]) << "real slot " << k;
}

TEST(DFPSAV, EachDumpReplacesTheLast) {
  ScratchFolder folder;
  newDriverJob(" ", 4);
  State a = sample(4, 0.0), b = sample(4, 1.0);
  fillShared(4, 0.0);
  save(a, 2);
  save(b, 2);
  // Appending would leave ten records; five show that the second dump started the file again.
  EXPECT_EQ(recordsIn("FOR009"), 5);
  EXPECT_EQ(restore(4).x, b.x);
}

TEST(DFPSAV, PathAndGridRecordsFollowTheKeywords) {
  ScratchFolder folder;
  newDriverJob(" STEP1", 4);
  // A nonzero PATHAT makes this a path job, and the STEP1 keyword adds the grid records.
  PATHCT.PATHAT = 2;
  PATHKS.PKNEXT = 3;
  for (int k = 1; k <= 3; ++k) PATHKS.PKHEAT(k) = -k;
  PATHKS.PKCURV = 1.5;
  GRIDW.GWDONE = 2;
  GRIDW.GWHEAT(1) = 11.0;
  GRIDW.GWHEAT(2) = 12.0;
  GRIDW.GWDIR = -1;
  GRIDW.GWVAL2 = 0.75;
  State s = sample(4, 0.0);
  fillShared(4, 0.0);
  save(s, 2);
  // Eleven records: the five of an ordinary dump and three more for each of the two groups.
  EXPECT_EQ(recordsIn("FOR009"), 4 + 3 + 3 + 1);  // STEP1 holds STEP: both groups
  PATHKS.PKNEXT = 0;
  GRIDW = GridwArea{};
  // The fresh area above has lost its storage for the heats, so it must be sized again before the
  // read fills it.
  GRIDW.GWHEAT.resize(kGridPoints);
  restore(4);
  EXPECT_EQ(PATHKS.PKNEXT, 3);
  EXPECT_EQ(PATHKS.PKHEAT(3), -3.0);
  EXPECT_EQ(PATHKS.PKCURV, 1.5);
  EXPECT_EQ(GRIDW.GWDONE, 2);
  EXPECT_EQ(GRIDW.GWHEAT(2), 12.0);
  EXPECT_EQ(GRIDW.GWDIR, -1);
  EXPECT_EQ(GRIDW.GWVAL2, 0.75);
  // PATHAT is shared between tests; left set, it would turn later jobs into path jobs.
  PATHCT.PATHAT = 0;
}

TEST(DFPSAV, AMissingRestartFileIsCreatedEmptyAndStopsTheRun) {
  ScratchFolder folder;
  newDriverJob(" RESTART", 4);
  OPEN(6, "FOR006");
  EXPECT_THROW(restore(4), StopRun);
  const auto lines = testing::listingLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "          NO RESTART FILE EXISTS!");
  EXPECT_TRUE(ScratchFolder::exists("FOR009"));
  // The failed restart leaves a file of zero bytes behind, so finding FOR009 on disk does not mean
  // that there is something to restart from.
  EXPECT_TRUE(ScratchFolder::read("FOR009").empty());
}

// Files that do not belong to the reading job are refused with a sentence that says why.
TEST(DFPSAV, AFileOfAnotherJobIsRefusedNotMisread) {
  struct Case {
    const char* name;
    int writerVars;
    int writerOrbitals;
    bool writerPath;
    const char* message;
  };
  // The reader has six variables, three orbitals and no path. The first two cases differ from it
  // in one count; the third matches both counts and differs just by the path records.
  const Case cases[] = {
      {"another variable count", 5, 3, false, "it holds 5 variables, this job has 6"},
      {"another molecule's density", 6, 4, false, "The density file FOR010 was written for another molecule"},
      {"a path job's file", 6, 3, true, "does not hold 6 variables"},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    newDriverJob(" ", c.writerVars);
    MOLSPEC.NORBTOT = c.writerOrbitals;
    PATHCT.PATHAT = c.writerPath ? 2 : 0;
    State s = sample(c.writerVars, 0.0);
    fillShared(c.writerVars, 0.0);
    save(s, 2);
    // The path flag is cleared before the read, so that the file and the reading job disagree.
    PATHCT.PATHAT = 0;
    newDriverJob(" RESTART", 6);
    try {
      restore(6);
      ADD_FAILURE() << c.name << ": read without complaint";
    } catch (const RuntimeError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

TEST(DFPSAV, AFileOfAnotherSaverIsRefused) {
  ScratchFolder folder;
  newDriverJob(" RESTART", 4);
  OPEN(9, "FOR009", FileStatus::Unknown, FileForm::Unformatted);
  RecordWriter w;
  // Fifteen 4-byte integers make 60 bytes, while the default optimiser's first record has 124, so
  // the length alone gives the file away.
  for (int k = 0; k < 15; ++k) w.put(static_cast<std::int32_t>(k));
  w.writeTo(9);  // a first record of 60 bytes
  CLOSE(9);
  try {
    restore(4);
    ADD_FAILURE() << "read without complaint";
  } catch (const RuntimeError& e) {
    EXPECT_NE(std::string(e.what()).find("not written by the default optimiser"), std::string::npos) << e.what();
  }
}

TEST(DFPSAV, ATimeOutPrintsTheInstructionsAndAGeometryToRestartFrom) {
  ScratchFolder folder;
  newDriverJob(" T=1", 6);
  // Rows are atoms, columns their internal coordinates. Atom 1 uses none, atom 2 one and atom 3
  // two, which leaves six in use for four atoms, matching the six variables of the job.
  const double geo[4][3] = {{0, 0, 0}, {1.45, 0, 0}, {0.97, 1.7, 0}, {0.97, 1.7, 2.0}};
  for (int i = 1; i <= 4; ++i)
    for (int m = 1; m <= 3; ++m) GEOARR.GEO(m, i) = geo[i - 1][m - 1] + 5.0;  // junk where unused
  OPEN(6, "FOR006");
  State s = sample(6, 0.0);
  s.heat = -12.5;
  fillShared(6, 0.0);
  // Mode 1 is the time-out dump. Here it returns normally after writing, unlike the saddle search
  // below, which stops the run.
  save(s, 1);
  const auto lines = testing::listingLines();
  EXPECT_EQ(countLines(lines, "          - - - - - - - TIME UP - - - - - - -"), 1);
  EXPECT_EQ(countLines(lines, "           - THE CALCULATION IS BEING DUMPED TO DISK"), 1);
  EXPECT_EQ(countLines(lines, "             RESTART IT USING THE MAGIC WORD \"RESTART\""), 1);
  EXPECT_EQ(countLines(lines, "          CURRENT VALUE OF HEAT OF FORMATION =  -12.500000"), 1);
  EXPECT_EQ(GEOARR.GEO(1, 1), 0.0);  // the coordinates the first atoms do not use are zeroed
  EXPECT_EQ(GEOARR.GEO(3, 3), 0.0);
  EXPECT_EQ(recordsIn("FOR009"), 5);
  // The time-out dump closes its unit, whereas a restart read leaves it open.
  EXPECT_FALSE(unitIsOpen(9));
}

// A transition-state search cannot restart: it prints both structures as data lines and stops
// without files. The second structure is in the notation of the first.
TEST(DFPSAV, ATimeOutOfASaddleSearchPrintsBothStructuresAndStops) {
  ScratchFolder folder;
  newDriverJob(" SADDLE", 6);
  const double first[4][3] = {{0, 0, 0}, {1.45, 0, 0}, {0.97, 1.7, 0}, {0.97, 1.7, 2.0}};
  for (int i = 1; i <= 4; ++i)
    for (int m = 1; m <= 3; ++m) {
      GEOARR.GEO(m, i) = first[i - 1][m - 1];
      // The second structure has its lengths stretched by 1.2 and its angles unchanged, so 1.45
      // becomes 1.74 and the two can be told apart in the listing.
      REACTW.REFGEO(m, i) = first[i - 1][m - 1] * (m == 1 ? 1.2 : 1.0);
    }
  OPEN(6, "FOR006");
  State s = sample(6, 0.0);
  fillShared(6, 0.0);
  EXPECT_THROW(save(s, 1), StopRun);
  const auto lines = testing::listingLines();
  EXPECT_EQ(countLines(lines, " NO RESTART EXISTS FOR SADDLE"), 1);
  EXPECT_EQ(countLines(lines, "CALCULATION TERMINATED HERE"), 1);
  EXPECT_EQ(countLines(lines, " A TEST"), 1);
  // The bond of atom 2 in both structures: 1.45 and 1.74 angstrom.
  EXPECT_EQ(countLines(lines, "1.45000"), 1);
  EXPECT_EQ(countLines(lines, "1.74000"), 1);
  // An empty FOR009 is accepted as well as none; what must not exist is a file with records in it.
  EXPECT_FALSE(ScratchFolder::exists("FOR009") && !ScratchFolder::read("FOR009").empty());
}

}  // namespace
}  // namespace quelt
