// ENPARP - the energy partitioning listed compactly: the one-centre terms seven atoms to a row
// group, the pair terms grouped by their lower atom, the sums over bonded and non-bonded pairs,
// and the summary.
// Reads  MOLSPEC, ELEMTAB, KEYLINE and what the partitioning reads    Writes  PB (a copy of PA for RHF)
#include <algorithm>
#include <cstddef>

#include "electronic/electronic.h"
#include "shared/array.h"
#include "shared/format.h"
#include "shared/storage.h"

namespace quelt {
namespace {

// Pairs nearer than this (angstrom), hydrogen molecules aside, count as bonded.
constexpr double kBondedDistance = 1.9;

// Pairs come out with the lower atom i outermost, and a dashed rule opens each group. The last
// atom has no higher partner, so i stops at n - 1; with one atom no rows are printed and both
// closing sums are zero.
void printPairTable(const EnergyPartition& e) {
  WRITEF(6, "(/,/,' TWO-CENTRE ENERGIES (EV) *****')");
  WRITEF(6, "('   RESONANCE (E-RES), EXCHANGE (E-EXC),',/,'   ELECTRON-ELECTRON (E-E), ELECTRON-NUCLEUS(=CORE) "
            "(E-N),',/,'   AND NUCLEUS(=CORE)-NUCLEUS(=CORE) (N-N) ENERGIES.',/,'   RES+EXC = E-RES + E-EXC;  "
            "ELEC-SUM = E-E + E-N + N-N.')");
  WRITEF(6, "(/,1X,'E(A,B)','    E-RES','    E-EXC','    E-E  ','    E-N  ','    N-N  ','   RES+EXC','  ELEC-SUM',"
            "'   TOTAL ')");
  double bonded = 0.0, nonBonded = 0.0;
  for (int i = 1; i < e.n; ++i) {
    WRITEF(6, "(1X,'----',15('-----'))");
    for (int j = i + 1; j <= e.n; ++j) {
      // The higher atom goes first, matching the order in which partitionEnergyTerms stored the
      // pair; the index is shared by the five term arrays and DIST.
      const long k = packedIndex(j, i) - 1;
      const std::size_t u = static_cast<std::size_t>(k);
      WRITEF(6, "(' ',I2,',',I2,1X,5F9.3,1X,3F9.3)", i, j, e.RES[u], e.EXC[u], e.EE[u], e.EN[u], e.NN[u],
             e.RES[u] + e.EXC[u], e.coulomb(k), e.pairTotal(k));
      // Two hydrogens give 1 + 1 = 2, and such a pair joins the non-bonded sum however short its
      // distance. For other pairs a distance of exactly 1.9 still counts as bonded, so each pair
      // enters just one sum.
      const bool hh = MOLSPEC.ATNUM(i) + MOLSPEC.ATNUM(j) == 2;
      (e.DIST[u] <= kBondedDistance && !hh ? bonded : nonBonded) += e.pairTotal(k);
    }
  }
  // The 1.9 in these two titles is literal text, so it has to be changed together with
  // kBondedDistance.
  WRITEF(6, "(/,/,'  TOTAL SUM NEIGHBORING PAIR INTERACTIONS (R<=1.9 A)',3X,F15.4,' EV',/,'     I.E.  BONDED PAIRS')",
         bonded);
  WRITEF(6, "(/,'  TOTAL SUM NONNEIGHBOR INTERACTIONS (R>1.9 A)      ',3X,F15.4,' EV',/,'     I.E.  NONBONDED PAIRS "
            "(INCLUDING H-H IF ','ANY)')",
         nonBonded);
}

}  // namespace

void printOneCentreHeadings() {
  WRITEF(6, "(//,' ONE-CENTRE ENERGIES (EV) *****')");
  WRITEF(6, "(' ','  EA U = ONE-CENTER ONE-ELECTRON ENERGY',/,' ','         (K.E. OF ELECTRON + CORE-ELECTRON "
            "ATTRACTION).')");
  WRITEF(6, "(' ','  EA E = ONE-CENTER TWO-ELECTRON ENERGY',/,' ','         (COULOMB + EXCHANGE INTERACTION).')");
}

// Atoms are cut into groups of perLine, the last one possibly shorter: 16 atoms at 7 per line give
// 1-7, 8-14 and 15-16. perLine must be positive or the loop would not advance.
void printOneCentreTable(const EnergyPartition& e, const OneCentreLayout& layout) {
  for (int a0 = 1; a0 <= e.n; a0 += layout.perLine) {
    const int a1 = std::min(e.n, a0 + layout.perLine - 1);
    FItems atoms, u, ee, tot;
    for (int a = a0; a <= a1; ++a) {
      const std::size_t i = static_cast<std::size_t>(a - 1);
      // Number and symbol alternate because the heading format consumes them as I6,A2 couples.
      atoms.emplace_back(a);
      atoms.emplace_back(ELEMTAB.ELSYM(MOLSPEC.ATNUM(a)));
      u.emplace_back(e.EAU[i]);
      ee.emplace_back(e.EAE[i]);
      tot.emplace_back(e.EAU[i] + e.EAE[i]);
    }
    WRITEF(6, layout.atoms, atoms);
    WRITEF(6, layout.u, u);
    WRITEF(6, layout.e, ee);
    WRITEF(6, layout.total, tot);
  }
}

void printOneCentrePart(const EnergyPartition& e, bool mindo, const OneCentreLayout& layout) {
  printPartitionTitle(mindo);
  printOneCentreHeadings();
  printOneCentreTable(e, layout);
}

// Prints the sums that sumUp left in e; only E-RES + E-EXC is added here. The lines in parentheses
// are subtotals or parts: E-ELE already contains E-E, E-N and N-N, so ETWO is E-RES + E-EXC +
// E-ELE.
void printPartitionSummary(const EnergyPartition& e) {
  const char* dashes = "(' ','---------------------------------------')";
  WRITEF(6, "(/,/,'0','***  SUMMARY OF ENERGY PARTITION  ***')");
  WRITEF(6, dashes);
  WRITEF(6, "(' ','ONE-CENTER SUM   ',4X,F15.4,' EV')", e.EONE);
  WRITEF(6, "('0','     U(ONE-ELECTRON) ',F15.4,' EV')", e.EONEU);
  WRITEF(6, "('0','     E(TWO-ELECTRON) ',F15.4,' EV')", e.EONEE);
  WRITEF(6, dashes);
  WRITEF(6, "(' ','TWO-CENTER SUM   ',4X,F15.4,' EV')", e.ETWO);
  WRITEF(6, "('0','     E-RES',11X,F15.4,' EV')", e.SRES);
  WRITEF(6, "('0','     E-EXC',11X,F15.4,' EV')", e.SEXC);
  WRITEF(6, "('0','    (E-RES + E-EXC   ',F15.4,' EV)')", e.SRES + e.SEXC);
  WRITEF(6, "('0','     E-ELE',11X,F15.4,' EV')", e.ELEC);
  WRITEF(6, "('0','        (E-E',9X,F15.4,' EV)')", e.SEE);
  WRITEF(6, "(' ','        (E-N',9X,F15.4,' EV)')", e.SEN);
  WRITEF(6, "(' ','        (N-N',9X,F15.4,' EV)')", e.SNN);
  WRITEF(6, dashes);
  WRITEF(6, "(' ','ETOT (EONE + ETWO)   ',F15.4,' EV',/,/)", e.ETOT);
}

void ENPARP(int UHF, const double* H, const double* PA, double* PB, const double* P, const double* Q,
            const double* CARTXYZ) {
  EnergyPartition e;
  bool mindo;
  // With UHF equal to 0 this overwrites the caller's PB with PA. On false the reason is already
  // printed and mindo is still unset, so nothing may use it.
  if (!startPartition(UHF, "MINDO3", H, PA, PB, P, Q, CARTXYZ, e, mindo)) return;
  // The 7 must agree with the repeat count in all four formats. Each heading column is 6 + 2 + 2 =
  // 10 wide, which lines up with F10.3.
  printOneCentrePart(e, mindo, {7, "(/,'  ATOM  ',7(I6,A2,2X))", "(/,'  EA U  ',7F10.3)", "('  EA E  ',7F10.3)",
                         "(/,'  TOTAL ',7F10.3)"});
  printPairTable(e);
  printPartitionSummary(e);
}

}  // namespace quelt
