// WRITMO - the results report of the last evaluated geometry: the closing sentence of the
// termination code, energies, ionisation potential, electron counts, the geometry and its
// derivatives, eigenvalues, charges and dipole, the populations and the analyses the keywords
// ask for; then the density file (DENOUT) and the summary, written to the archive and, unless
// NOLOG, to the log. A failed SCF gets only the header, the failure lines and the geometry, and
// ends the run.
// Reads  KEYLINE, CALCNO, ITCOUNT, OPTVAR, GEOARR, ZMCONN, PATHCT, SYMDEP, SOLIDS, MOLSPEC,
//        ELEMTAB, ISOMASS, GRADVEC, CORENRG, ELENRG, DENSMAT, FOCKM, HCOREM, EIGVEC, CIENER,
//        DERIVX.CARTDER
// Writes GRADVEC.GNORM, OPTVAR.XPARAM, EIGVEC (EALPHA, EBETAV out-of-range values), DENSMAT.PALPHA
//        (restored after the spin analysis), MULLW, ITCOUNT (TERMCODE, SCFSTAT, NSCF),
//        OPTCTL.PASSFLG, FOR010, FOR012 and the letters of its name, FOR011
#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "control/control.h"
#include "electronic/electronic.h"
#include "shared/constants.h"
#include "shared/format.h"
#include "shared/state.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"
#include "shared/units.h"

