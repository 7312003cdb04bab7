// The population analysis and the graphics files on a hand-filled water molecule: the overlap
// rebuilt from a one-electron matrix made of known Slater overlaps, the populations against an
// independent S^-1/2 transformation, and the two files read back record by record.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "linalg_testing.h"
#include "../support/case_name.h"
#include "report_fixture.h"
#include "electronic/electronic.h"
#include "../properties/properties_testing.h"
#include "shared/format.h"

namespace quelt {
namespace {

using testing::Full;
using testing::ReportTest;

// The fixture keeps its own reference data (n_, S_, xyz_) beside the program's global arrays.
// molecule fills both from one geometry, call runs the routine on the globals, and the tests
// compare the results with the reference.
class MULLIKTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    keywords("1SCF MULLIK");
    molecule(0.96);
  }

  // Water with O-H bonds of length r, Slater exponents and resonance parameters of its
  // elements, a one-electron matrix whose inter-atomic elements are the Slater overlaps times
  // the mean resonance parameter (the rest is noise the analysis must ignore), and orthonormal
  // vectors with four doubly occupied levels.
  void molecule(double r) {
    // The oxygen is at the origin and the first hydrogen on the x axis at distance r. The second
    // makes an angle of 104.5 degrees, so for r = 0.96 its x is 0.96 cos 104.5 = -0.2404.
    geometry({{8, 0, 0, 0, 0, 0, 0}, {1, r, 0, 0, 1, 0, 0}, {1, r, 104.5, 0, 1, 2, 0}}, false);
    rhf(8);
    ZETAS.ZS(8) = ZETAS.ZP(8) = 2.699905, ZETAS.ZD(8) = 0.0;
    ZETAS.ZS(1) = 1.331967, ZETAS.ZP(1) = ZETAS.ZD(1) = 0.0;
    RESINT.BETAS(8) = -32.688082, RESINT.BETAP(8) = -32.688082;
    RESINT.BETAS(1) = -6.989064, RESINT.BETAP(1) = 0.0;
    // Six here: oxygen holds orbitals 1 to 4 and the hydrogens, with one s orbital each, hold 5
    // and 6.
    n_ = MOLSPEC.NORBTOT;
    Array2<double> xyz("test.xyz", 3, SIZES.atoms);
    GMETRY(GEOARR.GEO, xyz);
    xyz_.clear();
    for (int i = 1; i <= MOLSPEC.NATREAL; ++i)
      for (int m = 1; m <= 3; ++m) xyz_.push_back(xyz(m, i));
    S_ = Full(n_);
    for (int i = 1; i <= n_; ++i) S_(i, i) = 1.0;
    const auto& mol = MOLSPEC;
    for (int I = 1; I <= mol.NATREAL; ++I)
      for (int J = 1; J < I; ++J) {
        Block9 di;
        const double a[3] = {xyz(1, I), xyz(2, I), xyz(3, I)}, b[3] = {xyz(1, J), xyz(2, J), xyz(3, J)};
        DIAT(mol.ATNUM(I), mol.ATNUM(J), a, b, di);
        // DIAT's block counts orbitals from 1 within each atom, so the global indices are shifted
        // by the atom's first orbital. Both halves of S_ are filled because the later matrix
        // products use the full square.
        for (int i = mol.ORBFST(I); i <= mol.ORBLST(I); ++i)
          for (int j = mol.ORBFST(J); j <= mol.ORBLST(J); ++j)
            S_(i, j) = S_(j, i) = di(i - mol.ORBFST(I) + 1, j - mol.ORBFST(J) + 1);
      }
    for (int i = 1; i <= n_; ++i)
      for (int j = 1; j <= i; ++j) {
        const bool same = atomOf(i) == atomOf(j);
        // Between atoms the overlap can be recovered as 2 H / (beta_i + beta_j). For oxygen s with
        // hydrogen s the mean is (-32.688082 - 6.989064) / 2 = -19.838573. Within an atom the
        // filler is large, -43 for orbitals 2 and 1, so it would show at once if it leaked into
        // the overlap.
        HCOREM(packedIndex(i, j)) = same ? -40.0 - i - j : S_(i, j) * (beta(i) + beta(j)) / 2.0;
      }
    const auto c = testing::randomOrthogonal(n_, 7);
    for (int i = 1; i <= n_; ++i)
      for (int j = 1; j <= n_; ++j) eigvec(EIGVEC.CALPHA, i, j) = c[static_cast<std::size_t>((j - 1) * n_ + i - 1)];
    // The negative transpose of an orthogonal matrix is orthogonal too, so the beta vectors are
    // valid yet differ from the alpha ones, and a mix-up of the two sets shows.
    for (int i = 1; i <= n_; ++i)
      for (int j = 1; j <= n_; ++j) eigvec(EIGVEC.CBETAV, i, j) = -eigvec(EIGVEC.CALPHA, j, i);
    // Gives -0.2, -0.1 and 0.0 for the three atoms, different values that the text file must carry
    // at the end of its atom lines.
    for (int i = 1; i <= mol.NATREAL; ++i) MULLW(i) = 0.1 * i - 0.3;
  }
  int atomOf(int k) const {
    for (int a = 1; a <= MOLSPEC.NATREAL; ++a)
      if (k >= MOLSPEC.ORBFST(a) && k <= MOLSPEC.ORBLST(a)) return a;
    return 0;
  }
  // An atom's first orbital is its s orbital; the others take the p parameter.
  double beta(int k) const {
    const int a = atomOf(k), e = MOLSPEC.ATNUM(a);
    return k == MOLSPEC.ORBFST(a) ? RESINT.BETAS(e) : RESINT.BETAP(e);
  }
  // The routine works on the live global arrays, not on copies, so a test that wants the earlier
  // contents must take a snapshot first. The rebuilt overlap is left in SCRAREA.RAW as a packed
  // triangle.
  void call(int uhf = 0) {
    MULLIK(EIGVEC.CALPHA.raw(), EIGVEC.CBETAV.raw(), uhf, HCOREM.raw(), FOCKM.FALPHA.raw(), n_, DENSMAT.PTOT.raw(),
           SCRAREA.RAW.raw(), EIGVEC.EALPHA.raw(), EIGVEC.EBETAV.raw());
  }
  // The populations computed apart: vectors S^-1/2 C, their density, times S element by element,
  // row sums on the diagonal.
  Full expectedPopulations() const {
    // The inverse square root needs positive eigenvalues, which an overlap matrix of linearly
    // independent orbitals has.
    const Full x = testing::matrixFunction(S_, [](double e) { return 1.0 / std::sqrt(e); });
    Full c(n_);
    for (int i = 1; i <= n_; ++i)
      for (int j = 1; j <= n_; ++j) c(i, j) = eigvec(EIGVEC.CALPHA, i, j);
    const Full cs = testing::product(x, c);
    Full q(n_);
    for (int i = 1; i <= n_; ++i)
      for (int j = 1; j <= n_; ++j) {
        double d = 0.0;
        for (int m = 1; m <= MOLSPEC.NCLOSED; ++m) d += 2.0 * cs(i, m) * cs(j, m);
        q(i, j) = d * S_(i, j);
      }
    // The row sum includes the old diagonal element, so it is finished before q(i, i) is
    // overwritten; other rows never read that element. The new diagonal adds up to the trace of
    // density times overlap, 2 x 4 = 8 electrons.
    for (int i = 1; i <= n_; ++i) {
      double s = 0.0;
      for (int j = 1; j <= n_; ++j) s += q(i, j);
      q(i, i) = s;
    }
    return q;
  }
  // Copies the values, so a later comparison is exact and independent of what the routine does to
  // the array.
  std::vector<double> snapshot(const Array1<double>& a, int count) const {
    return std::vector<double>(a.raw(), a.raw() + count);
  }

