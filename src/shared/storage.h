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

struct MethodSetArea {
  // (E,22) the parameter tables by element code, one column per member: column k is member k of
  // MethodMember (shared/constants.h), which names each with its unit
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

// ---------------------------------------------------------------------------------------------
// Configuration interaction

// Capacities of the C.I.: active M.O.s, microstates kept, microstates generated, spin-exchange
// partners per microstate.
inline constexpr int kCiMicrostates = 100;
inline constexpr int kCiGenerated = 400;
inline constexpr int kCiPartners = 9;

struct CidimsArea {
  int NACTMO = 0;  // active M.O.s, at most 10
  int NMICRO = 0;  // microstates kept, at most 100
  int NCORE = 0;   // M.O.s below the active space
  int NCLGRP = 0;  // doubly occupied M.O.s (NCLOSED)
  int NOPGRP = 0;  // open-shell M.O.s (NOPENHI - NCLOSED)
  int NVIRT = 0;   // virtual M.O.s (NORBTOT - NOPENHI)
};
extern CidimsArea CIDIMS;

// (10,10,10,10) (ij|kl) over the active M.O.s, eV, all eight permutations filled; the
// derivative code overwrites it with derivatives of the same integrals
extern Array4<double> CIINTS;

struct CienerArea {
  Array2<double> XJ{"CIENER.XJ"};  // (10,10) J(i,j) = (ii|jj) of the active M.O.s, eV
  Array2<double> XK{"CIENER.XK"};  // (10,10) one half of (ii|jj) - (ij|ij), eV
};
extern CienerArea CIENER;

struct CimatArea {
  // (100 x 100) the C.I. matrix, used as a packed lower triangle of NMICRO rows, eV
  Array1<double> CIMATX{"CIMAT.CIMATX"};
  Array1<double> CIEIG{"CIMAT.CIEIG"};    // (100) C.I. eigenvalues, eV
  Array1<double> CIDIAG{"CIMAT.CIDIAG"};  // (100) microstate energies relative to the reference
  Array1<double> CIWORK{"CIMAT.CIWORK"};  // (100) work
  Array1<double> CIVEC{"CIMAT.CIVEC"};    // (100) eigenvector of the selected state
  // (100,100) C.I. eigenvectors in columns; the relaxation solver of the C.I. derivatives uses
  // this block for its small matrices once the selected vector is in CIVEC
  Array2<double> CIVECS{"CIMAT.CIVECS"};
};
extern CimatArea CIMAT;

struct MeciwArea {
  Array1<int> NALMIC{"MECIW.NALMIC"};  // (100) alpha electrons of each microstate
  Array1<int> NPART{"MECIW.NPART"};    // (100) spin-exchange partners of each microstate + 1
  Array2<int> IPART{"MECIW.IPART"};    // (100,9) indices of those partners
  int LOOP1 = 0;                       // loop indices shared by the C.I. matrix builder
  int LOOP2 = 0;                       //   and one of its element routines
  int LOOP3 = 0;
};
extern MeciwArea MECIW;

struct CiwrkArea {
  Array1<double> OCCREF{"CIWRK.OCCREF"};  // (10) reference occupancy per spin of each active M.O.
};
extern CiwrkArea CIWRK;

struct RotmatArea {
  // (3,3) frame of an atom pair for the analytical derivatives: columns sigma (along the bond),
  // pi1, pi2. Kept apart from the occupations below so the frame can never run into them.
  Array2<double> FRAME{"ROTMAT.FRAME"};
  Array2<int> MSALPH{"ROTMAT.MSALPH"};  // (10,400) alpha occupation of each C.I. microstate, 0/1
  Array2<int> MSBETA{"ROTMAT.MSBETA"};  // (10,400) beta occupation of each C.I. microstate, 0/1
};
extern RotmatArea ROTMAT;

// ---------------------------------------------------------------------------------------------
// Derivatives

struct DerivxArea {
  Array2<double> CARTXYZ{"DERIVX.CARTXYZ"};  // (3,N) Cartesian coordinates of the real atoms, A
  Array1<double> GPREV{"DERIVX.GPREV"};      // (V) the gradient on entry to the gradient driver
  Array1<double> VARVAL{"DERIVX.VARVAL"};    // (V) current value of each variable
  // (3,V) Cartesian derivatives, kcal/mol per angstrom: per real atom, or per real atom and cell
  // image for a periodic system (atom first, then cell), x, y, z in the first index
  Array2<double> CARTDER{"DERIVX.CARTDER"};
};
extern DerivxArea DERIVX;

struct DerivwArea {
  Array1<double> SCFERR{"DERIVW.SCFERR"};  // (V) full-SCF error function added to every gradient
};
extern DerivwArea DERIVW;

struct DerivsArea {
  Array1<double> AIDCOR{"DERIVS.AIDCOR"};  // (V) correction towards external derivatives, AIDER
};
extern DerivsArea DERIVS;

// cosine between the new gradient and the previous one; 1.0 and 99.99 set by the optimiser
extern double LSTEP;

// ---------------------------------------------------------------------------------------------
// Driver state

// The optimisers' shared matrix space, one block of reals with three views; only one view is in
// use at a time (a job runs one driver). Each accessor checks its own view's bounds.
struct OpthessArea {
  Array1<double> RAW{"OPTHESS"};  // (3V + V*V): large enough for every view
  // eigenvector-following scalars
  double EFSTLN = 0.0;  // length of the last step
  int EFMODE = 0;       // mode followed, 0 the lowest
  int EFCYCL = 0;       // step counter of the job
  int EFTSFL = 0;       // 1 transition-state search, 0 minimum
  int EFPRLV = 0;       // print level