namespace quelt {
namespace {

constexpr double kDegreesPerRadian = 57.29577951;

// Closing sentences by termination code 1..16.
const char* const kClosing[] = {
    "",
    " 1SCF WAS SPECIFIED, SO BFGS WAS NOT USED",
    " GRADIENTS WERE INITIALLY ACCEPTABLY SMALL",
    " HERBERTS TEST WAS SATISFIED IN BFGS",
    " THE LINE MINIMIZATION FAILED TWICE IN A ROW.   TAKE CARE!",
    " BFGS FAILED DUE TO COUNTS EXCEEDED. TAKE CARE!",
    " PETERS TEST WAS SATISFIED IN BFGS OPTIMIZATION",
    " THIS MESSAGE SHOULD NEVER APPEAR, CONSULT A PROGRAMMER!!",
    " GRADIENT TEST NOT PASSED, BUT FURTHER WORK NOT JUSTIFIED",
    " A FAILURE HAS OCCURRED, TREAT RESULTS WITH CAUTION!!",
    " GEOMETRY OPTIMIZED USING NLLSQ. GRADIENT NORM MINIMIZED",
    " GEOMETRY OPTIMIZED USING POWSQ. GRADIENT NORM MINIMIZED",
    " CYCLES EXCEEDED, GRADIENT NOT FULLY MINIMIZED IN NLLSQ",
    " 1SCF RUN AFTER RESTART.  GEOMETRY MIGHT NOT BE OPTIMIZED",
    " HEAT OF FORMATION MINIMIZED IN ONE LINE SEARCH",
    " GEOMETRY OPTIMISED USING EIGENVECTOR FOLLOWING (EF).",
    " EF-OPTIMIZED GEOMETRY.  NUMBER OF -VE ROOTS INCORRECT",
};
constexpr int kClosingRows = 16;

const char* const kScfStatus[] = {"", " SCF FIELD WAS ACHIEVED", "  ++++----**** FAILED TO ACHIEVE SCF. ****----++++"};

// A code without a sentence (a driver may leave -1) shows a blank line rather than a row that
// does not exist.
std::string closingSentence(int code) {
  return padded(code >= 1 && code <= kClosingRows ? kClosing[code] : "", 58);
}
std::string statusText(int status) { return padded(status >= 1 && status <= 2 ? kScfStatus[status] : "", 58); }

// The archive's name and the letters appended to it; they live for the whole run.
struct Archive {
  std::string name = padded("**NULL**", 80);
  int lastJob = 0;      // job of the last opening, 0 before the first
  char first = 'a';     // the letter that changes fastest, at column + 1
  char second = 'a';    // the slower letter, at column
  int column = 0;       // first blank of the plain name
};
Archive archive;
const StateReset archiveReset("WRITMO", Lifetime::Run, [] { archive = Archive{}; });

// The reaction-path gradient; the gradient driver takes its value on entry as the previous
// gradient, so it carries over from one path point to the next within a job.
struct PathGradient {
  double value = 0.0;
};
PathGradient reactionGradient;
const StateReset reactionGradientReset("WRITMO.path", Lifetime::Job, [] { reactionGradient = PathGradient{}; });

std::string dateText() {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return formatText("(I2.2,'-',A3,'-',I2.2)", {local.tm_mday, kMonths[local.tm_mon], local.tm_year % 100}, 24);
}

// What the listing part works out and the summary prints again.
struct Results {
  std::string method;   // 7 columns
  std::string date;     // 24 columns
  std::string closing;  // 58 columns
  std::string status;   // 58 columns
  bool uhf = false;
  bool grad = false;
  bool ci = false;
  bool path = false;
  bool warning = false;      // the stationary-point warning was printed
  double x = 0.0;            // reaction coordinate, angstrom or radians
  bool degrees = false;      // the reaction coordinate is an angle
  std::string unit;          // 14 columns, the reaction gradient's unit
  double f = kDegreesPerRadian;
  double ip = 0.0;
  double weight = 0.0;
  double mu = 0.0;
  double sz = 0.0;
  double s2 = 0.0;
  int charge = 0;
  FItems formula;
};

// The count field of an empirical-formula entry: blank for one atom. A count beyond two digits
// fills the field with asterisks, as an overflowing number field does.
std::string countText(int n) {
  if (n == 1) return "  ";
  if (n <= 9) return std::to_string(n) + " ";
  if (n <= 99) return std::to_string(n);
  return "**";
}

// Carbon first, then every other element code in increasing order; each entry is the symbol
// and two characters of count.
FItems empiricalFormula() {
  const auto& mol = MOLSPEC;
  int counts[kElements + 1] = {};
  for (int i = 1; i <= mol.NATREAL; ++i) {
    const int z = mol.ATNUM(i);
    if (z >= 1 && z <= kElements) ++counts[z];
  }
  FItems items;
  auto add = [&](int z) {
    const std::string c = countText(counts[z]);
    items.emplace_back(ELEMTAB.ELSYM(z));
    items.emplace_back(c.substr(0, 1));
    items.emplace_back(c.substr(1, 1));
  };
  if (counts[6] != 0) add(6);
  for (int z = 1; z <= kElements; ++z)
    if (z != 6 && counts[z] != 0) add(z);
  return items;
}

// Net charge of the system: the core charges rounded to a whole number, less the electrons.
// Rounding to nearest (halves away from zero) keeps a negative core-charge total, which point
// charges of -1 and -2 can give, at its true value; truncating 0.5 plus the total would be one
// short there.
int systemCharge() {
  const auto& mol = MOLSPEC;
  double total = 0.0;
  for (int i = 1; i <= mol.NATREAL; ++i) total += ELEMTAB.ELCORE(mol.ATNUM(i));
  return static_cast<int>(std::lround(total)) - mol.NELTOT;
}

double ionisationPotential() {
  const auto& mol = MOLSPEC;
  const auto& e = EIGVEC;
  double ip = 0.0;
  if (mol.NELALF > 0) {
    ip = mol.NELBET == 0 ? -e.EALPHA(mol.NELALF) : -std::max(e.EALPHA(mol.NELALF), e.EBETAV(mol.NELBET));
  } else if (mol.NELTOT == 1) {
    ip = -e.EALPHA(1);
  } else if (mol.NELTOT > 1) {
    ip = mol.NCLOSED == 0 ? -e.EALPHA(mol.NOPENHI) : -std::max(e.EALPHA(mol.NCLOSED), e.EALPHA(mol.NOPENHI));
  }
  // One open level: half the Coulomb integral of the first active orbital of the last C.I.
  if (mol.NOPENHI - mol.NCLOSED == 1) ip += 0.5 * CIENER.XJ(1, 1);
  return ip;
}

void writeDiagonal(const Array1<double>& p, int n) {
  FItems v;
  for (int i = 1; i <= n; ++i) v.emplace_back(p(packedIndex(i, i)));
  WRITEF(6, "(8F10.5)", v);
}

void writeEigenvalues(const Array1<double>& e, int n) {
  FItems v;
  for (int i = 1; i <= n; ++i) v.emplace_back(e(i));
  WRITEF(6, "(8F10.5)", v);
}

// The spin densities, (SZ) and (S**2) of a UHF job; PALPHA holds the spin density while they are
// printed and the alpha density again afterwards.
void spinAnalysis(Results& r) {
  const auto& mol = MOLSPEC;
  auto& den = DENSMAT;
  const int n = mol.NORBTOT;
  const long l = static_cast<long>(n) * (n + 1) / 2;
  r.sz = std::abs(mol.NELALF - mol.NELBET) / 2.0;
  double offDiagonal = 0.0, diagonal = 0.0;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j) {
      const int k = packedIndex(i, j);
      const double d = den.PALPHA(k) - den.PBETA(k);
      den.PALPHA(k) = d;
      (j < i ? offDiagonal : diagonal) += d * d;
    }
  r.s2 = r.sz * r.sz + offDiagonal + 0.5 * diagonal;
  WRITEF(6, "(//20X,'(SZ)    =',F10.6)", r.sz);
  WRITEF(6, "(  20X,'(S**2)  =',F10.6)", r.s2);
  if (hasKey(KEYLINE, " SPIN")) {
    WRITEF(6, "(//10X,'SPIN DENSITY MATRIX')");
    VECPRT(den.PALPHA, n);
  } else {
    WRITEF(6, "(//10X,'ATOMIC ORBITAL SPIN POPULATIONS',/)");
    writeDiagonal(den.PALPHA, n);
  }
  if (hasKey(KEYLINE, " HYPERFINE")) {
    WRITEF(6, "(//10X,'    HYPERFINE COUPLING COEFFICIENTS',/)");
    FItems items;
    for (int a = 1; a <= mol.NATREAL; ++a) {
      double h = 0.0;
      // An atom without orbitals (a point charge) has no s orbital and no coupling.
      if (mol.ORBLST(a) >= mol.ORBFST(a)) {
        const int s = mol.ORBFST(a);
        const double c = mol.NELALF == 0 ? 0.0 : eigvec(EIGVEC.CALPHA, s, mol.NELALF);
        h = c * c * 0.66666666 + den.PALPHA(packedIndex(s, s)) * 0.3333333;
      }
      items.emplace_back(ELEMTAB.ELSYM(mol.ATNUM(a)));
      items.emplace_back(a);
      items.emplace_back(h);
    }
    WRITEF(6, "(5(2X,A2,I2,F9.5,1X))", items);
  }
  for (long k = 1; k <= l; ++k) den.PALPHA(static_cast<int>(k)) = den.PTOT(static_cast<int>(k)) - den.PBETA(static_cast<int>(k));
}

// The first report of a job opens a new archive: the plain name if it is free, else the name
// with the next free pair of letters, which carry on from job to job.
void openArchive() {
  auto& ar = archive;
  if (ar.name == padded("**NULL**", 80)) {
    ar.name = GETNAM("FOR012");
    ar.first = 'a';
    ar.second = 'a';
    ar.column = INDEX(ar.name, " ");
  }
  for (;;) {
    CLOSE(12);
    const std::string file = trimRight(ar.name);
    if (!std::filesystem::exists(file)) {
      try {
        OPEN(12, ar.name, FileStatus::New, FileForm::Formatted);
        break;
      } catch (const RuntimeError&) {
        // a name that cannot be made is passed over like one that exists
      }
    }
    // The search ends after the last pair of letters rather than running on for ever.
    if (ar.second > 'z' || ar.column < 1 || ar.column + 1 > 80)
      runtimeError("No archive file could be created: every name from " + trimRight(GETNAM("FOR012")) +
                   " to its letters zz exists or cannot be made");
    ar.name[static_cast<std::size_t>(ar.column - 1)] = ar.second;
    ar.name[static_cast<std::size_t>(ar.column)] = ar.first;
    if (ar.first == 'z') {
      ar.first = 'a' - 1;
      ++ar.second;
    }
    ++ar.first;
  }
  REWIND(12);
  ar.lastJob = CALCNO;
}

void writeSummary(int u, const Results& r, double TSTART, double HFORM) {
  const auto& mol = MOLSPEC;
  WRITEF(u, "(//20X,' SUMMARY OF ',A7,                         ' CALCULATION',/)", r.method);
  WRITEF(u, "(60X,'VERSION ',F5.2)", kVersion);
  WRITEF(u, "(/,/,1X,17(A2,A1,A1))", r.formula);
  WRITEF(u, "(55X,A24)", r.date);
  WRTTXT(u);
  WRITEF(u, "(//4X,A58)", r.closing);
  WRITEF(u, "(4X,A58)", r.status);
  WRITEF(u, "(//10X,'HEAT OF FORMATION       ='                ,F17.6,' KCAL')", HFORM);
  WRITEF(u, "(  10X,'ELECTRONIC ENERGY       ='                ,F17.6,' EV')", ELENRG.EELEC);
  WRITEF(u, "(  10X,'CORE-CORE REPULSION     ='                ,F17.6,' EV')", CORENRG.ECORE);
  if (r.grad) WRITEF(u, "(  10X,'GRADIENT NORM           ='                ,F17.6)", GRADVEC.GNORM);
  if (!r.path) {
    if (r.warning) WRITEF(u, "(A)", " WARNING -- GEOMETRY IS NOT AT A STATIONARY POINT");
  } else {
    if (r.degrees)
      WRITEF(u, "(    10X,'FOR REACTION COORDINATE =',F17.4          ,' DEGREES')", r.x * r.f);
    else
      WRITEF(u, "(    10X,'FOR REACTION COORDINATE =',F17.4          ,' ANGSTROMS')", r.x);
    WRITEF(u, "(    10X,'REACTION GRADIENT       =',F17.6,A14     )", reactionGradient.value, r.unit);
  }
  WRITEF(u, "(  10X,'DIPOLE                  ='                ,F16.5, ' DEBYE')", r.mu);
  if (r.uhf) {
    WRITEF(u, "(  10X,'(SZ)                    =',F17.6)", r.sz);
    WRITEF(u, "(  10X,'(S**2)                  =',F17.6)", r.s2);
    WRITEF(u, "(  10X,'NO. OF ALPHA ELECTRONS  =',I10)", mol.NELALF);
    WRITEF(u, "(  10X,'NO. OF BETA  ELECTRONS  =',I10)", mol.NELBET);
  } else {
    WRITEF(u, "(  10X,'NO. OF FILLED LEVELS    =',I10)", mol.NCLOSED);
    if (mol.NOPENHI - mol.NCLOSED != 0) WRITEF(u, "(  10X,'AND NO. OF OPEN LEVELS  =',I10)", mol.NOPENHI - mol.NCLOSED);
  }
  if (r.ci) WRITEF(u, "(  10X,'CONFIGURATION INTERACTION WAS USED')");
  if (r.charge != 0) WRITEF(u, "(  10X,'CHARGE ON SYSTEM        =',I10)", r.charge);
  WRITEF(u, "(  10X,'IONIZATION POTENTIAL    ='                ,F17.6,' EV')", r.ip);
  WRITEF(u, "(  10X,'MOLECULAR WEIGHT        =',F14.3)", r.weight);
  WRITEF(u, "(  10X,'SCF CALCULATIONS        ='                ,I10)", ITCOUNT.NSCF);
  // The summary's time keeps an operator-stop offset: it shows that the job was stopped.
  TIMOUT(u, SECOND() - TSTART);
  WRITEF(u, "(//10X,'FINAL GEOMETRY OBTAINED',36X,'CHARGE')");
  GEOUT(u);
  if (hasKey(KEYLINE, " AIGOUT")) {
    WRITEF(u, "(//,A)", "  GEOMETRY IN GAUSSIAN Z-MATRIX STYLE");
    WRTTXT(u);
    GEOUTG(u);
  }
}

// What the listing's phases share besides the summary values: the final geometry's Cartesian
// coordinates and the atoms' electron populations.
struct FinalPoint {
  bool cartesian = false;            // the geometry is given in Cartesian coordinates
  Array2<double> xyz{"WRITMO.xyz"};  // (3, atoms) angstrom
  std::vector<double> populations;   // electrons on each real atom
};

Results startReport();
void printHeader(Results& r);
[[noreturn]] void stopAfterFailedScf();
void printEnergies(Results& r, double HFORM);
void warnIfNotStationary(Results& r);
void printReactionCoordinate(Results& r, bool cartesian);
void printCounts(Results& r, double TSTART);
void finishGeometry(FinalPoint& fp);
void printDerivatives(const Results& r, bool cartesian);
void printGeometry(const FinalPoint& fp);
void printOrbitalEnergies(const Results& r);
void printChargesAndDipole(Results& r, FinalPoint& fp);
void printAnalyses(Results& r, const FinalPoint& fp);
void writeDensityFile(const Results& r);
void printConfigurationInteraction(const Results& r);
void writeOrbitalsAndPopulations(const Results& r);

}  // namespace