  int n_ = 0;
  Full S_{1};
  std::vector<double> xyz_;  // x, y, z of each atom in turn
  // Both indices count from 1: coordinate(1, 2), the x of the second atom, is xyz_[3].
  double coordinate(int m, int i) const { return xyz_[static_cast<std::size_t>(3 * (i - 1) + m - 1)]; }
};

TEST_F(MULLIKTest, RebuildsTheSlaterOverlapAndLeavesVectorsFockAndDensitiesAlone) {
  // Length of a packed lower triangle, 21 for six orbitals.
  const int l = n_ * (n_ + 1) / 2;
  const auto c = snapshot(EIGVEC.CALPHA, n_ * n_), f = snapshot(FOCKM.FALPHA, l), fb = snapshot(FOCKM.FBETA, l);
  const auto p = snapshot(DENSMAT.PTOT, l), pa = snapshot(DENSMAT.PALPHA, l), pb = snapshot(DENSMAT.PBETA, l);
  call();
  for (int i = 1; i <= n_; ++i)
    for (int j = 1; j <= i; ++j) {
      // Elements between atoms carry an added 1e-14. The tolerance here is wider than that, so the
      // offset itself is pinned only by the test with cancelling parameters.
      const double want = i == j ? 1.0 : atomOf(i) == atomOf(j) ? 0.0 : S_(i, j) + 1.0e-14;
      EXPECT_NEAR(SCRAREA.RAW(packedIndex(i, j)), want, 1e-13) << i << "," << j;
    }
  // The H-H overlap of the two hydrogens, 1.5187 angstrom apart, is small but not zero.
  EXPECT_GT(SCRAREA.RAW(packedIndex(6, 5)), 0.05);
  EXPECT_EQ(snapshot(EIGVEC.CALPHA, n_ * n_), c);
  EXPECT_EQ(snapshot(FOCKM.FALPHA, l), f);
  EXPECT_EQ(snapshot(FOCKM.FBETA, l), fb);
  EXPECT_EQ(snapshot(DENSMAT.PTOT, l), p);
  EXPECT_EQ(snapshot(DENSMAT.PALPHA, l), pa);
  EXPECT_EQ(snapshot(DENSMAT.PBETA, l), pb);
}

