// The program's constants that several routines share, each with its one home here, and the two
// console helpers: the writer of records that go to the terminal while the listing is a file,
// and the flush that makes a progress line reach the listing, the log and the terminal at once.
// Distinct constants stay distinct: the degree factors, pi and the bohr values of the routines
// that use them are not merged with these or with library values.
#pragma once
#include <string_view>

#include "shared/format.h"

namespace quelt {

// kcal/mol per eV: every heat of formation and every energy gradient is the electronic and core
// energies in eV times this factor.
inline constexpr double kEvToKcal = 23.061;

// Debye per electron-angstrom, for the dipole of point charges.
inline constexpr double kDebyePerElectronAngstrom = 4.803;
// The factor of the hybridisation dipole of an atom with p orbitals (times its dipole charge
// separation), used in single precision.
inline constexpr double kHybridDipoleFactor = 5.0832;

// The program's version number, as the report header, the summary, the job header and the
// graphics file print it (F5.2).
inline constexpr double kVersion = 6.03;

// The credit lines, printed under AUTHOR by the keyword check and by the main routine: the
// program and its first version, then who keeps it.
inline constexpr std::string_view kBannerLines =
    "(10X,' QUELT - A GENERAL MOLECULAR ORBITAL PACKAGE',/,10X,'   FIRST VERSION 2025')";
inline constexpr std::string_view kCreditLines =
    "(10X,'   WRITTEN AND MAINTAINED BY THE QUELT DEVELOPERS',/,"
    "10X,'   AS FREE SOFTWARE FOR MOLECULAR ORBITAL WORK',/,"
    "10X,'   CONTACT: SEE THE README OF THE DISTRIBUTION')";

// The path and grid drivers print their angles in degrees with this factor, and take an angle
// step given in degrees into radians with the other.
inline constexpr double kPathDegreesPerRadian = 57.29577951;
inline constexpr double kStepRadiansPerDegree = 0.017453292519944444;

// Element codes that are not atoms: the dummy atom X, which only places others, and the
// translation vector Tv of a polymer, which closes the atom list.
inline constexpr int kDummyAtom = 99;
inline constexpr int kTranslationVector = 107;
// ZMCONN.NA(1) holds this when the geometry was given (or is to be printed) as Cartesian
// coordinates; an internal-coordinate first atom has NA(1) = 0.
inline constexpr int kCartesianInput = 99;

// The members of a stored method set (column k of MNDOSET.PAR, AM1SET.PAR, PM3SET.PAR, and
// member k of a stored row), in their stored order.
inline constexpr int kMethodSetTables = 22;
enum MethodMember : int {
  kUSS = 1,  // one-centre one-electron energies, eV: s
  kUPP,      //   p
  kUDD,      //   d
  kZS,       // Slater exponents, bohr^-1: s
  kZP,       //   p
  kZD,       //   d
  kBETAS,    // resonance integrals, eV: s
  kBETAP,    //   p
  kBETAD,    //   d
  kALP,      // core-core exponent, angstrom^-1
  kEISOL,    // isolated-atom electronic energy, eV
  kDD,       // dipole charge separation, bohr
  kQQ,       // quadrupole charge separation, bohr
  kAM,       // monopole additive term, bohr^-1
  kAD,       // dipole additive term, bohr^-1
  kAQ,       // quadrupole additive term, bohr^-1
  kGSS,      // one-centre two-electron integrals, eV: ss
  kGSP,      //   sp
  kGPP,      //   pp
  kGP2,      //   pp'
  kHSP,      //   sp exchange
  kPOL       // additive atomic polarisability, angstrom^3
};
static_assert(kPOL == kMethodSetTables, "a method set holds 22 members");

// Writes the records of a template to standard output, which stays the terminal while unit 6 is
// the listing file, and flushes it, so an operator watching the job sees each line as it comes.
void writeConsole(std::string_view fmt, const FItems& items = {});
// The same for one record already laid out.
void writeConsoleRecord(std::string_view record);

// Flushes the listing (unit 6), the log (unit 11) and standard output. Called after each line
// that reports progress (an optimisation cycle, a restart dump, the operator stop), so that a job
// killed from outside keeps every such line it wrote.
void flushProgress();

}  // namespace quelt