void openJobArchive() {
  if (CALCNO != archive.lastJob) openArchive();
}

void WRITMO(double& TSTART, double& HFORM) {
  if (archive.lastJob == 0) archive.name = padded("**NULL**", 80);
  Results r = startReport();
  printHeader(r);
  if (ITCOUNT.SCFSTAT == 2) stopAfterFailedScf();

  FinalPoint fp;
  fp.cartesian = ZMCONN.NA(1) == kCartesianInput;
  printEnergies(r, HFORM);
  warnIfNotStationary(r);
  if (r.path) printReactionCoordinate(r, fp.cartesian);
  printCounts(r, TSTART);

  finishGeometry(fp);
  if (r.grad) printDerivatives(r, fp.cartesian);
  r.charge = systemCharge();
  printGeometry(fp);
  printOrbitalEnergies(r);
  printChargesAndDipole(r, fp);
  if (MOLSPEC.NORBTOT > 0) printAnalyses(r, fp);
  r.formula = empiricalFormula();

  writeDensityFile(r);
  printConfigurationInteraction(r);
  writeOrbitalsAndPopulations(r);

  openJobArchive();
  writeSummary(12, r, TSTART, HFORM);
  if (!hasKey(KEYLINE, " NOLOG")) writeSummary(11, r, TSTART, HFORM);
  ITCOUNT.NSCF = 0;
}