  // Default optimiser and force constants: the packed symmetric matrix of order NVAR,
  // k = packedIndex(i, j), 1 .. V(V+1)/2.
  double& HPACKED(long k) { return at("OPTHESS.HPACKED", k, packedSize()); }
  // Eigenvector following: (V) vectors, then the (V,V) eigenvectors in columns (leading
  // dimension V, the capacity), ascending eigenvalues.
  double& EFOLDG(int i) { return at("OPTHESS.EFOLDG", i, cap()); }                // last gradient
  double& EFSTEP(int i) { return at("OPTHESS.EFSTEP", i, cap(), cap()); }         // last step
  double& EFMODV(int i) { return at("OPTHESS.EFMODV", i, cap(), 2L * cap()); }    // mode followed
  double& EFVECS(int i, int j) { return at2("OPTHESS.EFVECS", i, j, 3L * cap()); }
  // Trajectories, per variable i (1..V): k = 1, 2, 3 oldest, middle, newest window value, or
  // the coefficient A, B, C of the fitted parabola A + B t + C t^2.
  double& TRXYZ(int k, int i) { return at3("OPTHESS.TRXYZ", k, i, 0); }    // Cartesian window
  double& TRVEL(int k, int i) { return at3("OPTHESS.TRVEL", k, i, 3); }    // velocity window
  double& TRXYZ0(int i) { return at("OPTHESS.TRXYZ0", i, cap(), 6L * cap()); }  // first call
  double& TRCXYZ(int k, int i) { return at3("OPTHESS.TRCXYZ", k, i, 7); }  // coordinate fits
  double& TRCVEL(int k, int i) { return at3("OPTHESS.TRCVEL", k, i, 10); } // velocity fits
  double& TRINT(int k, int i) { return at3("OPTHESS.TRINT", k, i, 13); }   // internal window
  double& TRCINT(int k, int i) { return at3("OPTHESS.TRCINT", k, i, 16); } // internal fits