TEST_F(MULLIKTest, PrintsPopulationsOfTheSlaterBasisThatSumToTheElectrons) {
  call();
  const auto got = testing::printedTriangle(lines("FOR006"), "", n_);
  const Full want = expectedPopulations();
  double total = 0.0;
  for (int i = 1; i <= n_; ++i) {
    total += got(i, i);
    for (int j = 1; j <= i; ++j) {
      EXPECT_NEAR(got(i, j), want(i, j), 1.5e-6) << i << "," << j;
      // Two orbitals of one atom have zero overlap, so their product with the density is exactly
      // zero, with no rounding to allow for.
      if (i != j && atomOf(i) == atomOf(j)) {
        EXPECT_EQ(got(i, j), 0.0) << i << "," << j;
      }
    }
  }
  EXPECT_NEAR(total, 8.0, 1e-5);
  // Labelled by orbital.
  EXPECT_TRUE(has(lines("FOR006"), "  S  O    1"));
  EXPECT_TRUE(has(lines("FOR006"), "  S  H    3"));
}

TEST_F(MULLIKTest, ParametersWhoseSumIsZeroGiveNoOverlapInsteadOfATrap) {
  // With floating-point traps on, a division of zero by zero would stop the test instead of
  // quietly giving a NaN.
  testing::TrapsOn traps;
  RESINT.BETAS(1) = 0.0;  // the H-H pair's parameters now cancel
  HCOREM(packedIndex(6, 5)) = 0.0;
  call();
  EXPECT_EQ(SCRAREA.RAW(packedIndex(6, 5)), 1.0e-14);
  // The oxygen-hydrogen sum is still -32.688082, so this pair keeps a real overlap. It is about
  // 1.21 times the Slater value, since its matrix element was built with the old hydrogen
  // parameter; hence only a check that it is not the bare offset.
  EXPECT_NE(SCRAREA.RAW(packedIndex(5, 1)), 1.0e-14);
}

