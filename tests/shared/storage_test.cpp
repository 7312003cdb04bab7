/*
 * Checks the global work arrays that initialiseStorage sizes: their extents for each size set,
 * their zero start, their bounds and the views that share one block. The arrays outlive a test, so
 * each test calls initialiseStorage before it touches them. Indices start at 1. A bounds error is
 * turned into its text by errorOf, and the text must name the array.
 */
#include "shared/storage.h"

#include <gtest/gtest.h>

#include <string>

#include "shared/stop.h"

namespace quelt {

namespace {

struct SetCase {
  const char* name;
  SizeSet set;
  int N, O, P, V, W;  // written out independently of the set
};

// P is the packed triangle of O orbitals, 520 * 521 / 2 = 135460 for the first set, and V is three
// per atom, 3 * 220 = 660.
const SetCase kSets[] = {
    {"220", kSize220, 220, 520, 135460, 660, 1244280},
    {"320", kSize320, 320, 770, 296835, 960, 2773730},
    {"420", kSize420, 420, 1020, 520710, 1260, 4908180},
};

// The message of the run-time error that f raises, or "" when it raises none.
template <class F>
std::string errorOf(F f) {
  // Only RuntimeError is caught, so another exception fails the test. When nothing is raised, the
  // empty result makes the callers' search for the array name fail.
  try {
    f();
  } catch (const RuntimeError& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(Storage, EachSizeSetSizesTheAreas) {
  for (const SetCase& c : kSets) {
    SCOPED_TRACE(c.name);
    initialiseStorage(c.set);
    EXPECT_EQ(ZMCONN.ATLAB.size(), c.N);
    EXPECT_EQ(GEOARR.GEO.rows(), 3);
    EXPECT_EQ(GEOARR.GEO.cols(), c.N);
    EXPECT_EQ(MOLSPEC.ATNUM.size(), c.N);
    EXPECT_EQ(ORBDIAG.ORBU.size(), c.O);
    EXPECT_EQ(EIGVEC.EALPHA.size(), c.O);
    EXPECT_EQ(EIGVEC.CALPHA.size(), c.O * c.O);
    EXPECT_EQ(HCOREM.size(), c.P);
    EXPECT_EQ(DENSMAT.PTOT.size(), c.P);
    EXPECT_EQ(FOCKM.FBETA.size(), c.P);
    EXPECT_EQ(OPTVAR.XPARAM.size(), c.V);
    EXPECT_EQ(OPTVAR.VARLOC.cols(), c.V);
    EXPECT_EQ(GRADVEC.GRAD.size(), c.V);
    EXPECT_EQ(SYMDEP.LOCDEP.size(), c.V);
    EXPECT_EQ(TWOEL.size(), c.W);
    EXPECT_EQ(TWOEL2.size(), c.W);
    EXPECT_EQ(HESS1.rows(), c.V);
    EXPECT_EQ(HESS1.cols(), c.V);
    EXPECT_EQ(SCRAREA.RAW.size(), c.V * c.V);
    EXPECT_EQ(SCFOLD.RAW.size(), 4 * c.P);
    EXPECT_EQ(DERIVX.CARTDER.cols(), c.V);
    // The 107 and 22 do not follow the size set, so they hold for all three.
    EXPECT_EQ(CURTWO.GSS.size(), 107);
    EXPECT_EQ(MNDOSET.PAR.rows(), 107);
    EXPECT_EQ(MNDOSET.PAR.cols(), 22);
    EXPECT_EQ(KEYLINE, std::string(241, ' '));
  }
}

TEST(Storage, InitialisingAgainStartsFromZero) {
  initialiseStorage(kSize220);
  CALCNO = 3;
  OPTCTL.TSTART = 5.0;
  HCOREM(7) = 1.0;
  KEYLINE[4] = 'X';
  initialiseStorage(kSize220);
  EXPECT_EQ(CALCNO, 0);
  EXPECT_EQ(OPTCTL.TSTART, 0.0);
  EXPECT_EQ(HCOREM(7), 0.0);
  EXPECT_EQ(KEYLINE, std::string(241, ' '));
  EXPECT_EQ(REFTEXT.TEXT(1, 6), std::string(80, '\0'));  // an absent text is zero bytes
}

// The size is the larger of two needs. In the small set V is 30, less than the 201 of the path
// values and their mark; with 220 atoms the 660 velocities decide.
TEST(Storage, PathValuesHoldTheEndMarkAndThreeVelocitiesPerAtom) {
  const SizeSet small{2, 2, 10, 10, 30, 100L};
  initialiseStorage(small);
  PATHCT.PATHVAL(201) = -1.0E12;  // end mark after 200 path values
  EXPECT_EQ(PATHCT.PATHVAL.size(), 201);
  initialiseStorage(kSize220);
  PATHCT.PATHVAL(3 * 220) = 1.0;  // z velocity of the last atom
  EXPECT_EQ(PATHCT.PATHVAL.size(), 660);
}

TEST(Storage, EigenvectorColumnsAreNorbtotLong) {
  initialiseStorage(kSize220);
  MOLSPEC.NORBTOT = 3;
  eigvec(EIGVEC.CALPHA, 2, 3) = 7.0;
  // Columns are packed by NORBTOT, not by the allocated 520: (2, 3) lies after two columns of 3,
  // at element 8.
  EXPECT_EQ(EIGVEC.CALPHA(2 * 3 + 2), 7.0);
  eigvec(EIGVEC.CBETAV, 3, 1) = 4.0;
  EXPECT_EQ(EIGVEC.CBETAV(3), 4.0);
  // Row 4 would fall on the first element of column 2, well inside the array, so the check must be
  // against NORBTOT.
  const std::string e = errorOf([] { eigvec(EIGVEC.CALPHA, 4, 1) = 1.0; });
  EXPECT_NE(e.find("EIGVEC.CALPHA(4"), std::string::npos) << e;
}

TEST(Storage, OverrunNamesTheArray) {
  initialiseStorage(kSize220);
  ZMCONN.ATLAB(220) = 6;
  const std::string e = errorOf([] { ZMCONN.ATLAB(221) = 6; });
  EXPECT_NE(e.find("ZMCONN.ATLAB(221)"), std::string::npos) << e;
  const std::string g = errorOf([] { GEOARR.GEO(4, 1) = 0.0; });
  EXPECT_NE(g.find("GEOARR.GEO(4"), std::string::npos) << g;
}

TEST(Storage, OptimiserViewsShareOneBlockWithinTheirOwnBounds) {
  const SizeSet small{2, 2, 4, 10, 12, 100L};  // V = 12
  initialiseStorage(small);
  const int V = 12;
  OPTHESS.EFVECS(V, V) = 3.0;  // the last element of the eigenvector-following view
  EXPECT_EQ(OPTHESS.RAW(3 * V + V * V), 3.0);
  OPTHESS.EFMODV(1) = 2.0;
  EXPECT_EQ(OPTHESS.RAW(2 * V + 1), 2.0);
  OPTHESS.HPACKED(packedIndex(V, V)) = 1.0;
  EXPECT_EQ(OPTHESS.RAW(V * (V + 1) / 2), 1.0);
  OPTHESS.TRCINT(3, V) = 4.0;  // the last of the seven trajectory arrays
  EXPECT_EQ(OPTHESS.RAW(19 * V), 4.0);
  // Element 79 exists in RAW, which reaches at least 19 * 12 = 228, but the packed view ends at
  // 78. The view's own bound must refuse it.
  const std::string e = errorOf([] { OPTHESS.HPACKED(12 * 13 / 2 + 1) = 0.0; });
  EXPECT_NE(e.find("OPTHESS.HPACKED(79)"), std::string::npos) << e;
  SCFOLD.ARR(4, packedIndex(small.orbitals, small.orbitals)) = 5.0;
  EXPECT_EQ(SCFOLD.RAW(4 * 55), 5.0);
}

TEST(NewJob, RedoesTheSetUpOncePerJob) {
  initialiseStorage(kSize220);
  int mine = 0;
  EXPECT_FALSE(newJob(mine));  // before the first job
  CALCNO = 1;
  // The call stores the current CALCNO in mine, which is why the same job answers true once only.
  EXPECT_TRUE(newJob(mine));
  EXPECT_EQ(mine, 1);
  EXPECT_FALSE(newJob(mine));
  CALCNO = 2;
  EXPECT_TRUE(newJob(mine));
  EXPECT_FALSE(newJob(mine));
}

}  // namespace quelt