 private:
  long cap() const { return SIZES.variables; }
  long packedSize() const { return cap() * (cap() + 1) / 2; }
  double& at(const char* view, long i, long n, long offset = 0) {
    if (i < 1 || i > n) arrayBoundError(view, i);
    return RAW(static_cast<int>(offset + i));
  }
  double& at2(const char* view, int i, int j, long offset) {
    if (i < 1 || i > cap() || j < 1 || j > cap()) arrayBoundError(view, i, j);
    return RAW(static_cast<int>(offset + (j - 1) * cap() + i));
  }
  // a (3,V) view starting after `blocks` V-long blocks
  double& at3(const char* view, int k, int i, long blocks) {
    if (k < 1 || k > 3 || i < 1 || i > cap()) arrayBoundError(view, k, i);
    return RAW(static_cast<int>(blocks * cap() + 3L * (i - 1) + k));
  }
};
extern OpthessArea OPTHESS;

// (V,V) each, leading dimension V (the capacity); their roles depend on the driver
extern Array2<double> HESS1;
extern Array2<double> HESS2;
extern Array2<double> HESS3;

struct NllsqsArea {
  // (6) reals: 2 the step factor, 3 SSQ, 4 length of the current direction; 1, 5, 6 not used
  Array1<double> NLREAL{"NLLSQS.NLREAL"};
  Array1<double> NLRESID{"NLLSQS.NLRESID"};  // (V) gradient at the current point (residuals)
  Array1<double> NLXSAV{"NLLSQS.NLXSAV"};    // (V) variables saved for a restart
  // (7) integers: 1 NSCF at the last dump, 2 cycle, 3 cycles since the last orthogonal search,
  // 4 orthogonal-search index, 5 NCALLS at the last dump; 6, 7 not used
  Array1<int> NLINT{"NLLSQS.NLINT"};
};
extern NllsqsArea NLLSQS;

struct SrchvArea {
  // (V) gradient at the previous best point of the last line search; also the displaced
  // gradients of a finite-difference Hessian
  Array1<double> GNEXT1{"SRCHV.GNEXT1"};
  Array1<double> GMIN1{"SRCHV.GMIN1"};  // (V) gradient at the best point of the last line search
};
extern SrchvArea SRCHV;

struct ReactwArea {
  double RW1 = 0.0;     // not used
  double AMIN = 0.0;    // line-search step of the best point of the last search
  double ANEXT = 0.0;   // line-search step of the previous best point
  double RW4 = 0.0;     // not used
  double BARLEN = 0.0;  // bar length of the two-geometry search; applied above 0.0001
  Array2<double> REFGEO{"REACTW.REFGEO"};  // (3,N) the other structure's geometry
  Array2<double> WORK{"REACTW.WORK"};      // (3,N) work: difference to the other structure
};
extern ReactwArea REACTW;

struct PathksArea {
  Array1<double> PKHEAT{"PATHKS.PKHEAT"};  // (200) heat of each path point, kcal/mol
  int PKNEXT = 0;                          // next point
  double PKCURV = 0.0;                     // path coordinate's value at the current point
};
extern PathksArea PATHKS;

struct PathsvArea {
  Array2<double> PSVARS{"PATHSV.PSVARS"};  // (3,V) variables of the last three points
  double PSC1 = 0.0;                       // path value of the oldest of those points
  double PSC2 = 0.0;                       // of the middle one
  double PSC3 = 0.0;                       // of the newest
  int PSNEXT = 0;                          // next point
};
extern PathsvArea PATHSV;

inline constexpr int kGridPoints = 529;  // 23 x 23

struct GridwArea {
  Array1<double> GWHEAT{"GRIDW.GWHEAT"};  // (529) heats in the order computed, kcal/mol
  int GWDONE = 0;                         // points done
  int GWROW = 0;                          // current row
  int GWCOL = 0;                          // current column
  int GWPOS = 0;                          // position of the point within its row
  int GWDIR = 0;                          // direction along the row, +1 or -1
  double GWVAL1 = 0.0;                    // first variable's current value
  double GWVAL2 = 0.0;                    // second variable's current value
};
extern GridwArea GRIDW;

struct DrckeepArea {
  Array2<int> DKVARS{"DRCKEEP.DKVARS"};  // (2,V) kept (atom, coordinate) pairs
  int DKCOUNT = 0;                       // pairs kept
  int DKFLAG = 0;                        // 1 when the job's first variable belonged to atom 1
};
extern DrckeepArea DRCKEEP;

// ---------------------------------------------------------------------------------------------
// Work areas

// A block of reals that its users lay out in their own ways: linear access, or a matrix with
// the leading dimension the user chooses, both checked against the whole block.
struct RawArea {
  Array1<double> RAW;
  explicit RawArea(const char* name) : RAW(name) {}
  double& at(long k) {
    if (k < 1 || k > RAW.size()) arrayBoundError(RAW.name(), k);
    return RAW(static_cast<int>(k));
  }
  double& at(int i, int j, int ld) {
    if (i < 1 || i > ld || j < 1) arrayBoundError(RAW.name(), i, j);
    return at(static_cast<long>(j - 1) * ld + i);
  }
};

// Blocks of equal consecutive arrays of reals: array k (1..count) element i (1..length).
struct BlockArea {
  Array1<double> RAW;
  long length = 0;  // elements per array
  explicit BlockArea(const char* name) : RAW(name) {}
  double& ARR(int k, long i) {
    if (i < 1 || i > length || k < 1 || static_cast<long>(k) * length > RAW.size())
      arrayBoundError(RAW.name(), k, i);
    return RAW(static_cast<int>((k - 1) * length + i));
  }
  // first element of array k, for a routine handed the array as a whole
  double* start(int k) {
    if (k < 1 || static_cast<long>(k) * length > RAW.size()) arrayBoundError(RAW.name(), k);
    return RAW.raw() + (k - 1) * length;
  }
};

// Four packed (P) arrays: 1, 2 previous alpha densities and their diagonals for the
// extrapolation, 3, 4 the beta ones. Also borrowed whole (4P reals) for the table of the
// C.I. integral code and the coordinate Jacobian, both of which may run past array 1.
extern BlockArea SCFOLD;
// One array of O(O+1) reals and three more of the same length: the large matrices of the
// orbital interpolation (SCFOLD1 array 1, SCFSCR arrays 1-3), also lent to the band-structure
// and the C.I. derivative code.
extern BlockArea SCFOLD1;
extern BlockArea SCFSCR;

struct SrcheArea {
  double SELCON = 0.0;  // SCF tolerance of the current SCF call
};
extern SrcheArea SRCHE;

inline constexpr int kSplinePoints = 12;

struct SplinwArea {
  int SNPT = 0;                     // tabulated points, at most 12
  double SLOW = 0.0;                // lower search limit
  double SHIGH = 0.0;               // upper search limit
  double SXMIN = 0.0;               // predicted minimum: position
  double SEMIN = 0.0;               //   energy, eV
  double SDEMIN = 0.0;              //   derivative
  Array1<double> X{"SPLINW.X"};     // (12) positions, increasing
  Array1<double> F{"SPLINW.F"};     // (12) energies, eV
  Array1<double> DF{"SPLINW.DF"};   // (12) derivatives dE/dX
};
extern SplinwArea SPLINW;

struct SwapwArea {
  Array1<double> SWAPV1{"SWAPW.SWAPV1"};  // (O) reference orbital being followed
  Array1<double> SWAPV2{"SWAPW.SWAPV2"};  // (O) its second copy
};
extern SwapwArea SWAPW;

struct Fock2wArea {
  Array1<int> TRIOFF{"FOCK2W.TRIOFF"};    // (O) i(i-1)/2
  Array1<int> TRIOFF1{"FOCK2W.TRIOFF1"};  // (O) i(i-1)/2 + i, the diagonal position
  Array1<int> JINDEX{"FOCK2W.JINDEX"};    // (256) Coulomb index 10(ij-1)+kl per (i,j,k,l), l fastest
  Array1<int> KINDEX{"FOCK2W.KINDEX"};    // (256) exchange index 10(ik-1)+jl, same order
  Array2<int> JLIST{"FOCK2W.JLIST"};      // (16,10) the Coulomb indices of each packed pair ij
  int NOTVEC = 0;                         // 1 when the system has no translation vectors
};
extern Fock2wArea FOCK2W;

struct GausstbArea {
  // (6,5,2) six-Gaussian expansions of Slater functions of unit exponent, by primitive k 1-6,
  // principal quantum number n 1-5 and shell l (1 s, 2 p), k fastest
  Array1<double> GTCOEF{"GAUSSTB.GTCOEF"};  // contraction coefficients
  Array1<double> GTEXPN{"GAUSSTB.GTEXPN"};  // exponents
  double& COEF(int k, int n, int l) { return GTCOEF(index(GTCOEF, k, n, l)); }
  double& EXPN(int k, int n, int l) { return GTEXPN(index(GTEXPN, k, n, l)); }