TEST_F(MULLIKTest, WithoutEitherKeywordInsideItPrintsAndWritesNothing) {
  keywords("1SCF");
  call();
  EXPECT_TRUE(lines("FOR006").empty());
  EXPECT_FALSE(std::filesystem::exists("FOR013"));
  EXPECT_FALSE(std::filesystem::exists("FOR023"));
}

class GraphFilesTest : public MULLIKTest {
 protected:
  void SetUp() override {
    MULLIKTest::SetUp();
    keywords("1SCF GRAPH");
    // Alpha levels run from -23.25 to 13.0 and beta levels from -22.0 to 13.0, so the first level
    // tells which set was written.
    for (int i = 1; i <= n_; ++i) EIGVEC.EALPHA(i) = -30.5 + 7.25 * i, EIGVEC.EBETAV(i) = -29.0 + 7.0 * i;
  }
  // S^-1/2 from the analysis's own overlap, as the binary file must hold it.
  static std::vector<std::vector<unsigned char>> records() {
    // Buffered output must reach the disk before the file is opened again on another unit.
    flushAllUnits();
    OPEN(31, "FOR013", FileStatus::Old, FileForm::Unformatted);
    std::vector<std::vector<unsigned char>> r;
    for (std::vector<unsigned char> b; readRecord(31, b) == ReadResult::Ok;) r.push_back(b);
    CLOSE(31);
    return r;
  }
};

TEST_F(GraphFilesTest, AloneItWritesBothFilesAndPrintsNothing) {
  call();
  EXPECT_TRUE(lines("FOR006").empty());
  // The five records are counts with coordinates, orbital ranges, exponents with atomic numbers,
  // vectors, and S^-1/2.
  EXPECT_EQ(records().size(), 5u);
  EXPECT_FALSE(lines("FOR023").empty());
}

TEST_F(GraphFilesTest, BinaryRecordsReadBackInTheirLayout) {
  call();
  flushAllUnits();
  OPEN(31, "FOR013", FileStatus::Old, FileForm::Unformatted);
  RecordReader r;
  ASSERT_EQ(r.readFrom(31, "FOR013"), ReadResult::Ok);
  EXPECT_EQ(r.getInt(), 3);
  EXPECT_EQ(r.getInt(), 6);
  EXPECT_EQ(r.getInt(), 8);
  // Coordinates are stored by component: x of the three atoms, then y, then z.
  for (int m = 1; m <= 3; ++m)
    for (int i = 1; i <= 3; ++i) EXPECT_DOUBLE_EQ(r.getReal(), coordinate(m, i)) << m << "," << i;
  r.finish();
  ASSERT_EQ(r.readFrom(31, "FOR013"), ReadResult::Ok);
  // First and last orbital of each atom, in pairs.
  for (int want : {4, 1, 5, 5, 6, 6}) EXPECT_EQ(r.getInt(), want);
  r.finish();
  ASSERT_EQ(r.readFrom(31, "FOR013"), ReadResult::Ok);
  // Exponents are grouped by kind: s of the three atoms, then p, then d.
  for (double want : {2.699905, 1.331967, 1.331967, 2.699905, 0.0, 0.0, 0.0, 0.0, 0.0}) EXPECT_EQ(r.getReal(), want);
  for (int want : {8, 1, 1}) EXPECT_EQ(r.getInt(), want);
  r.finish();
  ASSERT_EQ(r.readFrom(31, "FOR013"), ReadResult::Ok);
  for (int j = 1; j <= n_; ++j)
    for (int i = 1; i <= n_; ++i) EXPECT_EQ(r.getReal(), eigvec(EIGVEC.CALPHA, i, j));
  r.finish();
  // The last record is S^-1/2 of the rebuilt overlap: X S X = 1 and X symmetric.
  ASSERT_EQ(r.readFrom(31, "FOR013"), ReadResult::Ok);
  Full x(n_);
  for (int j = 1; j <= n_; ++j)
    for (int i = 1; i <= n_; ++i) x(i, j) = r.getReal();
  r.finish();
  EXPECT_EQ(r.readFrom(31, "FOR013"), ReadResult::End);
  CLOSE(31);
  // S_ lacks the 1e-14 offset of the rebuilt overlap; the tolerance of 1e-12 covers the
  // difference.
  const Full one = testing::product(testing::product(x, S_), x);
  for (int i = 1; i <= n_; ++i)
    for (int j = 1; j <= n_; ++j) {
      EXPECT_NEAR(one(i, j), i == j ? 1.0 : 0.0, 1e-12) << i << "," << j;
      EXPECT_EQ(x(i, j), x(j, i));
    }
}

