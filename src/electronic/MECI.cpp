// MECI - configuration interaction over the microstates of an active space of at most ten
// M.O.s around the frontier orbitals: the active-space integrals, the microstates (generated
// for the wanted spin component, or read from the data file under MICROS), the C.I. matrix and
// its lowest states with their spins; returns the energy of the selected state (by root and,
// when asked, by spin) relative to the reference energy of the active space, eV.
// Reads  MOLSPEC, OPTCTL.PASSFLG, KEYLINE, CALCNO, unit 5 under MICROS
// Writes CIDIMS (NACTMO, NMICRO, NCORE), CIINTS, CIENER, CIMAT, MECIW, CIWRK, ROTMAT (the
// microstates); borrows SCFOLD for the M.O. integral table and EIGVEC.CBETAV as scratch
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "control/control.h"
#include "electronic/electronic.h"
#include "shared/format.h"
#include "shared/state.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"
#include "shared/units.h"

namespace quelt {
namespace {

constexpr double kNoSpin = -0.5;  // stored target when no spin is requested

struct JobSettings {
  int nactmo = 0;      // active M.O.s
  int root = 1;        // the state wanted among those of the wanted spin
  double target = kNoSpin;  // S(S+1) wanted
  int ms = 0;          // spin component of the generated microstates
  bool geoOk = false, esr = false, large = false, meci = false, debug = false;
  bool micros = false;     // microstates read from the data file
  bool microsRead = false;  // and already read in this job
  int nmicroRead = 0;       // their number, after the reduction to the kept ones
  double elec = 0.0;   // electrons in the active space
  int ne = 0;          // the same, as an integer
  int ncore = 0;       // M.O.s below the active space
};
// What the C.I. keeps for a job: its settings, rebuilt by the first call of each job.
struct MeciState {
  int myCalcno = -1;
  JobSettings settings;
};
MeciState meci;
const StateReset meciReset("MECI", Lifetime::Job, [] { meci = MeciState{}; });
JobSettings& settings() { return meci.settings; }

// Work space of the microstate lists, too large for the stack; written before it is read.
struct MeciWork {
  int alpha[kActiveOrbitals * kPermColumns];  // arrangements of the alpha electrons
  int beta[kActiveOrbitals * kPermColumns];   // and of the beta electrons
  double diag[kCiGenerated];                  // diagonal energies of the generated microstates
  double g[kCiMicrostates];                   // spin values of the kept microstates
};
MeciWork work;

const char* const kMultiplicity[] = {"SINGLET ", "DOUBLET ", "TRIPLET ", "QUARTET ", "QUINTET ", "SEXTET  ", "SEPTET  "};

double keyValue(const std::string& keys, const char* literal, int offset = 0) {
  return READA(keys, INDEX(keys, literal) + offset);
}

FItems reals(const double* v, int n) {
  FItems items;
  for (int k = 0; k < n; ++k) items.emplace_back(v[k]);
  return items;
}
FItems ints(const int* v, int n) {
  FItems items;
  for (int k = 0; k < n; ++k) items.emplace_back(v[k]);
  return items;
}

long binomial(int n, int k) {
  if (k < 0 || k > n) return 0;
  long b = 1;
  for (int i = 1; i <= k; ++i) b = b * (n - k + i) / i;
  return b;
}

void setUpJob() {
  const auto& mol = MOLSPEC;
  const std::string& keys = KEYLINE;
  auto& s = settings();
  s = JobSettings();

  int m = 99;  // doubly occupied M.O.s of the active space, 99 when not given
  if (hasKey(keys, "C.I.=(")) {
    s.nactmo = static_cast<int>(keyValue(keys, "C.I.=(", 5));
    m = static_cast<int>(keyValue(keys, "C.I.=(", 7));
  } else if (hasKey(keys, "C.I.=")) {
    s.nactmo = static_cast<int>(keyValue(keys, "C.I.="));
  } else {
    s.nactmo = mol.NOPENHI - mol.NCLOSED;
  }
  // The integral tables, occupations and microstate vectors hold ten active M.O.s.
  if (s.nactmo < 1 || s.nactmo > kActiveOrbitals) {
    WRITEF(6, "(/10X,'C.I. ACTIVE SPACE OF',I4,' M.O.S IS OUTSIDE THE LIMITS 1 TO',I3)", s.nactmo, kActiveOrbitals);
    STOP("active space outside its limits");
  }

  s.root = hasKey(keys, "EXCI") ? 2 : 1;
  if (hasKey(keys, "ROOT")) s.root = static_cast<int>(keyValue(keys, "ROOT"));
  if (s.root < 1) {
    WRITEF(6, "(/10X,'C.I. ROOT',I4,' DOES NOT EXIST: ROOTS ARE NUMBERED FROM 1')", s.root);
    STOP("root below 1");
  }

  if (hasKey(keys, "SING") || hasKey(keys, "EXCI") || hasKey(keys, "BIRAD")) s.target = 0.0;
  if (hasKey(keys, "DOUB")) s.target = 0.75;
  if (hasKey(keys, "TRIP")) s.target = 2.0;
  if (hasKey(keys, "QUAR")) s.target = 3.75;
  if (hasKey(keys, "QUIN")) s.target = 6.0;
  if (hasKey(keys, "SEXT")) s.target = 8.75;

  if (hasKey(keys, " MS")) s.ms = static_cast<int>(keyValue(keys, " MS") * 1.0001);
  else if (hasKey(keys, "TRIP") || hasKey(keys, "QUAR")) s.ms = 1;
  else if (hasKey(keys, "QUIN") || hasKey(keys, "SEXT")) s.ms = 2;

  s.geoOk = hasKey(keys, "GEO-OK");
  s.esr = hasKey(keys, "ESR");
  s.large = hasKey(keys, "LARGE");
  s.meci = hasKey(keys, "MECI");
  s.debug = hasKey(keys, "DEBUG");
  s.micros = hasKey(keys, "MICROS");

  // Reference occupancy per spin of the active M.O.s, from the first active M.O.
  int first;
  if (m == 99) {
    first = (mol.NCLOSED + mol.NOPENHI + 1) / 2 + (1 - s.nactmo) / 2;
    first = std::max(std::min(first, mol.NORBTOT + 1 - s.nactmo), 1);
  } else {
    first = mol.NCLOSED - m + (mol.OCCOPEN > 1.99 ? 2 : 1);
  }
  auto& occ = CIWRK.OCCREF;
  s.elec = 0.0;
  for (int k = 1; k <= s.nactmo; ++k) {
    const int o = first + k - 1;
    occ(k) = o <= mol.NCLOSED ? 1.0 : o <= mol.NOPENHI ? mol.OCCOPEN * 0.5 : 0.0;
    s.elec += 2.0 * occ(k);
  }
  s.ne = static_cast<int>(s.elec + 0.5);
  s.ncore = (mol.NELTOT - s.ne + 1) / 2;
  // An active space that starts below the first M.O., needs more electrons than the system
  // has, or reaches past the last M.O. would read orbitals that do not exist.
  if (first < 1 || s.ne > mol.NELTOT || s.ncore < 0 || s.ncore + s.nactmo > mol.NORBTOT) {
    WRITEF(6, "(/10X,'C.I. ACTIVE SPACE OF',I4,' M.O.S AND',I4,' ELECTRONS DOES NOT FIT THE',I5,' M.O.S AND',I5,' ELECTRONS')",
           s.nactmo, s.ne, mol.NORBTOT, mol.NELTOT);
    STOP("active space does not fit");
  }
}

[[noreturn]] void microstatesMissing() {
  runtimeError("The data file ended before the microstate lines that MICROS asks for");
}

// A microstate given twice would make the C.I. matrix singular in a way the diagonaliser cannot
// see (two identical rows), and the job would end with a plainly wrong heat: refuse it.
void refuseRepeatedMicrostate(int k, int nactmo) {
  const auto& ms = ROTMAT;
  for (int earlier = 1; earlier < k; ++earlier) {
    bool same = true;
    for (int j = 1; j <= nactmo && same; ++j)
      same = ms.MSALPH(j, earlier) == ms.MSALPH(j, k) && ms.MSBETA(j, earlier) == ms.MSBETA(j, k);
    if (!same) continue;
    WRITEF(6, "(/10X,'MICROSTATE',I4,' IS THE SAME AS MICROSTATE',I4,': EACH MAY BE GIVEN ONCE')", k, earlier);
    STOP("microstate given twice");
  }
}

// Reads the job's microstates from the data file into ROTMAT. The block is the one that
// follows the job's own data: the search for the line that heads it starts where the job
// reader left the data file, so each job of a file with several MICROS jobs reads its own
// block and the next job is read from the line after it.
int readMicrostates(bool prnt) {
  auto& s = settings();
  const auto& keys = KEYLINE;
  const int nmicro = static_cast<int>(keyValue(keys, "MICROS"));
  if (prnt) WRITEF(6, "('    MICROSTATES READ IN')");
  if (nmicro > kCiGenerated) {
    WRITEF(6, "(/10X,'MICROS=',I6,' IS MORE THAN THE',I4,' MICROSTATES THE C.I. CAN HOLD')", nmicro, kCiGenerated);
    STOP("too many microstates read");
  }
  std::string line;
  for (int k = 1; k <= 1000; ++k) {
    if (readLine(5, line) != ReadResult::Ok) microstatesMissing();
    if (hasKey(line, "MICRO")) break;
  }
  int expected = s.ne;
  auto& ms = ROTMAT;
  for (int k = 1; k <= nmicro; ++k) {
    if (readLine(5, line) != ReadResult::Ok) microstatesMissing();
    line = padded(line, 80);
    const int i0 = INDEX(line, "0"), i1 = INDEX(line, "1");
    const int start = (i0 > 0 && i1 > 0) ? std::min(i0, i1) : 1;
    const std::string occ = columns(line, static_cast<std::size_t>(start), static_cast<std::size_t>(start + 2 * s.nactmo - 1));
    int count = 0;
    for (int j = 1; j <= s.nactmo; ++j) {
      ms.MSALPH(j, k) = occ[static_cast<std::size_t>(j - 1)] == '1' ? 1 : 0;
      ms.MSBETA(j, k) = occ[static_cast<std::size_t>(s.nactmo + j - 1)] == '1' ? 1 : 0;
      count += ms.MSALPH(j, k) + ms.MSBETA(j, k);
    }
    if (prnt) {
      FItems items = ints(&ms.MSALPH(1, k), s.nactmo);
      for (int j = 1; j <= s.nactmo; ++j) items.emplace_back(ms.MSBETA(j, k));
      WRITEF(6, "(20I6)", items);
    }
    if (count != expected) {
      WRITEF(6, "(/,'NUMBER OF ELECTRONS IN C.I. REDEFINED TO:',I4,/)", count);
      s.elec = count;
      expected = count;
    }
    refuseRepeatedMicrostate(k, s.nactmo);
  }
  return nmicro;
}

// All microstates of the spin component MS: alpha arrangement outer, beta inner.
int generateMicrostates(bool prnt) {
  const auto& s = settings();
  const int ncialf = s.ms + (s.ne + 1) / 2, ncibet = s.ne - ncialf;
  if (prnt) WRITEF(6, "(10X,'COMPONENT OF SPIN  = ',F4.1)", 0.5 * (2 * ncialf - s.ne));
  if (static_cast<long>(ncialf) * ncibet < 0) {
    WRITEF(6, "(/10X,'IMPOSSIBLE VALUE OF DELTA S')");
    STOP("impossible spin component");
  }
  const long na = binomial(s.nactmo, ncialf), nb = binomial(s.nactmo, ncibet);
  const long nmicro = na * nb;
  if (prnt) WRITEF(6, "(/,/,10X,' NO OF CONFIGURATIONS CONSIDERED = ',I4)", nmicro);
  // The arrangement tables hold 60 of each spin and the microstate tables 400 before the
  // highest are dropped: a larger C.I. stops here, before anything is stored.
  if (std::max(na, nb) > kPermColumns) {
    WRITEF(6, "(/10X,'C.I. NEEDS',I6,' ARRANGEMENTS OF ONE SPIN, MORE THAN THE',I3,' IT CAN HOLD')",
           std::max(na, nb), kPermColumns);
    STOP("too many arrangements of one spin");
  }
  if (nmicro > kCiGenerated) {
    WRITEF(6, "(/10X,'C.I. NEEDS',I8,' MICROSTATES, MORE THAN THE',I4,' IT CAN HOLD')", nmicro, kCiGenerated);
    STOP("too many microstates");
  }
  int* const alpha = work.alpha;
  int* const beta = work.beta;
  int nalpha = 0, nbeta = 0;
  PERM(alpha, ncialf, s.nactmo, kActiveOrbitals, nalpha);
  PERM(beta, ncibet, s.nactmo, kActiveOrbitals, nbeta);
  auto& ms = ROTMAT;
  int k = 0;
  for (int i = 0; i < nalpha; ++i)
    for (int j = 0; j < nbeta; ++j) {
      ++k;
      for (int o = 1; o <= s.nactmo; ++o) {
        ms.MSALPH(o, k) = alpha[i * kActiveOrbitals + o - 1];
        ms.MSBETA(o, k) = beta[j * kActiveOrbitals + o - 1];
      }
    }
  return k;
}

// Drops microstate k, moving the later ones down.
void dropMicrostate(int k, int& nmicro, double* diag) {
  auto& ms = ROTMAT;
  const int n = settings().nactmo;
  for (int l = k; l < nmicro; ++l) {
    for (int o = 1; o <= n; ++o) {
      ms.MSALPH(o, l) = ms.MSALPH(o, l + 1);
      ms.MSBETA(o, l) = ms.MSBETA(o, l + 1);
    }
    diag[l - 1] = diag[l];
  }
  --nmicro;
}

// Spin densities of the lowest states, per active M.O. and per atomic orbital.
void printSpinDensities(const double* C, int nmicro, const double* vectors, const double* energies) {
  const auto& s = settings();
  const auto& mol = MOLSPEC;
  const auto& ms = ROTMAT;
  const int n = mol.NORBTOT;
  if (static_cast<int>(s.elec + 0.5) % 2 == 0) WRITEF(6, "('   ESR SPECIFIED FOR AN EVEN-ELECTRON SYSTEM')");
  for (int state = 1; state <= std::min(nmicro, 4); ++state) {
    const double* c = vectors + static_cast<long>(state - 1) * nmicro;
    WRITEF(6, "(//,'      MICROSTATE CONTRIBUTIONS TO ',           'STATE EIGENFUNCTION',I3)", state);
    WRITEF(6, "(5F13.6)", reals(c, nmicro));
    std::vector<double> rho(static_cast<std::size_t>(s.nactmo), 0.0);
    for (int j = 1; j <= s.nactmo; ++j)
      for (int k = 1; k <= nmicro; ++k) rho[static_cast<std::size_t>(j - 1)] += c[k - 1] * c[k - 1] * (ms.MSALPH(j, k) - ms.MSBETA(j, k));
    WRITEF(6, "(/,'    SPIN DENSITIES FROM EACH M.O., ENERGY:'     ,F7.3)", energies[state - 1]);
    WRITEF(6, "(5F12.6)", reals(rho.data(), s.nactmo));
    WRITELIST(6, {});
    WRITELIST(6, {"     SPIN DENSITIES FROM EACH ATOMIC ORBITAL"});
    WRITELIST(6, {"                              S        PX        PY        PZ        TOTAL"});
    // An atomic orbital's share of an M.O.'s spin density is its squared coefficient, so the
    // atoms' totals add up to the M.O. spin densities.
    for (int a = 1; a <= mol.NATREAL; ++a) {
      std::vector<double> ao;
      double total = 0.0;
      for (int mu = mol.ORBFST(a); mu <= mol.ORBLST(a); ++mu) {
        double v = 0.0;
        for (int j = 1; j <= s.nactmo; ++j) {
          const double cmu = C[static_cast<long>(s.ncore + j - 1) * n + (mu - 1)];
          v += rho[static_cast<std::size_t>(j - 1)] * cmu * cmu;
        }
        ao.push_back(v);
        total += v;
      }
      if (ao.size() == 4)
        WRITEF(6, "('  ATOM',I4,'    SPIN DENSITY  ',5F10.7)", a, ao[0], ao[1], ao[2], ao[3], total);
      else
        WRITEF(6, "('  ATOM',I4,'    SPIN DENSITY  ',F10.7,30X,F10.7)", a, ao.empty() ? 0.0 : ao[0], total);
    }
  }
}

// What the phases of one C.I. call share.
struct CiCall {
  bool prnt = false;  // the C.I. printout (MECI with DEBUG, or the report's pass)
  bool full = false;  // the long printout (with LARGE)
  int n = 0;          // orbitals
  int nact = 0;       // active M.O.s
  int ncore = 0;      // M.O.s below the active space
  double ecimo[kActiveOrbitals] = {};  // active M.O. energies, later without the active interactions
  int nmicro = 0;     // microstates kept
};

void takeActiveEnergies(CiCall& c, const double* EIGS);
void refuseDegenerateEdge(const CiCall& c, const double* EIGS);
void printActiveVectors(const CiCall& c, const double* C);
void formActiveIntegrals(CiCall& c, double* C);
void chooseMicrostates(CiCall& c);
void setSpinValues(const CiCall& c);
void printConfigurations(const CiCall& c);
void buildCiMatrix(const CiCall& c);
int solveForState(const CiCall& c);

}  // namespace

double MECI(const double* EIGS, double* C) {
  if (newJob(meci.myCalcno)) setUpJob();
  const auto& s = settings();
  CiCall c;
  c.n = MOLSPEC.NORBTOT;
  c.nact = s.nactmo;
  c.ncore = s.ncore;
  c.prnt = (s.debug && s.meci) || (s.meci && OPTCTL.PASSFLG == 3);
  c.full = c.prnt && s.large;

  takeActiveEnergies(c, EIGS);
  refuseDegenerateEdge(c, EIGS);
  if (c.full) printActiveVectors(c, C);
  formActiveIntegrals(c, C);
  chooseMicrostates(c);
  setSpinValues(c);
  if (c.nmicro < s.root) {
    WRITEF(6, "(//10X,'C.I. IS OF SIZE LESS THAN ROOT SPECIFIED')");
    WRITEF(6, "(10X,'MODIFY SIZE OF C.I. OR ROOT NUMBER')");
    STOP("C.I. smaller than the root");
  }
  if (c.prnt) printConfigurations(c);
  buildCiMatrix(c);
  const int selected = solveForState(c);

  auto& ci = CIMAT;
  for (int k = 1; k <= c.nmicro; ++k) ci.CIVEC(k) = ci.CIVECS.raw()[static_cast<long>(selected - 1) * c.nmicro + k - 1];
  if (s.esr && OPTCTL.PASSFLG == 3) printSpinDensities(C, c.nmicro, ci.CIVECS.raw(), ci.CIEIG.raw());
  return ci.CIEIG(selected);
}

namespace {

void takeActiveEnergies(CiCall& c, const double* EIGS) {
  for (int k = 1; k <= c.nact; ++k) c.ecimo[k - 1] = EIGS[c.ncore + k - 1];
  if (c.full) {
    WRITEF(6, "('  INITIAL EIGENVALUES')");
    WRITEF(6, "(5F12.6)", reals(c.ecimo, c.nact));
    WRITEF(6, "(//10X,'NUMBER OF ELECTRONS IN C.I. =',F5.1)", settings().elec);
  }
}

// A level just outside the active space and nearly degenerate with one inside it would be
// treated differently from its partner, so the energy would depend on round-off.
void refuseDegenerateEdge(const CiCall& c, const double* EIGS) {
  const int ncore = c.ncore, nact = c.nact;
  if (settings().geoOk || ncore == 0) return;
  const bool below = std::fabs(EIGS[ncore] - EIGS[ncore - 1]) < 0.1;
  const bool above = ncore + nact < c.n && std::fabs(EIGS[ncore + nact] - EIGS[ncore + nact - 1]) < 0.1;
  if (below || above) {
    WRITEF(6, "(///10X,A)", "DEGENERATE ENERGY LEVELS DETECTED IN MECI");
    WRITEF(6, "(10X,A)", "SOME OF THESE LEVELS WOULD BE TREATED BY MECI,");
    WRITEF(6, "(10X,A)", "WHILE OTHERS WOULD NOT.  THIS WOULD RESULT IN");
    WRITEF(6, "(10X,A)", "NON-REPRODUCIBLE ELECTRONIC ENERGIES.");
    WRITEF(6, "(10X,A)", "  JOB STOPPED.  TO CONTINUE, SPECIFY \"GEO-OK\"");
    STOP("degenerate levels at the edge of the active space");
  }
}

void printActiveVectors(const CiCall& c, const double* C) {
  WRITEF(6, "(//10X,'EIGENVECTORS',/)");
  for (int i = 1; i <= c.n; ++i) {
    FItems row;
    for (int k = 1; k <= c.nact; ++k) row.emplace_back(C[static_cast<long>(c.ncore + k - 1) * c.n + (i - 1)]);
    WRITEF(6, "(6F12.6)", row);
  }
}

// The two-electron integrals over the active M.O.s, the Coulomb and exchange tables, and the
// M.O. energies without the interactions of the reference occupancy.
void formActiveIntegrals(CiCall& c, double* C) {
  const int nact = c.nact;
  const auto& occ = CIWRK.OCCREF;
  const auto& xy = CIINTS;
  IJKL(C + static_cast<long>(c.ncore) * c.n, C, c.ncore, nact, SCFOLD.RAW.raw(), SCFOLD.RAW.size());
  auto& xj = CIENER.XJ;
  auto& xk = CIENER.XK;
  for (int i = 1; i <= nact; ++i)
    for (int j = 1; j <= nact; ++j) {
      xj(i, j) = xy(j, j, i, i);
      xk(i, j) = xj(i, j) - xy(i, j, i, j);
    }
  for (int i = 1; i <= nact; ++i)
    for (int j = 1; j <= nact; ++j) c.ecimo[i - 1] -= (xj(i, j) + xk(i, j)) * occ(j);
  if (c.full) {
    WRITEF(6, "(/,5X,'EIGENVALUES AFTER REMOVAL OF INTER-ELECTRONIC INTERACTIONS',/)");
    WRITEF(6, "(6F12.6)", reals(c.ecimo, nact));
    WRITEF(6, "(///10X,'TWO-ELECTRON J-INTEGRALS',/)");
    for (int i = 1; i <= nact; ++i) {
      FItems row;
      for (int j = 1; j <= nact; ++j) row.emplace_back(xj(i, j));
      WRITEF(6, "(10F10.4)", row);
    }
    WRITEF(6, "(///10X,'TWO-ELECTRON K-INTEGRALS',/)");
    for (int i = 1; i <= nact; ++i) {
      FItems row;
      for (int j = 1; j <= nact; ++j) row.emplace_back(xk(i, j));
      WRITEF(6, "(10F10.4)", row);
    }
  }
  for (int i = 1; i <= nact; ++i)
    for (int j = 1; j <= nact; ++j) xk(i, j) *= 0.5;
}

// The microstates, read once per job (MICROS) or generated, with their diagonal energies over
// the reference; only the lowest are kept, the highest diagonal energy going first.
void chooseMicrostates(CiCall& c) {
  auto& s = settings();
  int nmicro;
  if (s.micros) {
    if (!s.microsRead) {
      s.nmicroRead = readMicrostates(c.prnt);
      s.microsRead = true;
    }
    nmicro = s.nmicroRead;
  } else {
    nmicro = generateMicrostates(c.prnt);
  }
  const double gse = referenceEnergy(c.ecimo, c.nact);
  double* const diag = work.diag;
  for (int k = 1; k <= nmicro; ++k)
    diag[k - 1] = DIAGI(&ROTMAT.MSALPH(1, k), &ROTMAT.MSBETA(1, k), c.ecimo, CIINTS, c.nact) - gse;
  while (nmicro > kCiMicrostates) {
    int top = 1;
    for (int k = 2; k <= nmicro; ++k)
      if (diag[k - 1] > diag[top - 1]) top = k;
    dropMicrostate(top, nmicro, diag);
  }
  if (s.micros) s.nmicroRead = nmicro;
  c.nmicro = nmicro;
}

// Each microstate's alpha count and its share of S**2, and the C.I. dimensions.
void setSpinValues(const CiCall& c) {
  auto& w = MECIW;
  double* const g = work.g;
  for (int k = 1; k <= c.nmicro; ++k) {
    int nalpha = 0, ndouble = 0;
    for (int o = 1; o <= c.nact; ++o) {
      nalpha += ROTMAT.MSALPH(o, k);
      ndouble += ROTMAT.MSALPH(o, k) * ROTMAT.MSBETA(o, k);
    }
    w.NALMIC(k) = nalpha;
    const double sz2 = settings().elec - 2.0 * nalpha;
    g[k - 1] = 4.0 * ndouble - sz2 * sz2;
  }
  auto& dims = CIDIMS;
  dims.NACTMO = c.nact;
  dims.NMICRO = c.nmicro;
  dims.NCORE = c.ncore;
}

void printConfigurations(const CiCall& c) {
  FItems numbers;
  for (int k = 1; k <= c.nact; ++k) numbers.emplace_back(c.ncore + k);
  WRITEF(6, "(/,' CONFIGURATIONS CONSIDERED IN C.I.      ',/               ' M.O. NUMBER :      ',10I4)", numbers);
  WRITEF(6, "('          ENERGY')");
  for (int k = 1; k <= c.nmicro; ++k) {
    FItems a{k}, b{work.diag[k - 1]};
    for (int o = 1; o <= c.nact; ++o) {
      a.emplace_back(ROTMAT.MSALPH(o, k));
      b.emplace_back(ROTMAT.MSBETA(o, k));
    }
    WRITEF(6, "(/10X,I4,6X,10I4)", a);
    WRITEF(6, "(6X,F10.4,4X,10I4)", b);
  }
}

void buildCiMatrix(const CiCall& c) {
  auto& ci = CIMAT;
  const int nmicro = c.nmicro;
  for (int k = 1; k <= nmicro; ++k) ci.CIDIAG(k) = work.diag[k - 1];
  MECIH(ci.CIDIAG.raw(), ci.CIMATX.raw(), c.nact, nmicro);
  if (c.full) {
    WRITEF(6, "(//,' C.I. MATRIX')");
    if (nmicro > SIZES.orbitals) WRITEF(6, "('   (OUTPUT HAS BEEN TRUNCATED)')");
    VECPRT(ci.CIMATX.raw(), -std::min(nmicro, SIZES.orbitals));
  } else if (c.prnt) {
    WRITEF(6, "(//,' DIAGONAL OF C.I. MATRIX')");
    WRITEF(6, "(5F13.6)", reals(ci.CIDIAG.raw(), nmicro));
  }
}

// The lowest states (vectors held with leading dimension nmicro), their S**2, and the state the
// job asks for: the root-th state, or the root-th of the wanted spin. A state that is not there
// ends the run with the count of the states of each spin.
int solveForState(const CiCall& c) {
  const auto& s = settings();
  const auto& w = MECIW;
  auto& ci = CIMAT;
  const int nmicro = c.nmicro;
  const int nroot = std::min(s.root + 10, nmicro);
  double* vectors = ci.CIVECS.raw();
  HQRII(ci.CIMATX.raw(), nmicro, nroot, ci.CIEIG.raw(), vectors);
  int selected = s.target < -0.1 ? s.root : 0;
  if (c.full) {
    WRITEF(6, "(//20X,'STATE VECTORS',//)");
    int rows = nmicro;
    MATOUT(vectors, ci.CIEIG.raw(), nroot, rows, nmicro);
  }

  if (c.prnt) WRITEF(6, "(/,/,/,' STATE ENERGIES ',' EXPECTATION VALUE OF S**2  S FROM S**2=S(S+1)',/,/)");
  const double* const g = work.g;
  int tally[7] = {0, 0, 0, 0, 0, 0, 0};
  int matching = 0;
  for (int i = 1; i <= nroot; ++i) {
    const double* v = vectors + static_cast<long>(i - 1) * nmicro;
    double sum = 0.0, pairs = 0.0;
    for (int k = 1; k <= nmicro; ++k) {
      sum += g[k - 1] * v[k - 1] * v[k - 1];
      for (int p = 1; p < w.NPART(k); ++p) pairs += v[k - 1] * v[w.IPART(k, p) - 1];
    }
    const double s2 = s.elec * 0.5 - 0.25 * sum + 2.0 * pairs;
    const double spin = (std::sqrt(std::max(0.0, 4.0 * s2 + 1.0)) - 1.0) * 0.5;
    if (s.target > -0.1 && std::fabs(s.target - s2) < 0.01) {
      ++matching;
      if (matching == s.root) selected = i;
    }
    // Multiplicities above the seventh have no name here and are not counted.
    const int mult = static_cast<int>(2.0 * spin + 1.5);
    if (mult >= 1 && mult <= 7) ++tally[mult - 1];
    if (c.prnt)
      WRITEF(6, "(I5,F12.6,3X,A8,F15.5,F10.5)", i, ci.CIEIG(i), mult >= 1 && mult <= 7 ? kMultiplicity[mult - 1] : "        ",
             s2, spin);
  }

  if (selected == 0) {
    WRITEF(6, "(//10X,'THE STATE REQUIRED IS NOT PRESENT IN THE')");
    WRITEF(6, "(10X,  '    SET OF CONFIGURATIONS AVAILABLE')");
    WRITEF(6, "(/ 4X,'NUMBER OF STATES ACCESSIBLE USING CURRENT KEY-WORDS',/)");
    for (int k = 0; k < 7; ++k)
      if (tally[k] > 0) WRITEF(6, "((24X,A8,I4))", kMultiplicity[k], tally[k]);
    STOP("state not present");
  }
  return selected;
}

}  // namespace

}  // namespace quelt
