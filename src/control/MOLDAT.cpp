// MOLDAT - sets up what stays fixed about the molecule while its geometry changes: the working
// parameter tables of the chosen Hamiltonian, the orbitals of the real atoms, the electrons and
// their occupation scheme, the starting density, the amide linkages of the molecular-mechanics
// correction; it refuses molecules the build or the method cannot take and atoms that are too
// close together. Mode 0 is the full set-up of a new job; mode 1 repeats it silently after
// external parameters were stored (no reload, no references, no informational lines).
// Reads  KEYLINE, ZMCONN, GEOARR, ELEMTAB, MNDOSET, AM1SET, PM3SET, AM1GAUS, PM3GAUS, MIN3SET
// Writes MOLSPEC, ONECEN, ZETAS, RESINT, CORECORE, MPOLPAR, CURTWO, ATPARM, ORBDIAG, METHPEP,
//        REFTEXT (the older sulfur and silicon texts), SCRAREA (the interatomic distances, packed)
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "control/control.h"
#include "shared/constants.h"
#include "shared/format.h"
#include "shared/sizes.h"
#include "shared/state.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt {

namespace {

constexpr int kFirstPointCharge = 103;
constexpr int kGaussTerms = 10;
constexpr int kMndoTable = 1, kAm1Table = 3;  // reference tables
// Entries of METHPEP.PEPDIH: two per amide linkage.
constexpr int kPeptideEntries = 20;

// The older sulfur and silicon sets live in elements 91 and 90 of the parameter tables; their
// keywords put them in place of sulfur and silicon.
struct PseudoElement {
  const char* keyword;
  int target;
  int source;
};
constexpr std::array<PseudoElement, 2> kPseudoElements{{{" S1978", 16, 91}, {"SI1978", 14, 90}}};

// State kept for the whole run: the atomic heats of formation and the reference texts that a
// job may overwrite, as they were before the first job.
struct PristineValues {
  std::vector<double> heats;       // ATHEAT of every element
  std::vector<std::string> texts;  // per pseudo-element: MNDO text, then AM1 text of the target
};
PristineValues pristine;
const StateReset pristineReset("MOLDAT", Lifetime::Run, [] { pristine = PristineValues{}; });

// A keyword's integer value: the number truncated towards zero. One that no integer holds is
// refused instead of being converted.
int intValue(double v, const char* literal) {
  if (!(std::fabs(v) < 1.0e9)) {
    WRITEF(6, "(/,3A)", " THE VALUE OF KEYWORD ", trimRight(literal), " IS OUT OF RANGE");
    STOP("keyword value out of range");
  }
  return static_cast<int>(v);
}
// The first number at or after the given column offset from the start of a keyword.
int valueAfter(const std::string& keys, const char* literal, int offset = 0) {
  return intValue(READA(keys, INDEX(keys, literal) + offset), literal);
}

// What the keywords ask of the set-up: the Hamiltonian, the kind of wavefunction and the
// electronic state.
struct Request {
  bool full = true;  // mode 0: a new job's full set-up, with its informational lines
  bool pm3 = false, am1 = false, mindo = false;
  bool uhf = false, ci = false;
  bool trip = false, quar = false, quin = false, sext = false, exci = false, birad = false;
  int charge = 0;  // CHARGE=, in electrons
};

// What the pass over the atoms finds.
struct AtomTotals {
  int dOrbitals = 0;       // d orbitals of the real atoms
  int heavy = 0;           // real atoms with p orbitals
  double eisolSum = 0.0;   // isolated-atom energies, eV
  double electrons = 0.0;  // valence electrons less the charge
};

// The closest pair of atoms that is not made of two point charges.
struct ClosestPair {
  double distance = 100.0;  // angstrom
  int i = 0, j = 0;
};

void restoreAtomHeats(bool full);
Request readRequest(const std::string& keys, bool full);
void loadParameters(const Request& rq, const std::string& keys);
void refuseMissingHamiltonian();
AtomTotals assignOrbitals(int charge);
void refuseSingleAtomForce(const std::string& keys);
void checkCapacity(int heavy);
void refuseCiWithUhf(const Request& rq);
void fillUhfLevels(const Request& rq);
void fillRhfLevels(const Request& rq, const std::string& keys);
void checkSpinComponent(const Request& rq, const std::string& keys);
void refuseAnalyticCiDerivatives(const Request& rq, const std::string& keys);
void setStartingDensity(int charge);
ClosestPair measureDistances();
void setMethodIndex(const Request& rq);
void findPeptideLinkages(const Request& rq, const std::string& keys);
void refuseCloseAtoms(const ClosestPair& closest, const std::string& keys);
void printSetUp(int dOrbitals);

void loadMethod(const MethodSetArea& set, bool mindo);
void applyPseudoElements(const std::string& keys);
void loadMindo3();
void refuseMissingPairParameters(bool mindo);
[[noreturn]] void impossibleOpenShell();
void storeLinkage(int o, int c, int n, int x, int h, int& count);

}  // namespace