TEST_F(GraphFilesTest, TextFileHoldsGeometryExponentsVectorsRootAndLevels) {
  call();
  const auto t = lines("FOR023");
  // 1 + 3 atoms + 3 exponents + 6 x 2 vector lines + 7 triangle lines + 6 levels + keywords.
  ASSERT_EQ(t.size(), 33u);
  EXPECT_EQ(t[0], "    3 QUELT-Graphical data Version 6.03");
  EXPECT_EQ(t[1], "   8    0.0000000   0.0000000   0.0000000  -0.2000");
  EXPECT_EQ(t[2], "   1    0.9600000   0.0000000   0.0000000  -0.1000");
  EXPECT_EQ(t[3].substr(0, 16), "   1   -0.240364");
  EXPECT_EQ(t[4], "  2.6999050  2.6999050  0.0000000");
  EXPECT_EQ(t[5], "  1.3319670  0.0000000  0.0000000");
  // Each M.O. starts a line of its own: five coefficients, then the sixth.
  EXPECT_EQ(t[7].size(), 75u);
  EXPECT_EQ(t[8].size(), 15u);
  // In a field of 15 the sign, "0." and eight digits fill positions 0 to 10, so the exponent
  // letter stands at 11.
  EXPECT_EQ(t[7].substr(11, 3), "D+0");
  // The triangle of S^-1/2 by rows: one value, two, ... five, then six on two lines.
  for (int row = 1; row <= 5; ++row) EXPECT_EQ(t[static_cast<std::size_t>(18 + row)].size(), 15u * row);
  EXPECT_EQ(t[24].size(), 75u);
  EXPECT_EQ(t[25].size(), 15u);
  // A level line holds the energy in nine characters, the occupation in two, then the level
  // number.
  EXPECT_EQ(t[26], " -23.2500 2   1");
  EXPECT_EQ(t[31], "  13.0000 0   6");
  EXPECT_EQ(t[32], " Keywords: 1SCF GRAPH");
}

struct FlagCase {
  const char* what;
  bool uhf;
  int nclosed, nopenhi, nelalf, nelbet;
  double occopen;
  std::vector<int> alpha, beta;  // expected flags; beta only under UHF
};

void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.what; }

class OccupancyFlags : public GraphFilesTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(OccupancyFlags, MarkTheOccupiedLevelsOfEachKindOfWavefunction) {
  const FlagCase& c = GetParam();
  auto& mol = MOLSPEC;
  // These counts replace the ones rhf set in the fixture, so each case decides the flags without a
  // new molecule.
  mol.NCLOSED = c.nclosed, mol.NOPENHI = c.nopenhi, mol.NELALF = c.nelalf, mol.NELBET = c.nelbet;
  mol.OCCOPEN = c.occopen;
  if (c.uhf) keywords("1SCF UHF GRAPH");
  call(c.uhf ? 1 : 0);
  const auto t = lines("FOR023");
  auto flags = [&](std::size_t first) {
    std::vector<int> f;
    // at throws when the file is too short, so a missing line fails the test rather than reading
    // past the end.
    for (std::size_t k = first; k < first + 6; ++k) f.push_back(std::stoi(t.at(k).substr(9, 2)));
    return f;
  };
  EXPECT_EQ(flags(26), c.alpha) << c.what;
  if (c.uhf) {
    ASSERT_EQ(t.size(), 33u + 12u + 6u) << c.what;
    EXPECT_EQ(t[32], " Keywords: 1SCF UHF GRAPH");
    // The beta vectors follow the keywords, then their levels.
    EXPECT_EQ(t[33].substr(0, 15), formatText("(d15.8)", {eigvec(EIGVEC.CBETAV, 1, 1)}));
    // The beta levels start at 33 + 12 = 45, after six vectors of two lines each.
    EXPECT_EQ(flags(45), c.beta) << c.what;
    EXPECT_EQ(t[45].substr(0, 9), " -22.0000");
  } else {
    EXPECT_EQ(t.size(), 33u) << c.what;
  }
}