namespace {

// The report's settings from the keywords and the state of the job; the gradient norm of the
// final point.
Results startReport() {
  const std::string& keys = KEYLINE;
  const auto& opt = OPTVAR;
  auto& grad = GRADVEC;
  Results r;
  r.date = dateText();
  if (ITCOUNT.TERMCODE == 0) ITCOUNT.TERMCODE = 7;
  r.uhf = hasKey(keys, " UHF");
  r.grad = hasKey(keys, " GRAD") && opt.NVAR > 0;
  r.ci = hasKey(keys, " C.I.");
  r.path = PATHCT.PATHAT != 0;
  r.method = hasKey(keys, " MINDO") ? "MINDO/3" : hasKey(keys, " AM1") ? "  AM1  " : hasKey(keys, " PM3") ? "  PM3  " : " MNDO  ";
  r.f = ZMCONN.NA(1) == kCartesianInput ? 1.0 : kDegreesPerRadian;
  grad.GNORM = opt.NVAR > 0 ? std::sqrt(DOT(grad.GRAD.raw(), grad.GRAD.raw(), opt.NVAR)) : 0.0;
  return r;
}

// The titles, the closing sentence, the SCF status, the method, version and date.
void printHeader(Results& r) {
  auto& it = ITCOUNT;
  WRITEF(6, "(/,' ----',15('-----'))");
  WRTTXT(6);
  r.closing = closingSentence(it.TERMCODE);
  WRITEF(6, "(//4X,A58)", r.closing);
  it.SCFSTAT = std::max(it.SCFSTAT, 1);
  r.status = statusText(it.SCFSTAT);
  WRITEF(6, "(4X,A58)", r.status);
  WRITEF(6, "(//30X,A7,'  CALCULATION')", r.method);
  WRITEF(6, "(55X,'VERSION ',F5.2)", kVersion);
  WRITEF(6, "(55X,A24)", r.date);
}

// A failed SCF gets the failure lines and the geometry, and ends the run.
void stopAfterFailedScf() {
  WRITEF(6,
         "(//,' FOR SOME REASON THE SCF CALCULATION FAILED.',/,' THE RESULTS WOULD BE MEANINGLESS, SO WILL NOT "
         "BE PRINTED.')");
  WRITEF(6,
         "(' TRY TO FIND THE REASON FOR THE FAILURE BY USING ','\"PL\".',/,                                   "
         "                  ' CHECK YOUR GEOMETRY AND ALSO TRY USING SHIFT OR PULAY. ')");
  GEOUT(1);
  STOP("the SCF failed");
}

void printEnergies(Results& r, double HFORM) {
  const auto& grad = GRADVEC;
  WRITEF(6, "(////10X,'FINAL HEAT OF FORMATION =',F17.5,' KCAL'   )", HFORM);
  if (!r.path) WRITEF(6, "(/)");
  WRITEF(6, "(    10X,'TOTAL ENERGY            =',F17.5,' EV'     )", CORENRG.ECORE + ELENRG.EELEC);
  WRITEF(6, "(    10X,'ELECTRONIC ENERGY       =',F17.5,' EV'     )", ELENRG.EELEC);
  WRITEF(6, "(    10X,'CORE-CORE REPULSION     =',F17.5,' EV'     )", CORENRG.ECORE);
  if (!r.path) WRITEF(6, "(1X)");
  r.grad = r.grad || grad.GNORM > 2.0;
  if (r.grad) WRITEF(6, "(    10X,'GRADIENT NORM           =',F17.5)", grad.GNORM);
}

// A large Cartesian gradient with a small gradient in the variables means the variables do not
// reach every direction the energy changes in.
void warnIfNotStationary(Results& r) {
  const std::string& keys = KEYLINE;
  const auto& mol = MOLSPEC;
  const double gnorm = GRADVEC.GNORM;
  if (r.path || hasKey(keys, " AIDER") || (hasKey(keys, "1SCF") && !hasKey(keys, "GRAD"))) return;
  const double c2 = DOT(DERIVX.CARTDER.raw(), DERIVX.CARTDER.raw(), 3 * mol.NATREAL);
  if (c2 > std::max(16.0, 4.0 * gnorm * gnorm) && gnorm < 2.0 && mol.NOPENHI == mol.NCLOSED && SOLIDS.NTVEC == 0) {
    WRITEF(6, "(A)", " WARNING -- GEOMETRY IS NOT AT A STATIONARY POINT");
    r.warning = true;
  }
}

// The reaction coordinate of a path point and the gradient along it alone.
void printReactionCoordinate(Results& r, bool cartesian) {
  auto& opt = OPTVAR;
  const int keepNvar = opt.NVAR;
  const int keepAtom = opt.VARLOC(1, 1);
  const int keepType = opt.VARLOC(2, 1);
  opt.NVAR = 1;
  opt.VARLOC(1, 1) = PATHCT.PATHAT;
  opt.VARLOC(2, 1) = PATHCT.PATHTYP;
  r.x = GEOARR.GEO(PATHCT.PATHTYP, PATHCT.PATHAT);
  // HOOK(DERIV): DERIV(GEOARR.GEO, reactionGradient.value), the derivative along the path coordinate.
  opt.NVAR = keepNvar;
  opt.VARLOC(1, 1) = keepAtom;
  opt.VARLOC(2, 1) = keepType;
  r.unit = " KCAL/ANGSTROM";
  if (PATHCT.PATHTYP == 1 || cartesian) {
    WRITEF(6, "(    10X,'FOR REACTION COORDINATE =',F17.5               ,' ANGSTROMS')", r.x);
  } else {
    r.degrees = true;
    r.unit = " KCAL/RADIAN  ";
    WRITEF(6, "(    10X,'FOR REACTION COORDINATE =',F17.5               ,' DEGREES')", r.x * r.f);
  }
  WRITEF(6, "(    10X,'REACTION GRADIENT       =',F17.5,A14          )", reactionGradient.value, r.unit);
}

// Ionisation potential, electron counts, molecular weight, SCF count and time.
void printCounts(Results& r, double TSTART) {
  const auto& mol = MOLSPEC;
  r.ip = ionisationPotential();
  if (std::abs(r.ip) > 1.0e-5) WRITEF(6, "(       10X,'IONIZATION POTENTIAL    =',F17.5)", r.ip);
  if (r.uhf) {
    WRITEF(6, "(      10X,'NO. OF ALPHA ELECTRONS  =',I11)", mol.NELALF);
    WRITEF(6, "(      10X,'NO. OF BETA  ELECTRONS  =',I11)", mol.NELBET);
  } else {
    WRITEF(6, "(      10X,'NO. OF FILLED LEVELS    =',I11)", mol.NCLOSED);
    if (mol.NOPENHI - mol.NCLOSED != 0)
      WRITEF(6, "(   10X,'AND NO. OF OPEN LEVELS  =',I11)", mol.NOPENHI - mol.NCLOSED);
  }
  for (int i = 1; i <= mol.NATREAL; ++i) r.weight += ISOMASS(i);
  if (r.weight > 0.1) WRITEF(6, "(    10X,'MOLECULAR WEIGHT        =',F11.3)", r.weight);
  if (!r.path) WRITEF(6, "(/)");
  WRITEF(6, "(10X,'SCF CALCULATIONS  =   ',I14 )", ITCOUNT.NSCF);
  // The listing's time leaves out an operator stop's whole millions of seconds.
  double t = SECOND() - TSTART;
  t = t - 1.0e6 * std::trunc(t * 1.0e-6);
  TIMOUT(6, t);
}

// The final geometry: symmetry applied, variables refreshed, Cartesian coordinates.
void finishGeometry(FinalPoint& fp) {
  auto& opt = OPTVAR;
  auto& geo = GEOARR.GEO;
  if (SYMDEP.NDEP != 0) SYMTRY();
  for (int i = 1; i <= opt.NVAR; ++i) opt.XPARAM(i) = geo(opt.VARLOC(2, i), opt.VARLOC(1, i));
  fp.xyz.resize(3, SIZES.atoms);
  GMETRY(geo, fp.xyz);
}

void printDerivatives(const Results& r, bool cartesian) {
  const auto& opt = OPTVAR;
  const char* const typeLabels[4] = {"", cartesian ? "CARTESIAN X" : "BOND       ",
                                     cartesian ? "CARTESIAN Y" : "ANGLE      ",
                                     cartesian ? "CARTESIAN Z" : "DIHEDRAL   "};
  WRITEF(6, "(///7X,'FINAL  POINT  AND  DERIVATIVES',/)");
  WRITEF(6, "('   PARAMETER     ATOM    TYPE  '                      ,'          VALUE       GRADIENT')");
  for (int i = 1; i <= opt.NVAR; ++i) {
    const int a = opt.VARLOC(1, i);
    const int c = opt.VARLOC(2, i);
    const double value = c == 1 ? opt.XPARAM(i) : opt.XPARAM(i) * r.f;
    const char* const unit = c == 1 || cartesian ? "KCAL/ANGSTROM" : "KCAL/RADIAN  ";
    WRITEF(6, "(I7,I11,1X,A2,4X,A11,F13.6,F13.6,2X,A13)", i, a, ELEMTAB.ELSYM(ZMCONN.ATLAB(a)), typeLabels[c],
           value, GRADVEC.GRAD(i), unit);
  }
}

// The geometry as the data file gives it, then the interatomic distances.
void printGeometry(const FinalPoint& fp) {
  const int nat = MOLSPEC.NATREAL;
  WRITEF(6, "(///)");
  GEOUT(1);
  if (hasKey(KEYLINE, " NOINTER")) return;
  std::vector<double> distances(static_cast<std::size_t>(nat) * static_cast<std::size_t>(nat + 1) / 2 + 1, 0.0);
  for (int i = 1; i <= nat; ++i)
    for (int j = 1; j <= i; ++j) {
      double s = 0.0;
      for (int m = 1; m <= 3; ++m) s += (fp.xyz(m, i) - fp.xyz(m, j)) * (fp.xyz(m, i) - fp.xyz(m, j));
      distances[static_cast<std::size_t>(packedIndex(i, j) - 1)] = std::sqrt(s);
    }
  WRITEF(6, "(//10X,'  INTERATOMIC DISTANCES')");
  VECPRT(distances.data(), nat);
}

// Eigenvalues, with the vectors under VECT. Eigenvalues out of any sensible range are shown,
// and passed on, as zero.
void printOrbitalEnergies(const Results& r) {
  auto& eig = EIGVEC;
  const int norbs = MOLSPEC.NORBTOT;
  for (int i = 1; i <= norbs; ++i) {
    if (eig.EALPHA(i) < -999.0 || eig.EALPHA(i) > 1000.0) eig.EALPHA(i) = 0.0;
    if (eig.EBETAV(i) < -999.0 || eig.EBETAV(i) > 1000.0) eig.EBETAV(i) = 0.0;
  }
  if (norbs == 0) return;
  const char* const alphaLabel = r.uhf ? "ALPHA" : "     ";
  if (hasKey(KEYLINE, " VECT")) {
    WRITEF(6, "(//10X,A5,' EIGENVECTORS  ')", alphaLabel);
    int rows = norbs;
    MATOUT(eig.CALPHA.raw(), eig.EALPHA.raw(), norbs, rows, norbs);
    if (r.uhf) {
      WRITEF(6, "(//10X,' BETA EIGENVECTORS  ')");
      rows = norbs;
      MATOUT(eig.CBETAV.raw(), eig.EBETAV.raw(), norbs, rows, norbs);
    }
  } else {
    WRITEF(6, "(//10X,A5,'   EIGENVALUES',/)", alphaLabel);
    writeEigenvalues(eig.EALPHA, norbs);
    if (r.uhf) {
      WRITEF(6, "(//10X,' BETA EIGENVALUES ')");
      writeEigenvalues(eig.EBETAV, norbs);
    }
  }
}

// Net atomic charges (the archive's geometry lines and the population analysis read them), the
// dipole, and the Cartesian coordinates.
void printChargesAndDipole(Results& r, FinalPoint& fp) {
  const auto& mol = MOLSPEC;
  const int nat = mol.NATREAL;
  WRITEF(6, "(//13X,' NET ATOMIC CHARGES AND DIPOLE ',              'CONTRIBUTIONS',/)");
  WRITEF(6, "(8X,' ATOM NO.   TYPE          CHARGE        ATOM'     ,'  ELECTRON DENSITY')");
  fp.populations.assign(static_cast<std::size_t>(std::max(nat, 1)), 0.0);
  CHRGE(DENSMAT.PTOT.raw(), fp.populations.data());
  for (int i = 1; i <= nat; ++i) {
    const double q = fp.populations[static_cast<std::size_t>(i - 1)];
    MULLW(i) = ELEMTAB.ELCORE(mol.ATNUM(i)) - q;
    WRITEF(6, "(I12,9X,A2,4X,F13.4,F16.4)", i, ELEMTAB.ELSYM(mol.ATNUM(i)), MULLW(i), q);
  }
  double dipv[3] = {0.0, 0.0, 0.0};
  r.mu = DIPOLE(DENSMAT.PTOT.raw(), MULLW.raw(), fp.xyz, dipv, 1);

  if (hasKey(KEYLINE, " NOXYZ")) return;
  WRITEF(6, "(//10X,'CARTESIAN COORDINATES ',/)");
  WRITEF(6, "(4X,'NO.',7X,'ATOM',15X,'X',                      9X,'Y',9X,'Z',/)");
  for (int i = 1; i <= nat; ++i)
    WRITEF(6, "(I6,8X,A2,14X,3F10.4)", i, ELEMTAB.ELSYM(mol.ATNUM(i)), fp.xyz(1, i), fp.xyz(2, i), fp.xyz(3, i));
}

// Band structure of a polymer (K=step,atoms): the bands of each spin set.
void printBands(const Results& r) {
  const int k = INDEX(KEYLINE, " K=");
  if (k == 0) return;
  const double step = READA(KEYLINE, k);
  const int cellOrbitals = MOLSPEC.ORBLST(bandCellAtoms(k));
  const int norbs = MOLSPEC.NORBTOT;
  if (r.uhf) WRITEF(6, "(A)", "  ALPHA BANDS");
  bandStructure(FOCKM.FALPHA.raw(), norbs, cellOrbitals, step, 2, SCFSCR.start(1), SCFSCR.start(3), SCFSCR.length);
  if (r.uhf) {
    WRITEF(6, "(A)", "  BETA BANDS");
    bandStructure(FOCKM.FBETA.raw(), norbs, cellOrbitals, step, 2, SCFSCR.start(1), SCFSCR.start(3), SCFSCR.length);
  }
}

// The Fock matrix on request, and the density matrix or its diagonal.
void printMatrices() {
  const int norbs = MOLSPEC.NORBTOT;
  if (hasKey(KEYLINE, " FOCK")) {
    WRITEF(6, "(' FOCK MATRIX IS ')");
    VECPRT(FOCKM.FALPHA, norbs);
  }
  if (hasKey(KEYLINE, " DENS")) {
    WRITEF(6, "(//,20X,' DENSITY MATRIX IS ')");
    VECPRT(DENSMAT.PTOT, norbs);
  } else {
    WRITEF(6, "(//10X,'ATOMIC ORBITAL ELECTRON POPULATIONS',/)");
    writeDiagonal(DENSMAT.PTOT, norbs);
  }
}

// The sigma-pi bond orders from the density in each bond's own frame (PI).
void printBondFrameDensity() {
  WRITEF(6, "(//10X,'SIGMA-PI BOND-ORDER MATRIX')");
  DENROT();
}

// Each M.O.'s bonding contribution and the bond orders (BONDS).
void printBonds() {
  const auto& eig = EIGVEC;
  const auto& den = DENSMAT;
  const int norbs = MOLSPEC.NORBTOT;
  if (MOLSPEC.NELBET == 0) {
    WRITEF(6, "(/10X,'BONDING CONTRIBUTION OF EACH M.O.',/)");
    MOLVAL(eig.CALPHA.raw(), den.PTOT.raw(), norbs, 2.0);
  } else {
    WRITEF(6, "(/10X,'BONDING CONTRIBUTION OF EACH ALPHA M.O.',/)");
    MOLVAL(eig.CALPHA.raw(), den.PTOT.raw(), norbs, 1.0);
    WRITEF(6, "(/10X,'BONDING CONTRIBUTION OF EACH BETA  M.O.',/)");
    MOLVAL(eig.CBETAV.raw(), den.PTOT.raw(), norbs, 1.0);
  }
  BONDS(den.PTOT.raw());
}

// Localised orbitals of the occupied space (LOCAL), alpha and then beta.
void printLocalisedOrbitals() {
  auto& eig = EIGVEC;
  const auto& mol = MOLSPEC;
  LOCAL(eig.CALPHA.raw(), mol.NORBTOT, mol.NELALF + mol.NCLOSED, eig.EALPHA.raw());
  if (MOLSPEC.NELBET != 0) {
    WRITEF(6, "(//10X,' LOCALIZED BETA MOLECULAR ORBITALS')");
    LOCAL(eig.CBETAV.raw(), mol.NORBTOT, mol.NELBET, eig.EBETAV.raw());
  }
}

// The partitioning of the energy into one- and two-centre terms (ENPART, ENPARP, ENPARM).
void partitionEnergy(const Results& r, const FinalPoint& fp) {
  auto& den = DENSMAT;
  const int uhf = r.uhf ? 1 : 0;
  const double *h = HCOREM.raw(), *pa = den.PALPHA.raw(), *p = den.PTOT.raw(), *q = fp.populations.data();
  if (hasKey(KEYLINE, " ENPART")) ENPART(uhf, h, pa, den.PBETA.raw(), p, q, fp.xyz.raw());
  if (hasKey(KEYLINE, "ENPARP")) ENPARP(uhf, h, pa, den.PBETA.raw(), p, q, fp.xyz.raw());
  if (hasKey(KEYLINE, "ENPARM")) ENPARM(uhf, h, pa, den.PBETA.raw(), p, q, fp.xyz.raw());
}

// The analyses of the orbitals and densities the keywords ask for, in the listing's order.
void printAnalyses(Results& r, const FinalPoint& fp) {
  const std::string& keys = KEYLINE;
  printBands(r);
  printMatrices();
  if (hasKey(keys, " PI")) printBondFrameDensity();
  if (r.uhf) spinAnalysis(r);
  if (hasKey(keys, " BONDS")) printBonds();
  if (hasKey(keys, " LOCAL")) printLocalisedOrbitals();
  if (hasKey(keys, " 1ELE")) {
    WRITEF(6, "(' FINAL ONE-ELECTRON MATRIX ')");
    VECPRT(HCOREM, MOLSPEC.NORBTOT);
  }
  partitionEnergy(r, fp);
}

// The density file (DENOUT): the alpha density (half the total under RHF), and the beta one
// under UHF.
void writeDensityFile(const Results& r) {
  if (!hasKey(KEYLINE, " DENOUT")) return;
  const auto& den = DENSMAT;
  const int norbs = MOLSPEC.NORBTOT;
  const long l = static_cast<long>(norbs) * (norbs + 1) / 2;
  OPEN(10, GETNAM("FOR010"), FileStatus::Unknown, FileForm::Unformatted);
  REWIND(10);
  RecordWriter().put(den.PALPHA.raw(), l).writeTo(10);
  if (r.uhf) RecordWriter().put(den.PBETA.raw(), l).writeTo(10);
  CLOSE(10);
}

// The C.I. once more, for its printout only (MECI or ESR with C.I., open shells or SIZE).
void printConfigurationInteraction(const Results& r) {
  const std::string& keys = KEYLINE;
  const auto& mol = MOLSPEC;
  const bool openShells = mol.NOPENHI != mol.NCLOSED && mol.OCCOPEN != 2.0 && mol.OCCOPEN != 0.0;
  if (!(r.ci || openShells || hasKey(keys, " SIZE")) || !(hasKey(keys, " MECI") || hasKey(keys, " ESR"))) return;
  WRITEF(6, "(//10X,                                               'MULTI-ELECTRON CONFIGURATION INTERACTION "
            "CALCULATION',//)");
  OPTCTL.PASSFLG = 3;  // turns on the C.I. printout
  MECI(EIGVEC.EALPHA.raw(), EIGVEC.CALPHA.raw());
}

// The orbital file (OUTMO), then the population analysis and its graphics file.
void writeOrbitalsAndPopulations(const Results& r) {
  const std::string& keys = KEYLINE;
  auto& eig = EIGVEC;
  auto& den = DENSMAT;
  const int norbs = MOLSPEC.NORBTOT;
  // The orbital file comes before the population analysis, which overwrites the vectors.
  if (hasKey(keys, "OUTMO"))
    OUTMO(eig.CALPHA.raw(), eig.CBETAV.raw(), r.uhf ? 1 : 0, HCOREM.raw(), norbs, den.PTOT.raw(), SCRAREA.RAW.raw(),
          eig.EALPHA.raw(), eig.EBETAV.raw());
  if (!hasKey(keys, " MULLIK") && !hasKey(keys, " GRAPH")) return;
  if (hasKey(keys, " MULLIK")) WRITEF(6, "(/10X,' MULLIKEN POPULATION ANALYSIS')");
  // Last of the analyses: it leaves the one-electron matrix and the scratch area overwritten.
  MULLIK(eig.CALPHA.raw(), eig.CBETAV.raw(), r.uhf ? 1 : 0, HCOREM.raw(), FOCKM.FALPHA.raw(), norbs,
         den.PTOT.raw(), SCRAREA.RAW.raw(), eig.EALPHA.raw(), eig.EBETAV.raw());
  if (hasKey(keys, " GRAPH")) WRITEF(6, "(/10X,' DATA FOR GRAPH WRITTEN TO DISK')");
}

}  // namespace

}  // namespace quelt