void MOLDAT(int mode) {
  const std::string& keys = KEYLINE;
  const bool full = mode == 0;
  restoreAtomHeats(full);
  const Request rq = readRequest(keys, full);
  if (full) loadParameters(rq, keys);
  refuseMissingHamiltonian();

  const AtomTotals totals = assignOrbitals(rq.charge);
  refuseSingleAtomForce(keys);
  if (full) REFER();
  // The pair integrals divide by these parameters: an element the method leaves without them
  // is refused before any integral is formed.
  refuseMissingPairParameters(rq.mindo);
  ATPARM.ATHSUM -= kEvToKcal * totals.eisolSum;
  checkCapacity(totals.heavy);
  refuseCiWithUhf(rq);

  // Electrons and their levels.
  auto& mol = MOLSPEC;
  mol.NELTOT = static_cast<int>(std::min(std::max(0.0, totals.electrons + 0.5), 2.0 * mol.NORBTOT));
  mol.NELALF = mol.NELBET = mol.NCLOSED = mol.NOPENHI = 0;
  if (rq.uhf)
    fillUhfLevels(rq);
  else
    fillRhfLevels(rq, keys);
  checkSpinComponent(rq, keys);
  refuseAnalyticCiDerivatives(rq, keys);

  setStartingDensity(rq.charge);
  const ClosestPair closest = measureDistances();
  setMethodIndex(rq);
  findPeptideLinkages(rq, keys);
  if (full && !hasKey(keys, "NOINTER")) {
    WRITEF(6, "(//10X,'  INTERATOMIC DISTANCES')");
    VECPRT(SCRAREA.RAW, mol.NATREAL);
  }
  refuseCloseAtoms(closest, keys);
  if (hasKey(keys, "MOLDAT")) printSetUp(totals.dOrbitals);
}