 private:
  static int index(const Array1<double>& t, int k, int n, int l) {
    if (k < 1 || k > 6 || n < 1 || n > 5 || l < 1 || l > 2) arrayBoundError(t.name(), k, n, l);
    return (l - 1) * 30 + (n - 1) * 6 + k;
  }
};
extern GausstbArea GAUSSTB;

struct RotatwArea {
  Array1<double> XAXIS{"ROTATW.XAXIS"};  // (3) unit vector of the pair axis
  Array1<double> YAXIS{"ROTATW.YAXIS"};  // (3) first perpendicular axis
  Array1<double> ZAXIS{"ROTATW.ZAXIS"};  // (3) second perpendicular axis
  Array2<double> CORE{"ROTATW.CORE"};    // (4,2) the pair's core terms
  Array1<double> CREXP{"ROTATW.CREXP"};  // (E) per-element exponents for chromium pairs
};
extern RotatwArea ROTATW;

struct DcartiArea {
  Array2<int> SAVRNG{"DCARTI.SAVRNG"};  // (2,3) saved SOLIDS.CELLRNG
};
extern DcartiArea DCARTI;

struct DerconArea {
  Array1<double> RI{"DERCON.RI"};  // (22) the pair's local two-electron integrals, eV
};
extern DerconArea DERCON;

struct DrvtmpArea {
  Array1<double> DG{"DRVTMP.DG"};        // (22) derivatives of the local integrals
  Array1<double> DW{"DRVTMP.DW"};        // (100) molecular-frame integral derivatives
  Array2<double> DFRAME{"DRVTMP.DFRAME"};  // (3,3) derivative of the pair frame
};
extern DrvtmpArea DRVTMP;

// Work of the non-variational derivatives, laid out by their users: each O*O reals.
extern RawArea D22WRK;  // response products of the relaxation solver
extern RawArea DNVWRK;  // the rotations U (NORBTOT, NORBTOT) and further solver work
extern RawArea DNVIDX;  // scaled orbital-energy differences, one per rotation pair

struct DipchgArea {
  Array1<double> DIPVEC{"DIPCHG.DIPVEC"};  // (3) dipole vector, debye
  Array1<double> CHARGE{"DIPCHG.CHARGE"};  // (N) net charge of each real atom
};
extern DipchgArea DIPCHG;

// (N) net charge of each real atom, set by every results report
extern Array1<double> MULLW;

// (V*V) scratch of the molecule set-up, the results report, the force constants and the
// properties, each laying it out its own way
extern RawArea SCRAREA;

// ESP: atoms, sampling points and their potentials, and the charge fit.
struct EspgeoArea {
  Array2<double> ESPXYZ{"ESPGEO.ESPXYZ"};  // (3,N) coordinates of the ESP atoms, angstrom
  Array1<int> ESPZ{"ESPGEO.ESPZ"};         // (N) atomic number of each ESP atom
  int NESPAT = 0;                          // ESP atoms
  int NESPPT = 0;                          // sampling points
};
extern EspgeoArea ESPGEO;

struct EspworkArea {
  Array2<double> PTXYZ{"ESPWORK.PTXYZ"};    // (3,50000) sampling points, angstrom
  Array1<double> PTACC{"ESPWORK.PTACC"};    // (50000) electronic potential accumulator
  Array1<double> PTPOT{"ESPWORK.PTPOT"};    // (50000) total potential, atomic units
  Array1<double> ATRAD{"ESPWORK.ATRAD"};    // (N) scaled radius of each atom, surface build
  Array1<int> ATSURF{"ESPWORK.ATSURF"};     // (N) surface flag of each atom, surface build
};
extern EspworkArea ESPWORK;

struct EspfwArea {
  // (N+4, N+4) normal matrix of the charge fit, leading dimension N+4, so that n atoms and the
  // four constraints always fit; its contiguous copy for the inversion; right-hand side and
  // solution (charges, then the Lagrange multipliers)
  Array2<double> FITA{"ESPFW.FITA"};
  Array1<double> FITACP{"ESPFW.FITACP"};  // ((N+4)^2) contiguous copy of the used block of FITA
  Array1<double> FITB{"ESPFW.FITB"};      // (N+4) right-hand side
  Array1<double> FITQ{"ESPFW.FITQ"};      // (N+4) solution
};
extern EspfwArea ESPFW;

extern RawArea ESPFS;   // (N+4) further work of the charge fit, laid out by its user
extern RawArea ESPORB;  // (O) orbital work of the potential, laid out by its user

struct NaicwArea {
  Array1<int> IWORK{"NAICW.IWORK"};  // (N) integer work of the ESP code, laid out by its user
};
extern NaicwArea NAICW;

// The ESP code's tables: the Gaussian primitives of the contracted functions (up to six per
// orbital) and the Boys-function table with its factorials.
struct EspinitArea {
  Array1<double> PRCOEF{"ESPINIT.PRCOEF"};  // (6*O) normalised contraction coefficient
  Array1<double> PREXPN{"ESPINIT.PREXPN"};  // (6*O) exponent, per square bohr
  Array2<double> PRXYZ{"ESPINIT.PRXYZ"};    // (3,6*O) centre, bohr
  Array1<int> PRTYPE{"ESPINIT.PRTYPE"};     // (6*O) 0 s, 1 p
  Array1<int> PRDIR{"ESPINIT.PRDIR"};       // (6*O) 0 for s, 1-3 for x, y, z
  Array1<int> PRATOM{"ESPINIT.PRATOM"};     // (6*O) owning atom
  Array2<double> BOYS{"ESPINIT.BOYS"};      // (9,821) F_m(T) at (m+1, k+1), T = 0.05 k
  Array1<double> RFACT{"ESPINIT.RFACT"};    // (8) 1/j! at j+1, j = 0..7
  Array1<double> DFACT{"ESPINIT.DFACT"};    // (12) double factorials at M+2, M = -1..10
};
extern EspinitArea ESPINIT;

}  // namespace quelt