// In the restricted cases only the NCLOSED levels are flagged, with 2; the open levels are
// expected as 0. The unrestricted case flags single occupation, five alpha and three beta levels.
INSTANTIATE_TEST_SUITE_P(
    Kinds, OccupancyFlags,
    ::testing::Values(FlagCase{"closed shell", false, 4, 4, 0, 0, 2.0, {2, 2, 2, 2, 0, 0}, {}},
                      FlagCase{"open shell of one electron", false, 3, 4, 0, 0, 1.0, {2, 2, 2, 0, 0, 0}, {}},
                      FlagCase{"two open levels", false, 3, 5, 0, 0, 1.0, {2, 2, 2, 0, 0, 0}, {}},
                      FlagCase{"unrestricted doublet", true, 0, 0, 5, 3, 1.0, {1, 1, 1, 1, 1, 0}, {1, 1, 1, 0, 0, 0}}),
    testing::NamedByWhat());

TEST_F(GraphFilesTest, ALaterJobAppendsItsTextButReplacesTheBinaryFile) {
  call();
  const auto first = lines("FOR023");
  // Raising the calculation number marks the next call as a later job, which adds to the text file
  // instead of starting it again.
  CALCNO += 1;
  molecule(1.0);
  keywords("1SCF GRAPH");
  call();
  const auto both = lines("FOR023");
  ASSERT_EQ(both.size(), 2 * first.size());
  EXPECT_TRUE(std::equal(first.begin(), first.end(), both.begin()));
  EXPECT_EQ(both[first.size() + 2], "   1    1.0000000   0.0000000   0.0000000  -0.1000");
  const auto r = records();
  ASSERT_EQ(r.size(), 5u);
  RecordReader back;
  OPEN(31, "FOR013", FileStatus::Old, FileForm::Unformatted);
  ASSERT_EQ(back.readFrom(31, "FOR013"), ReadResult::Ok);
  // Skips the three counts and then the oxygen's x, so the next value is the first hydrogen's x.
  back.getInt(), back.getInt(), back.getInt();
  back.getReal();
  EXPECT_EQ(back.getReal(), 1.0);  // x of the second atom, the second job's bond
  CLOSE(31);
}

TEST_F(GraphFilesTest, WithTheAnalysisTheFilesHoldTheVectorsAsTheScfLeftThem) {
  keywords("1SCF MULLIK GRAPH");
  call();
  const auto r = records();
  ASSERT_EQ(r.size(), 5u);
  RecordReader back;
  OPEN(31, "FOR013", FileStatus::Old, FileForm::Unformatted);
  // The vectors are the fourth record. They must equal C itself, not the S^-1/2 C the populations
  // are formed from.
  for (int k = 0; k < 4; ++k) ASSERT_EQ(back.readFrom(31, "FOR013"), ReadResult::Ok);
  for (int j = 1; j <= n_; ++j)
    for (int i = 1; i <= n_; ++i) EXPECT_EQ(back.getReal(), eigvec(EIGVEC.CALPHA, i, j));
  CLOSE(31);
  const auto got = testing::printedTriangle(lines("FOR006"), "", n_);
  EXPECT_NEAR(got(1, 1), expectedPopulations()(1, 1), 1.5e-6);
}

}  // namespace
}  // namespace quelt