namespace {

// Heats of formation: the MINDO/3 load overwrites some, so every job starts from the run's
// first values. A repeat within the job keeps what its own full set-up left: restoring there
// would undo the MINDO/3 heats of the job.
void restoreAtomHeats(bool full) {
  auto& two = CURTWO;
  if (pristine.heats.empty() || pristine.heats[0] == 0.0)
    pristine.heats.assign(two.ATHEAT.raw(), two.ATHEAT.raw() + kElements);
  if (full)
    for (int z = 1; z <= kElements; ++z) two.ATHEAT(z) = pristine.heats[static_cast<std::size_t>(z - 1)];
}

Request readRequest(const std::string& keys, bool full) {
  Request rq;
  rq.full = full;
  rq.pm3 = hasKey(keys, "PM3");
  rq.am1 = hasKey(keys, "AM1");
  rq.mindo = hasKey(keys, "MINDO");
  rq.uhf = hasKey(keys, "UHF");
  rq.charge = hasKey(keys, "CHARGE") ? valueAfter(keys, "CHARGE") : 0;
  rq.ci = hasKey(keys, "C.I.");
  rq.trip = hasKey(keys, "TRIP");
  rq.quar = hasKey(keys, "QUAR");
  rq.quin = hasKey(keys, "QUIN");
  rq.sext = hasKey(keys, "SEXT");
  rq.exci = hasKey(keys, "EXCI");
  rq.birad = hasKey(keys, "BIRAD");
  return rq;
}

// The working tables of the chosen Hamiltonian: the method set, its Gaussian core-core terms,
// the older sulfur and silicon sets on request, and the MINDO/3 values over the MNDO ones.
void loadParameters(const Request& rq, const std::string& keys) {
  loadMethod(rq.pm3 ? PM3SET : rq.am1 ? AM1SET : MNDOSET, rq.mindo);
  if (rq.pm3 || rq.am1) {
    const GaussSetArea& g = rq.pm3 ? PM3GAUS : AM1GAUS;
    auto& cc = CORECORE;
    for (int z = 1; z <= kElements; ++z)
      for (int k = 1; k <= kGaussTerms; ++k) {
        cc.GAUSS1(z, k) = g.GAUSS1(z, k);
        cc.GAUSS2(z, k) = g.GAUSS2(z, k);
        cc.GAUSS3(z, k) = g.GAUSS3(z, k);
      }
  }
  applyPseudoElements(keys);
  if (rq.mindo) loadMindo3();
}

void refuseMissingHamiltonian() {
  if (ONECEN.USS(1) > -1.0) {
    WRITEF(6, "('  THE HAMILTONIAN REQUESTED IS NOT AVAILABLE IN'  ,' THIS PROGRAM')");
    STOP("no parameters for the Hamiltonian");
  }
}

// Orbitals, in input order of the real atoms, with their one-centre energies; the sums of the
// atom heats, isolated-atom energies and core electrons on the way.
AtomTotals assignOrbitals(int charge) {
  const auto& zm = ZMCONN;
  const auto& el = ELEMTAB;
  const auto& one = ONECEN;
  const auto& two = CURTWO;
  auto& mol = MOLSPEC;
  auto& diag = ORBDIAG;
  const int maxOrbitals = SIZES.orbitals;
  AtomTotals t;
  t.electrons = -charge;
  ATPARM.ATHSUM = 0.0;
  mol.NATREAL = 0;
  int ia = 1;
  for (int i = 1; i <= zm.NATALL; ++i) {
    const int z = zm.ATLAB(i);
    if (z == kDummyAtom || z == kTranslationVector) continue;
    const int k = ++mol.NATREAL;
    mol.ATNUM(k) = z;
    mol.ORBFST(k) = ia;
    const int n = el.ELNORB(z);
    const int ib = ia + n - 1;
    ATPARM.ATHSUM += two.ATHEAT(z);
    t.eisolSum += two.ATEISOL(z);
    t.electrons += el.ELCORE(z);
    mol.ORBMID(k) = ib;
    if (n == 9) {
      mol.ORBMID(k) = ia + 3;
      t.dOrbitals += 5;
    }
    mol.ORBLST(k) = ib;
    // An atom whose s or p orbitals do not fit is refused here; d orbitals past the limit are
    // left unwritten and refused with the molecule's orbital count below. An atom without
    // orbitals needs no room.
    if (n > 0 && std::min(ia + 3, ib) > maxOrbitals) {
      WRITEF(6, "(//10X,' MAXIMUM NUMBER OF ATOMIC ORBITALS EXCEEDED')");
      WRITEF(6, "(  10X,' MAXIMUM ALLOWED =',I4)", maxOrbitals);
      STOP("too many atomic orbitals");
    }
    if (n > 0) diag.ORBU(ia) = one.USS(z);
    if (n > 1) {
      for (int j = ia + 1; j <= std::min(ia + 3, ib); ++j) diag.ORBU(j) = one.UPP(z);
      for (int j = ia + 4; j <= std::min(ib, maxOrbitals); ++j) diag.ORBU(j) = one.UDD(z);
      ++t.heavy;
    }
    ia = ib + 1;
  }
  return t;
}

void refuseSingleAtomForce(const std::string& keys) {
  if (MOLSPEC.NATREAL == 1 && hasKey(keys, "FORCE")) {
    WRITEF(6, "(///,A)", "      A SINGLE ATOM HAS NO VIBRATIONAL MODES");
    STOP("single atom with FORCE");
  }
}

// The molecule's orbitals and two-electron integrals against the size set.
void checkCapacity(int heavy) {
  auto& mol = MOLSPEC;
  const int maxOrbitals = SIZES.orbitals;
  mol.NORBTOT = mol.NATREAL > 0 ? mol.ORBLST(mol.NATREAL) : 0;
  if (mol.NORBTOT > maxOrbitals) {
    WRITEF(6, "(//10X,'**** MAX. NUMBER OF ORBITALS:',I4,/                     10X,'NUMBER OF ORBITALS IN SYSTEM:',I4)",
           maxOrbitals, mol.NORBTOT);
    STOP("too many orbitals");
  }
  const long h = heavy, l = mol.NATREAL - heavy;
  const long integrals = 50 * h * (h - 1) + 10 * h * l + l * (l - 1) / 2;
  if (integrals > SIZES.integrals) {
    WRITEF(6,
           "(//10X,'**** MAX. NUMBER OF TWO-ELECTRON INTEGRALS:',I8,/                                                                         10X,'NUMBER OF TWO ELECTRON INTEGRALS IN SYSTEM:',  I8)",
           SIZES.integrals, integrals);
    STOP("too many two-electron integrals");
  }
}

void refuseCiWithUhf(const Request& rq) {
  if (rq.ci && rq.uhf) {
    WRITEF(6, "(//10X,'C.I. NOT ALLOWED WITH UHF ')");
    STOP("C.I. with UHF");
  }
}

// UHF: a high-spin state takes one or two electron pairs from the beta set.
void fillUhfLevels(const Request& rq) {
  auto& mol = MOLSPEC;
  mol.OCCOPEN = 1.0;
  mol.NELBET = mol.NELTOT / 2;
  struct SpinState {
    bool given;
    bool even;  // the state needs an even number of electrons
    int unpairedPairs;
    const char* line;
    const char* refusal;
  };
  const SpinState states[] = {
      {rq.trip, true, 1, "(//' TRIPLET STATE CALCULATION')",
       "(//10X,'TRIPLET SPECIFIED WITH ODD NUMBER',               ' OF ELECTRONS, CORRECT FAULT ')"},
      {rq.quar, false, 1, "(//' QUARTET STATE CALCULATION')",
       "(//10X,'QUARTET SPECIFIED WITH EVEN NUMBER',              ' OF ELECTRONS, CORRECT FAULT ')"},
      {rq.quin, true, 2, "(//' QUINTET STATE CALCULATION')",
       "(//10X,'QUINTET SPECIFIED WITH ODD NUMBER',               ' OF ELECTRONS, CORRECT FAULT ')"},
      {rq.sext, false, 2, "(//' SEXTET STATE CALCULATION')",
       "(//10X,'SEXTET SPECIFIED WITH EVEN NUMBER',               ' OF ELECTRONS, CORRECT FAULT ')"},
  };
  for (const SpinState& s : states) {
    if (!s.given) continue;
    if ((2 * mol.NELBET == mol.NELTOT) != s.even) {
      WRITEF(6, s.refusal);
      STOP("spin state and electron count disagree");
    }
    if (rq.full) WRITEF(6, s.line);
    mol.NELBET -= s.unpairedPairs;
  }
  mol.NELALF = mol.NELTOT - mol.NELBET;
  // A high-spin state of too few electrons, or of more alpha electrons than orbitals, has no
  // occupation: refused before a negative count or a missing level reaches the density.
  if (mol.NELBET < 0 || mol.NELALF > mol.NORBTOT) impossibleOpenShell();
  if (rq.full)
    WRITEF(6, "(//10X,'UHF CALCULATION, NO. OF ALPHA ELECTRONS =',I   3,/27X,'NO. OF BETA  ELECTRONS =',I3)",
           mol.NELALF, mol.NELBET);
}

// RHF: closed levels and n open-shell electrons spread evenly over m open levels, from the
// state keywords or OPEN(n,m).
void fillRhfLevels(const Request& rq, const std::string& keys) {
  auto& mol = MOLSPEC;
  const bool full = rq.full;
  int n = 0, m = 0;  // open-shell electrons and levels
  if (rq.trip || rq.exci || rq.birad) {
    if (mol.NELTOT % 2 == 1) {
      WRITEF(6, "(//10X,'SYSTEM SPECIFIED WITH ODD NUMBER',                ' OF ELECTRONS, CORRECT FAULT ')");
      STOP("odd electrons for a biradical");
    }
    if (full) {
      if (rq.exci || rq.birad) WRITEF(6, "(//' SYSTEM IS A BIRADICAL')");
      if (rq.trip) WRITEF(6, "(//' TRIPLET STATE CALCULATION')");
      if (rq.exci) WRITEF(6, "(//' EXCITED STATE CALCULATION')");
    }
    n = m = 2;
  } else if (mol.NELTOT % 2 == 1) {
    n = m = 1;
  }
  if (rq.quar) {
    n = m = 3;
    if (full) WRITEF(6, "(//' QUARTET STATE CALCULATION')");
  }
  if (rq.quin) {
    n = m = 4;
    if (full) WRITEF(6, "(//' QUINTET STATE CALCULATION')");
  }
  if (rq.sext) {
    n = m = 5;
    if (full) WRITEF(6, "(//' SEXTET STATE CALCULATION')");
  }
  const bool open = hasKey(keys, "OPEN(");
  if (open) {
    n = valueAfter(keys, "OPEN(");
    m = valueAfter(keys, "OPEN(", 7);
  }
  mol.NCLOSED = mol.NELTOT / 2;
  mol.NOPENHI = mol.NELTOT - 2 * mol.NCLOSED;
  // An explicit OPEN(0,m) is held to the same parity rule, so an odd electron never lands in
  // a level of some earlier job's occupancy.
  if (n != 0 || open) {
    if (std::abs(n % 2) != mol.NELTOT % 2) impossibleOpenShell();
  }
  if (n != 0) {
    // More open electrons than the molecule has, no open level to hold them, or more than two
    // to a level: no occupation exists (and n/m would divide by zero).
    if (n < 0 || n > mol.NELTOT || m <= 0 || n > 2 * m) impossibleOpenShell();
    mol.NCLOSED -= n / 2;
    mol.NOPENHI = m;
    if (mol.NCLOSED + m > mol.NORBTOT) {
      WRITEF(6, "(A)", " NUMBER OF DOUBLY FILLED PLUS PARTLY FILLED LEVELS");
      WRITEF(6, "(A)", " GREATER THAN TOTAL NUMBER OF ORBITALS.");
      STOP("too many occupied levels");
    }
    mol.OCCOPEN = static_cast<double>(n) / static_cast<double>(m);
    if (full) WRITEF(6, "(' THERE ARE',I3,' DOUBLY FILLED LEVELS')", mol.NCLOSED);
  }
  if (full) {
    WRITEF(6, "(//10X,'RHF CALCULATION, NO. OF ',     'DOUBLY OCCUPIED LEVELS =',I3)", mol.NCLOSED);
    if (mol.NOPENHI != 0) {
      if (std::fabs(mol.OCCOPEN - 1.0) < 0.0001)
        WRITEF(6, "(/27X,'NO. OF SINGLY OCCUPIED LEVELS =',I3)", mol.NOPENHI);
      else
        WRITEF(6, "(/27X,'NO. OF LEVELS WITH OCCUPANCY',F6.3,'  =',I3)", mol.OCCOPEN, mol.NOPENHI);
    }
  }
  if (hasKey(keys, "C.I.=(")) {
    const int a = valueAfter(keys, "C.I.=(", 5), b = valueAfter(keys, "C.I.=(", 7);
    if (a - b < mol.NOPENHI) {
      WRITEF(6,
             "(//,' NUMBER OF OPEN-SHELLS ALLOWED IN C.I. IS LESS '            /'    THAN THAT SPECIFIED BY OTHER KEYWORDS')");
      STOP("active space too small for the open shells");
    }
  }
  if (rq.ci && mol.NOPENHI == 0) {
    // A closed shell under C.I.: the highest level becomes an open level holding two.
    mol.NOPENHI = 1;
    mol.OCCOPEN = 2.0;
    mol.NCLOSED -= 1;
  }
  mol.NOPENHI += mol.NCLOSED;
}

// Spin component of the C.I. against its active space.
void checkSpinComponent(const Request& rq, const std::string& keys) {
  const auto& mol = MOLSPEC;
  int ms = 0;
  if (hasKey(keys, " MS"))
    ms = intValue(1.0001 * READA(keys, INDEX(keys, " MS")), " MS");
  else if (rq.trip || rq.quar)
    ms = 1;
  else if (rq.quin || rq.sext)
    ms = 2;
  if (ms == 0 || rq.uhf) return;
  const bool window = hasKey(keys, "C.I.=(");
  int nactmo = mol.NOPENHI - mol.NCLOSED;
  if (window)
    nactmo = valueAfter(keys, "C.I.=(", 5);
  else if (hasKey(keys, "C.I.="))
    nactmo = valueAfter(keys, "C.I.=");
  int first;
  if (window) {
    first = mol.NCLOSED - valueAfter(keys, "C.I.=(", 7) + 1;
  } else {
    first = (mol.NOPENHI + mol.NCLOSED + 1) / 2 + (1 - nactmo) / 2;
    first = std::max(std::min(first, mol.NORBTOT - nactmo + 1), 1);
  }
  const int ne = static_cast<int>(std::max(0, mol.NCLOSED - first + 1) * 2 +
                                  std::max(0.0, (mol.NOPENHI - mol.NCLOSED) * mol.OCCOPEN) + 0.5);
  const int na = ms + (ne + 1) / 2, nb = ne - na;
  if (static_cast<long>(na) * nb < 0 || na > nactmo || nb > nactmo) {
    WRITEF(6, "(A)", " SPECIFIED SPIN COMPONENT NOT SPANNED BY ACTIVE SPACE");
    STOP("spin component outside the active space");
  }
}

// Analytical C.I. derivatives need a variational wavefunction or an excited state.
void refuseAnalyticCiDerivatives(const Request& rq, const std::string& keys) {
  const auto& mol = MOLSPEC;
  const bool nonVariational =
      (mol.NOPENHI > mol.NCLOSED && mol.OCCOPEN != 2.0 && mol.OCCOPEN != 0.0) || rq.ci;
  const bool excited = rq.exci || (hasKey(keys, "ROOT") && !hasKey(keys, "ROOT=1"));
  if (!hasKey(keys, "NOANCI") && hasKey(keys, "ANALYT") && nonVariational && !excited) {
    WRITEF(6, "(A)", "");
    WRITEF(6, "(A)", " KEYWORD 'ANALYT' CANNOT BE USED HERE: ",
           " ANALYICAL C.I. DERIVATIVES MUST USE FINITE DIFFERENCES",
           " TO CORRECT, REMOVE KEYWORD 'ANALYT' OR ADD 'NOANCI'");
    STOP("ANALYT with a non-variational wavefunction");
  }
}

// Starting density: the core charge spread over the atom's orbitals, less the molecule's
// charge spread over all orbitals; d orbitals start empty.
void setStartingDensity(int charge) {
  const auto& mol = MOLSPEC;
  auto& diag = ORBDIAG;
  const double q = charge / (mol.NORBTOT + 1.0E-10);
  for (int i = 1; i <= mol.NATREAL; ++i) {
    const int k = mol.ORBLST(i) - mol.ORBFST(i) + 1;
    const double core = ELEMTAB.ELCORE(mol.ATNUM(i));
    for (int j = mol.ORBFST(i); j <= mol.ORBMID(i); ++j) diag.ORBP0(j) = core / (k + 1.0E-10) - q;
    for (int j = mol.ORBMID(i) + 1; j <= mol.ORBLST(i); ++j) diag.ORBP0(j) = 0.0;
  }
}

// Interatomic distances into SCRAREA, packed lower triangle, and the closest pair that is not
// made of two point charges.
ClosestPair measureDistances() {
  const auto& mol = MOLSPEC;
  const int nat = mol.NATREAL;
  Array2<double> xyz("MOLDAT.coordinates", 3, std::max(ZMCONN.NATALL, 1));
  GMETRY(GEOARR.GEO, xyz);
  auto& dist = SCRAREA;
  ClosestPair closest;
  for (int i = 1; i <= nat; ++i)
    for (int j = 1; j <= i; ++j) {
      const double dx = xyz(1, i) - xyz(1, j), dy = xyz(2, i) - xyz(2, j), dz = xyz(3, i) - xyz(3, j);
      const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
      dist.at(packedIndex(i, j)) = d;
      if (i != j && (mol.ATNUM(i) < kFirstPointCharge || mol.ATNUM(j) < kFirstPointCharge) &&
          d < closest.distance)
        closest = {d, i, j};
    }
  return closest;
}

void setMethodIndex(const Request& rq) {
  auto& pep = METHPEP;
  pep.METHIDX = 1;
  if (rq.am1) pep.METHIDX = 2;
  if (rq.pm3) pep.METHIDX = 3;
  if (rq.mindo) pep.METHIDX = 4;
}

// Amide linkages O=C-N(-H)-X, two dihedral entries each, from the distances in SCRAREA; the
// molecular-mechanics correction of their barrier must be asked for or declined.
void findPeptideLinkages(const Request& rq, const std::string& keys) {
  const auto& mol = MOLSPEC;
  auto& pep = METHPEP;
  const int nat = mol.NATREAL;
  auto& dist = SCRAREA;  // read only; its element access is not const
  auto r = [&](int i, int j) -> double { return dist.at(i >= j ? packedIndex(i, j) : packedIndex(j, i)); };
  // The bond thresholds are single-precision values.
  const double oc = f32(1.3), cn = f32(1.6), nx = f32(1.7), nh = f32(1.3);
  int linkEntries = 0;
  for (int o = 1; o <= nat; ++o) {
    if (mol.ATNUM(o) != 8) continue;
    for (int c = 1; c <= nat; ++c) {
      if (mol.ATNUM(c) != 6 || r(o, c) > oc) continue;
      for (int n = 1; n <= nat; ++n) {
        if (mol.ATNUM(n) != 7 || r(c, n) > cn) continue;
        for (int hy = 1; hy <= nat; ++hy) {
          if (mol.ATNUM(hy) != 1 || r(n, hy) > nh) continue;
          for (int x = 1; x <= nat; ++x) {
            if (x == n || x == hy || x == c || r(n, x) > nx) continue;
            storeLinkage(o, c, n, x, hy, linkEntries);
            break;
          }
        }
      }
    }
  }
  pep.NPEPLK = std::min(linkEntries, kPeptideEntries);
  if (linkEntries == 0) return;
  if (hasKey(keys, "MMOK")) {
    if (linkEntries > kPeptideEntries) {
      // The dihedral table holds ten linkages; correcting only some of them would give an
      // energy that is neither corrected nor uncorrected.
      WRITEF(6, "(A,I4,A)", " THERE ARE", linkEntries / 2, " PEPTIDE LINKAGES IN THIS SYSTEM");
      WRITEF(6, "(A,I3,A)", " THE MOLECULAR MECHANICS CORRECTION TAKES AT MOST", kPeptideEntries / 2,
             "; SPECIFY \"NOMM\"");
      STOP("too many peptide linkages for MMOK");
    }
    if (rq.full) WRITEF(6, "(A)", " MOLECULAR MECHANICS CORRECTION APPLIED TO PEPTIDELINKAGE");
  } else if (hasKey(keys, "NOMM")) {
    if (rq.full) {
      WRITEF(6, "(A,I2,2A)", " THERE ARE ", linkEntries / 2, " PEPTIDE LINKAGES", " IDENTIFIED IN THIS SYSTEM");
      WRITEF(6, "(A)", " IF YOU WANT MM CORRECTION TO THE CONH BARRIER, ADD THE KEY-WORD \"MMOK\"");
    }
    pep.NPEPLK = 0;
  } else {
    WRITEF(6, "(A)", " THIS SYSTEM CONTAINS -HNCO- GROUPS.");
    WRITEF(6, "(A)", " YOU MUST SPECIFY \"NOMM\" OR \"MMOK\" REGARDING MOLECULAR MECHANICS CORRECTION");
    STOP("peptide linkage without NOMM or MMOK");
  }
}

void refuseCloseAtoms(const ClosestPair& closest, const std::string& keys) {
  if (closest.distance < 0.8 && !hasKey(keys, "GEO-OK")) {
    WRITEF(6,
           "(/,/,'   ATOMS',I3,' AND',I3,' ARE SEPARATED BY',F8.4,' ANGSTROMS.',/,'   TO CONTINUE CALCULATION SPECIFY \"GEO-OK\"')",
           closest.i, closest.j, closest.distance);
    STOP("atoms too close");
  }
}

// The MOLDAT print: the counts, the one-electron diagonal and the starting density.
void printSetUp(int dOrbitals) {
  const auto& mol = MOLSPEC;
  const auto& diag = ORBDIAG;
  WRITEF(6,
         "('   NUMBER OF REAL ATOMS:',I4,/,'   NUMBER OF ORBITALS:  ',I4,/,'   NUMBER OF D ORBITALS:',I4,/,'   TOTAL NO. OF ATOMS:  ',I4)",
         mol.NATREAL, mol.NORBTOT, dOrbitals, ZMCONN.NATALL);
  FItems u, p;
  for (int j = 1; j <= mol.NORBTOT; ++j) {
    u.emplace_back(diag.ORBU(j));
    p.emplace_back(diag.ORBP0(j));
  }
  WRITEF(6, "('   ONE-ELECTRON DIAGONAL TERMS',/,10(/,10F8.3))", u);
  WRITEF(6, "('   INITIAL P FOR ALL ATOMIC ORBITALS',/,10(/,10F8.3))", p);
}

// Tables 1-21 of the method set into the working tables; the additive polarisabilities too,
// except under MINDO/3, which has none: there they are zeroed rather than left from an earlier
// job.
void loadMethod(const MethodSetArea& set, bool mindo) {
  auto& one = ONECEN;
  auto& zet = ZETAS;
  auto& res = RESINT;
  auto& two = CURTWO;
  auto& mp = MPOLPAR;
  for (int z = 1; z <= kElements; ++z) {
    auto v = [&](int column) { return set.PAR(z, column); };
    one.USS(z) = v(kUSS);
    one.UPP(z) = v(kUPP);
    one.UDD(z) = v(kUDD);
    zet.ZS(z) = v(kZS);
    zet.ZP(z) = v(kZP);
    zet.ZD(z) = v(kZD);
    res.BETAS(z) = v(kBETAS);
    res.BETAP(z) = v(kBETAP);
    res.BETAD(z) = v(kBETAD);
    CORECORE.ALP(z) = v(kALP);
    two.ATEISOL(z) = v(kEISOL);
    mp.MPDD(z) = v(kDD);
    mp.MPQQ(z) = v(kQQ);
    mp.MPAM(z) = v(kAM);
    mp.MPAD(z) = v(kAD);
    mp.MPAQ(z) = v(kAQ);
    two.GSS(z) = v(kGSS);
    two.GSP(z) = v(kGSP);
    two.GPP(z) = v(kGPP);
    two.GP2(z) = v(kGP2);
    two.HSP(z) = v(kHSP);
    ATPARM.ATPOL(z) = mindo ? 0.0 : v(kPOL);
  }
}

// Each pseudo-element keyword puts the freshly loaded values of its source element in place of
// its target, and the source's MNDO reference in place of the target's MNDO and AM1 ones. The
// texts are put back at the start of every job, so one job's choice never reaches the next.
void applyPseudoElements(const std::string& keys) {
  auto& ref = REFTEXT;
  if (pristine.texts.empty())
    for (const PseudoElement& p : kPseudoElements) {
      pristine.texts.push_back(ref.TEXT(kMndoTable, p.target));
      pristine.texts.push_back(ref.TEXT(kAm1Table, p.target));
    }
  for (std::size_t k = 0; k < kPseudoElements.size(); ++k) {
    ref.TEXT(kMndoTable, kPseudoElements[k].target) = pristine.texts[2 * k];
    ref.TEXT(kAm1Table, kPseudoElements[k].target) = pristine.texts[2 * k + 1];
  }
  for (const PseudoElement& p : kPseudoElements) {
    if (!hasKey(keys, p.keyword)) continue;
    const int t = p.target, s = p.source;
    ref.TEXT(kAm1Table, t) = ref.TEXT(kMndoTable, s);
    ref.TEXT(kMndoTable, t) = ref.TEXT(kMndoTable, s);
    for (Array1<double>* a : {&ZETAS.ZS, &ZETAS.ZP, &ZETAS.ZD, &ONECEN.USS, &ONECEN.UPP, &ONECEN.UDD,
                              &RESINT.BETAS, &RESINT.BETAP, &RESINT.BETAD, &CORECORE.ALP, &CURTWO.ATEISOL,
                              &MPOLPAR.MPDD, &MPOLPAR.MPQQ, &MPOLPAR.MPAM, &MPOLPAR.MPAD, &MPOLPAR.MPAQ})
      (*a)(t) = (*a)(s);
    for (Array1<double>* a : {&CURTWO.GSS, &CURTWO.GPP, &CURTWO.GSP, &CURTWO.GP2, &CURTWO.HSP})
      if ((*a)(s) != 0.0) (*a)(t) = (*a)(s);
  }
}

// MINDO/3 takes its own one-centre energies, isolated-atom energies, atom heats and exponents
// for the light elements, and the one-centre integrals of the stored MNDO set.
void loadMindo3() {
  const auto& m3 = MIN3SET;
  auto& two = CURTWO;
  for (int z = 1; z <= 17; ++z) {
    if (z == 2 || z == 10) continue;
    ONECEN.USS(z) = m3.M3USS(z);
    ONECEN.UPP(z) = m3.M3UPP(z);
    two.ATEISOL(z) = m3.M3EISOL(z);
    two.ATHEAT(z) = m3.M3HEAT(z);
    ZETAS.ZS(z) = m3.M3ZS(z);
    ZETAS.ZP(z) = m3.M3ZP(z);
    two.GSS(z) = MNDOSET.PAR(z, kGSS);
    two.GSP(z) = MNDOSET.PAR(z, kGSP);
    two.GPP(z) = MNDOSET.PAR(z, kGPP);
    two.GP2(z) = MNDOSET.PAR(z, kGP2);
    two.HSP(z) = MNDOSET.PAR(z, kHSP);
  }
}

// The multipole model screens every pair interaction with the additive terms of both atoms
// (the monopole term for every atom, the dipole and quadrupole terms too for an atom with p
// orbitals), and MINDO/3 divides by each atom's one-centre repulsion and needs the pair's
// resonance factor and core-core exponent. An element or pair the method gives none of cannot
// be computed.
void refuseMissingPairParameters(bool mindo) {
  const auto& mol = MOLSPEC;
  const auto& el = ELEMTAB;
  std::array<bool, kElements + 1> present{};
  for (int i = 1; i <= mol.NATREAL; ++i) present[static_cast<std::size_t>(mol.ATNUM(i))] = true;
  for (int z = 1; z <= kElements; ++z) {
    if (!present[static_cast<std::size_t>(z)]) continue;
    const bool missing = mindo ? MIN3SET.M3GSS(z) == 0.0
                               : MPOLPAR.MPAM(z) == 0.0 ||
                                     (el.ELNORB(z) > 2 && (MPOLPAR.MPAD(z) == 0.0 || MPOLPAR.MPAQ(z) == 0.0));
    if (missing) {
      WRITEF(6, "(/,A,I4,A)", " ELEMENT NO.", z, " HAS NO PAIR-INTEGRAL PARAMETERS IN THE HAMILTONIAN REQUESTED");
      STOP("element without pair-integral parameters");
    }
  }
  if (!mindo) return;
  for (int i = 1; i < kMindo3Elements; ++i) {
    if (!present[static_cast<std::size_t>(i)] || el.ELNORB(i) == 0) continue;
    for (int j = 1; j <= i; ++j) {
      if (!present[static_cast<std::size_t>(j)] || el.ELNORB(j) == 0) continue;
      const int p = static_cast<int>(packedIndex(i, j));
      if (MIN3SET.M3ALPHA(p) == 0.0 || MIN3SET.M3BETA(p) == 0.0) {
        WRITEF(6, "(/,A,I4,A,I4)", " NO MINDO/3 PARAMETERS FOR THE PAIR OF ELEMENTS", i, " AND", j);
        STOP("MINDO/3 pair without parameters");
      }
    }
  }
}

[[noreturn]] void impossibleOpenShell() {
  WRITEF(6, "(' IMPOSSIBLE NUMBER OF OPEN SHELL ELECTR      ONS')");
  STOP("impossible open shell");
}

// Appends the dihedrals O-C-N-X and O-C-N-H while the table has room; every linkage is counted.
void storeLinkage(int o, int c, int n, int x, int h, int& count) {
  auto& pep = METHPEP;
  for (int last : {x, h}) {
    ++count;
    if (count > kPeptideEntries) continue;
    pep.PEPDIH(1, count) = o;
    pep.PEPDIH(2, count) = c;
    pep.PEPDIH(3, count) = n;
    pep.PEPDIH(4, count) = last;
  }
}

}  // namespace

}  // namespace quelt
