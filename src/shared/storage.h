// The shared storage areas: the state that routines share, one struct per area with one global
// instance named as the area; an area that is a single value is a plain global of that name.
// Every area lives for the whole run and is sized once from the size set by initialiseStorage.
// Dimensions: N atoms (dummy atoms and translation vectors included), O orbitals, P = O(O+1)/2
// packed elements, V = 3N variables, W two-electron integrals, E = 107 element codes.
// All arrays are 1-based and column-major; a packed matrix holds the lower triangle by rows
// (packedIndex). Per real atom means 1..MOLSPEC.NATREAL, per input atom 1..ZMCONN.NATALL,
// per variable 1..OPTVAR.NVAR.
#pragma once
#include <string>

#include "shared/array.h"
#include "shared/sizes.h"

namespace quelt {

// Sizes every area from the set and fills it with zeros (texts with blanks). The parameter
// initial data are loaded afterwards by loadInitialData; called once by the program's main.
void initialiseStorage(const SizeSet& sizes);

// ---------------------------------------------------------------------------------------------
// Job input and control

// job counter: 0 before the first job, incremented at the start of every job
extern int CALCNO;

// True when a new job has begun since the routine owning myCalcno last looked; the copy is then
// brought up to date, so the routine redoes its per-job set-up exactly once per job.
inline bool newJob(int& myCalcno) {
  if (myCalcno == CALCNO) return false;
  myCalcno = CALCNO;
  return true;
}

// keyword line, 241 columns, upper case: 1-80 first segment, 81-160 second, 161-240 third;
// column 241 always blank
extern std::string KEYLINE;

struct JobtextArea {
  std::string JOBCOMMENT = std::string(81, ' ');  // first line after the keyword lines, 81 columns
  std::string JOBTITLE = std::string(81, ' ');    // second line, 81 columns
};
extern JobtextArea JOBTEXT;

struct RstflgArea {
  int JOBLOOP = 0;  // 1 while the job loop goes on
};
extern RstflgArea RSTFLG;

struct TimelimArea {
  double TLEFT = 0.0;  // CPU seconds left for the job; carries over when no "T=" is given
  double TDUMP = 0.0;  // restart-dump interval, seconds; carries over when no "DUMP=" is given
};
extern TimelimArea TIMELIM;

struct OptctlArea {
  int NCALLS = 0;         // energy evaluations counted by the least-squares minimiser
  double TSTART = 0.0;    // CPU time at the start of the job or path point, seconds
  int PASSFLG = 0;        // pass flag: 0 optimising, 1 final evaluation, 3 C.I. printout
  double LOWHEAT = 0.0;   // lowest heat of formation of the job, kcal/mol
  int RAPIDOK = 0;        // 1 permits the rapid exit of the SCF cycle
};
extern OptctlArea OPTCTL;

struct ItcountArea {
  int NSCF = 0;      // SCF calculations completed in the job
  int TERMCODE = 0;  // termination code of the job; never reset between jobs
  int SCFSTAT = 0;   // SCF status: 1 achieved, 2 failed
};
extern ItcountArea ITCOUNT;

// ---------------------------------------------------------------------------------------------
// Geometry

struct ZmconnArea {
  int NATALL = 0;                    // atoms as read, dummy atoms and translation vectors included
  Array1<int> ATLAB{"ZMCONN.ATLAB"};  // (N) element code per input atom, 1-107 (99 dummy, 107 Tv)
  Array1<int> NA{"ZMCONN.NA"};        // (N) atom the bond length refers to; NA(1) = 99: Cartesian
  Array1<int> NB{"ZMCONN.NB"};        // (N) atom the angle refers to
  Array1<int> NC{"ZMCONN.NC"};        // (N) atom the dihedral refers to
};
extern ZmconnArea ZMCONN;

struct GeoarrArea {
  // (3,N) per input atom: bond length (angstrom), angle, dihedral (radians once the job is read,
  // degrees while it is read), or x, y, z (angstrom)
  Array2<double> GEO{"GEOARR.GEO"};
};
extern GeoarrArea GEOARR;

struct AtlabtxArea {
  int LABLEN = 0;                             // length of the longest atom label, 0 when none
  Array1<std::string> LABELS{"ATLABTX.LABELS"};  // (N) 8 columns: label with its parentheses
};
extern AtlabtxArea ATLABTX;

// (N) mass of each real atom in order, translation vectors counted, dummy atoms skipped, amu:
// the isotopic mass from the geometry line, else the element mass
extern Array1<double> ISOMASS;

struct OptvarArea {
  int NVAR = 0;                          // optimisation variables
  Array2<int> VARLOC{"OPTVAR.VARLOC"};    // (2,V) per variable: atom, coordinate 1-3
  Array1<double> XPARAM{"OPTVAR.XPARAM"};  // (V) current values, angstrom and radians
};
extern OptvarArea OPTVAR;

// (V) 10 columns: symbolic name of each variable of a Gaussian-style Z-matrix; "---" when none
extern Array1<std::string> PARSYMB;

struct SymdepArea {
  int NDEP = 0;                        // symmetry relations; reset for every new geometry
  Array1<int> LOCPAR{"SYMDEP.LOCPAR"};  // (V) reference atom of each relation
  Array1<int> IDEPFN{"SYMDEP.IDEPFN"};  // (V) symmetry-function number 1-18 of each
  Array1<int> LOCDEP{"SYMDEP.LOCDEP"};  // (V) dependent atom of each
};
extern SymdepArea SYMDEP;

struct PathctArea {
  int PATHAT = 0;   // atom of the path coordinate; 0 no path
  int PATHTYP = 0;  // its coordinate: 1 bond length, 2 angle, 3 dihedral
  // (max(201, 3N)) path values (radians for angles), the entry after the last -1.0E12; under
  // VELO the starting velocities, three per input atom. Sized for both: 200 values with their
  // end mark, and 3 velocities for every atom of the size set.
  Array1<double> PATHVAL{"PATHCT.PATHVAL"};
};
extern PathctArea PATHCT;

struct GriddmArea {
  int GRIDAT1 = 0;   // atom of the first grid coordinate
  int GRIDTYP1 = 0;  // its coordinate 1-3
  int GRIDAT2 = 0;   // atom of the second grid coordinate
  int GRIDTYP2 = 0;  // its coordinate 1-3
};
extern GriddmArea GRIDDM;

// 99 once the Cartesian-to-internal conversion has run; never reset. While 99 the near-linearity
// stop of the internal-to-Cartesian conversion is off.
extern int XYZFLG;

struct SolidsArea {
  // (2,3) per translation direction k: CELLRNG(1,k) lowest and CELLRNG(2,k) highest neighbouring
  // cell index (-1 and +1 for a vector in use, 0 and 0 otherwise)
  Array2<int> CELLRNG{"SOLIDS.CELLRNG"};
  Array2<double> TVEC{"SOLIDS.TVEC"};  // (3,3) translation vectors in columns, angstrom
  int NTVEC = 0;                        // translation vectors: 0 molecule, 1 polymer, 2 layer, 3 solid
};
extern SolidsArea SOLIDS;

// (3,N) Cartesian coordinates of the real atoms for the force-constant and polarisability code,
// angstrom
extern Array2<double> XYZREF;

// ---------------------------------------------------------------------------------------------
// Molecule and parameters

struct MolspecArea {
  int NATREAL = 0;                      // real atoms (no dummy atoms, no translation vectors)
  Array1<int> ATNUM{"MOLSPEC.ATNUM"};    // (N) element code of each real atom in input order
  Array1<int> ORBFST{"MOLSPEC.ORBFST"};  // (N) first orbital of each real atom
  Array1<int> ORBMID{"MOLSPEC.ORBMID"};  // (N) last s or p orbital (first + 3 for nine orbitals)
  Array1<int> ORBLST{"MOLSPEC.ORBLST"};  // (N) last orbital of each real atom
  int NORBTOT = 0;                      // orbitals: ORBLST of the last real atom
  int NELTOT = 0;                       // electrons
  int NELALF = 0;                       // alpha electrons (UHF; 0 for RHF)
  int NELBET = 0;                       // beta electrons (UHF; 0 for RHF)
  int NCLOSED = 0;                      // doubly occupied levels (RHF; 0 for UHF)
  int NOPENHI = 0;                      // last occupied level, open shells included (RHF; 0 UHF)
  double OCCOPEN = 0.0;                 // occupancy of each open level (1.0 UHF, n/m RHF, 2.0 C.I.)
};
extern MolspecArea MOLSPEC;

struct MethpepArea {
  Array1<double> PEPK{"METHPEP.PEPK"};     // (4) amide torsion constant per method index, kcal/mol
  Array2<int> PEPDIH{"METHPEP.PEPDIH"};    // (4,20) atom quadruples of the amide dihedrals
  int NPEPLK = 0;                         // entries of PEPDIH in use
  int METHIDX = 0;                        // method: 1 MNDO, 2 AM1, 3 PM3, 4 MINDO/3
  Array1<int> ELTYPIX{"METHPEP.ELTYPIX"};  // (E) position of each element code in ELTYPES
  Array1<int> ELTYPES{"METHPEP.ELTYPES"};  // (30) distinct codes below 99 of the real atoms
  int NELTYPE = 0;                        // entries of ELTYPES in use
};
extern MethpepArea METHPEP;

struct ElemtabArea {
  Array1<int> ELNORB{"ELEMTAB.ELNORB"};        // (E) atomic orbitals per element code
  Array1<std::string> ELSYM{"ELEMTAB.ELSYM"};  // (E) 2 columns: symbol as printed (" H", "He")
  Array1<double> ELCORE{"ELEMTAB.ELCORE"};     // (E) core charge, electrons
};
extern ElemtabArea ELEMTAB;

// (E) element masses, amu
extern Array1<double> ELMASS;

struct CurtwoArea {
  // one-centre two-electron integrals of the current method, eV, per element code (E)
  Array1<double> GSS{"CURTWO.GSS"};
  Array1<double> GSP{"CURTWO.GSP"};
  Array1<double> GPP{"CURTWO.GPP"};
  Array1<double> GP2{"CURTWO.GP2"};
  Array1<double> HSP{"CURTWO.HSP"};
  Array1<double> GSD{"CURTWO.GSD"};          // (E) s-d integral, eV
  Array1<double> GPD{"CURTWO.GPD"};          // (E) p-d integral, eV
  Array1<double> GDD{"CURTWO.GDD"};          // (E) d-d integral, eV
  Array1<double> ATEISOL{"CURTWO.ATEISOL"};  // (E) isolated-atom electronic energy, eV
  Array1<double> ATHEAT{"CURTWO.ATHEAT"};    // (E) heat of formation of the gaseous atom, kcal/mol
  Array1<double> VALENS{"CURTWO.VALENS"};    // (E) s valence-state energy, eV
  Array1<double> VALENP{"CURTWO.VALENP"};    // (E) p valence-state energy, eV
};
extern CurtwoArea CURTWO;

struct OnecenArea {
  Array1<double> USS{"ONECEN.USS"};  // (E) s one-centre one-electron energy, eV
  Array1<double> UPP{"ONECEN.UPP"};  // (E) p, eV
  Array1<double> UDD{"ONECEN.UDD"};  // (E) d, eV
};
extern OnecenArea ONECEN;

struct ResintArea {
  Array1<double> BETAS{"RESINT.BETAS"};  // (E) s resonance integral, eV
  Array1<double> BETAP{"RESINT.BETAP"};  // (E) p, eV
  Array1<double> BETAD{"RESINT.BETAD"};  // (E) d, eV
};
extern ResintArea RESINT;

struct ZetasArea {
  Array1<double> ZS{"ZETAS.ZS"};  // (E) s Slater exponent, per bohr
  Array1<double> ZP{"ZETAS.ZP"};  // (E) p
  Array1<double> ZD{"ZETAS.ZD"};  // (E) d
};
extern ZetasArea ZETAS;

struct MpolparArea {
  Array1<double> MPDD{"MPOLPAR.MPDD"};  // (E) dipole charge separation, bohr
  Array1<double> MPQQ{"MPOLPAR.MPQQ"};  // (E) quadrupole charge separation, bohr
  Array1<double> MPAM{"MPOLPAR.MPAM"};  // (E) monopole additive term, per bohr
  Array1<double> MPAD{"MPOLPAR.MPAD"};  // (E) dipole additive term, per bohr
  Array1<double> MPAQ{"MPOLPAR.MPAQ"};  // (E) quadrupole additive term, per bohr
};
extern MpolparArea MPOLPAR;

struct CorecoreArea {
  Array1<double> FN1{"CORECORE.FN1"};        // (E) stays zero; shown by the parameter printout
  Array1<double> FN2{"CORECORE.FN2"};        // (E) stays zero; shown by the parameter printout
  Array2<double> GAUSS1{"CORECORE.GAUSS1"};  // (E,10) Gaussian multiplier K, eV x angstrom
  Array2<double> GAUSS2{"CORECORE.GAUSS2"};  // (E,10) Gaussian width L, per square angstrom
  Array2<double> GAUSS3{"CORECORE.GAUSS3"};  // (E,10) Gaussian centre M, angstrom
  Array1<double> ALP{"CORECORE.ALP"};        // (E) core-core exponent, per angstrom
};
extern CorecoreArea CORECORE;

struct AtparmArea {
  Array1<double> ATPOL{"ATPARM.ATPOL"};  // (E) additive atomic polarisability, cubic angstrom
  double ATHSUM = 0.0;  // sum over real atoms of (atom heat - 23.061 x isolated energy), kcal/mol
};
extern AtparmArea ATPARM;

struct OrbdiagArea {
  Array1<double> ORBU{"ORBDIAG.ORBU"};    // (O) Uss, Upp or Udd of each orbital's atom, eV
  Array1<double> ORBP0{"ORBDIAG.ORBP0"};  // (O) starting diagonal density of each orbital
};
extern OrbdiagArea ORBDIAG;

// Members of a stored method set, in their stored order: column k of MethodSetArea::PAR.
inline constexpr int kMethodSetTables = 22;

struct MethodSetArea {
  // (E,22) the parameter tables by element code, one column per member: 1-3 USS UPP UDD (eV),
  // 4-6 ZS ZP ZD (per bohr), 7-9 BETAS BETAP BETAD (eV), 10 ALP (per angstrom), 11 EISOL (eV),
  // 12-13 DD QQ (bohr), 14-16 AM AD AQ, 17-21 GSS GSP GPP GP2 HSP (eV), 22 additive atomic
  // polarisability (cubic angstrom)
  Array2<double> PAR;
  explicit MethodSetArea(const char* name) : PAR(name) {}
};
extern MethodSetArea MNDOSET;  // MNDO; the derived and external parameters write into it
extern MethodSetArea AM1SET;   // AM1
extern MethodSetArea PM3SET;   // PM3

struct GaussSetArea {
  Array2<double> GAUSS1;  // (E,10) multiplier of each Gaussian core-core term, eV x angstrom
  Array2<double> GAUSS2;  // (E,10) exponent, per square angstrom
  Array2<double> GAUSS3;  // (E,10) centre, angstrom
  GaussSetArea(const char* n1, const char* n2, const char* n3) : GAUSS1(n1), GAUSS2(n2), GAUSS3(n3) {}
};
extern GaussSetArea AM1GAUS;  // AM1 Gaussian terms
extern GaussSetArea PM3GAUS;  // PM3 Gaussian terms

// Element codes the MINDO/3 per-element tables cover, and the size of its packed pair tables
// over codes 1-17.
inline constexpr int kMindo3Elements = 18;
inline constexpr int kMindo3Pairs = 153;

struct Min3setArea {
  Array1<double> M3USS{"MIN3SET.M3USS"};      // (18) s one-centre energy, eV
  Array1<double> M3UPP{"MIN3SET.M3UPP"};      // (18) p one-centre energy, eV
  Array1<double> M3GSS{"MIN3SET.M3GSS"};      // (E) one-centre repulsion of the core-core term, eV
  Array1<double> M3EISOL{"MIN3SET.M3EISOL"};  // (18) isolated-atom energy, eV
  Array1<double> M3HEAT{"MIN3SET.M3HEAT"};    // (18) heat of formation of the atom, kcal/mol
  Array1<double> M3BETA{"MIN3SET.M3BETA"};    // (153) pair resonance factor at packedIndex(i, j)
  Array1<double> M3ALPHA{"MIN3SET.M3ALPHA"};  // (153) pair core-core exponent, packed the same way
  Array1<double> M3ZS{"MIN3SET.M3ZS"};        // (18) s Slater exponent, per bohr
  Array1<double> M3ZP{"MIN3SET.M3ZP"};        // (18) p Slater exponent, per bohr
};
extern Min3setArea MIN3SET;

// Reference tables of REFTEXT, in their stored order.
inline constexpr int kReferenceTables = 4;  // 1 MNDO, 2 MINDO/3, 3 AM1, 4 PM3

struct ReftextArea {
  // (4,E) 80 columns: reference of each element's parameters per table; a present text begins
  // with a blank, an absent one is all zero bytes
  Array2<std::string> TEXT{"REFTEXT.TEXT"};
};
extern ReftextArea REFTEXT;

// (3) applied electric field, atomic units
extern Array1<double> EFIELD;

// ---------------------------------------------------------------------------------------------
// Electronic structure

extern Array1<double> HCOREM;  // (P) one-electron matrix of the current geometry, eV, packed
extern Array1<double> TWOEL;   // (W) two-electron integrals, eV, one block per atom pair
extern Array1<double> TWOEL2;  // (W) nearest-image exchange-type integrals of a periodic system

struct CorenrgArea {
  double ECORE = 0.0;  // core-core repulsion energy, eV
};
extern CorenrgArea CORENRG;

struct ElenrgArea {
  double EELEC = 0.0;  // electronic energy, eV
};
extern ElenrgArea ELENRG;

struct DensmatArea {
  Array1<double> PTOT{"DENSMAT.PTOT"};      // (P) total density, packed
  Array1<double> PALPHA{"DENSMAT.PALPHA"};  // (P) alpha density (PTOT/2 for RHF), packed
  Array1<double> PBETA{"DENSMAT.PBETA"};    // (P) beta density (PTOT/2 for RHF), packed
};
extern DensmatArea DENSMAT;

struct FockmArea {
  Array1<double> FALPHA{"FOCKM.FALPHA"};  // (P) Fock matrix (RHF or alpha), eV, packed
  Array1<double> FBETA{"FOCKM.FBETA"};    // (P) beta Fock matrix, eV, packed
};
extern FockmArea FOCKM;

struct EigvecArea {
  // (O*O) eigenvectors, one column per M.O., leading dimension NORBTOT: use eigvec()
  Array1<double> CALPHA{"EIGVEC.CALPHA"};
  Array1<double> EALPHA{"EIGVEC.EALPHA"};  // (O) eigenvalues, eV
  Array1<double> CBETAV{"EIGVEC.CBETAV"};  // (O*O) beta eigenvectors, stored as CALPHA
  Array1<double> EBETAV{"EIGVEC.EBETAV"};  // (O) beta eigenvalues, eV
};
extern EigvecArea EIGVEC;

// Element i of eigenvector j of CALPHA or CBETAV: the columns are NORBTOT long and follow one
// another from the start of the array, whatever the capacity O.
inline double& eigvec(Array1<double>& c, int i, int j) {
  const int n = MOLSPEC.NORBTOT;
  if (i < 1 || i > n || j < 1 || j > n) arrayBoundError(c.name(), i, j);
  return c(static_cast<int>(static_cast<long>(j - 1) * n + i));
}
inline double eigvec(const Array1<double>& c, int i, int j) {
  const int n = MOLSPEC.NORBTOT;
  if (i < 1 || i > n || j < 1 || j > n) arrayBoundError(c.name(), i, j);
  return c(static_cast<int>(static_cast<long>(j - 1) * n + i));
}

struct GradvecArea {
  Array1<double> GRAD{"GRADVEC.GRAD"};  // (V) heat-of-formation derivatives, kcal/mol per A or rad
  double GNORM = 0.0;                   // length of GRAD
};
extern GradvecArea GRADVEC;

}  // namespace quelt
