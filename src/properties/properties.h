// Properties: the analyses the results report adds on request (populations in the Slater basis,
// bond orders and valencies, the bonding share of each molecular orbital), the data files for
// outside graphics programs, and the electrostatic-potential charges. They read the final
// matrices of the job from the shared areas.
//
// Array arguments are raw double* to element 1 (the 1-based convention of the shared areas);
// eigenvector sets have leading dimension NORBTOT, one M.O. per column; packed symmetric
// matrices are lower triangles by rows (packedIndex in shared/array.h).
#pragma once
#include <complex>
#include <functional>
#include <vector>

namespace quelt {

// Mulliken analysis: rebuilds the overlap S from the one-electron matrix H (packed; H is left
// destroyed, SCOPY packed receives S), forms S^-1/2, writes FOR013/FOR023 under GRAPH and prints
// the orbital-pair populations with gross populations on the diagonal under MULLIK. C, CBETAV,
// the eigenvalues, WORKSQ (the Fock matrix) and WORKP (the total density) are left intact: the
// square work lives in two work matrices taken and released on each call.
void MULLIK(const double* C, const double* CBETAV, int UHF, double* H, const double* WORKSQ, int NORBTOT,
            const double* WORKP, double* SCOPY, const double* EIGS, const double* EBETAV);

// Prints FACTOR times the inter-atomic part of C(.,i)^T P C(.,i) for every M.O. i of C (NORBTOT
// x NORBTOT), P the packed total density.
void MOLVAL(const double* C, const double* P, int NORBTOT, double FACTOR);

// Prints the bond-index matrix between the real atoms from the packed total density P, with the
// atomic valencies on its diagonal.
void BONDS(const double* P);

// ---- localised orbitals, the bond-frame density and the energy partitioning ----

// Localises the first NOCCUP columns of C (leading dimension NORBTOT) by Jacobi sweeps that
// maximise the sum of squared atomic populations, prints the sweeps, the composition of each
// localised orbital and the orbitals with their energies; C and EIG are restored on return.
void LOCAL(double* C, int NORBTOT, int NOCCUP, double* EIG);

// The sweeps of LOCAL on C alone. afterRotation, when given, is called after every rotation.
struct LocalisationCourse {
  int sweeps = 0;       // sweeps made
  double value = 0.0;   // sum over occupied orbitals and atoms of the squared populations
};
LocalisationCourse localiseOrbitals(double* C, int NORBTOT, int NOCCUP,
                                    const std::function<void()>& afterRotation = {});

// The bond orders split into sigma, pi and delta components, each atom pair's density block
// taken in the pair's own frame; prints the component table.
void DENROT();

// The per-atom and per-pair energy terms (eV) that the three partitioning listings print.
// Pair arrays are packed lower triangles over atoms (packedIndex(A, B) - 1, A >= B), zero on
// the diagonal.
struct EnergyPartition {
  int n = 0;                                       // real atoms
  std::vector<double> EAU, EAE;                    // one-centre one- and two-electron terms
  std::vector<double> RES, EXC, EE, EN, NN, DIST;  // resonance, exchange, repulsion, attraction,
                                                   // core-core, distance (angstrom)
  double EONEU = 0, EONEE = 0, EONE = 0;           // one-centre sums
  double SRES = 0, SEXC = 0, SEE = 0, SEN = 0, SNN = 0, ELEC = 0, ETWO = 0, ETOT = 0;
  double coulomb(long k) const { return EE[k] + EN[k] + NN[k]; }
  double pairTotal(long k) const { return RES[k] + EXC[k] + coulomb(k); }
};
// The terms from the packed matrices H, PA, PB, P, the atomic populations Q and the Cartesian
// coordinates (3 per atom); mindo selects the MINDO/3 formulae, gaussians the Gaussian core terms.
EnergyPartition partitionEnergyTerms(bool mindo, bool gaussians, const double* H, const double* PA,
                                     const double* PB, const double* P, const double* Q, const double* CARTXYZ);
// The common start of the three listings: a system with translation vectors is refused with a
// message (false); otherwise PB becomes a copy of PA for RHF (UHF 0) and e receives the terms,
// with the MINDO/3 formulae when the keyword line holds mindoKey.
bool startPartition(int UHF, const char* mindoKey, const double* H, const double* PA, double* PB, const double* P,
                    const double* Q, const double* CARTXYZ, EnergyPartition& e, bool& mindo);
// The parts of the listings that two of them share: the title by method, the headings of the
// one-centre table of ENPARP and ENPARM, and their summary.
void printPartitionTitle(bool mindo);
void printOneCentreHeadings();
// The one-centre table of ENPARP and ENPARM: perLine atoms a block, with the templates of the
// atom line, the EA U and EA E lines and the total line.
struct OneCentreLayout {
  int perLine;
  const char *atoms, *u, *e, *total;
};
void printOneCentreTable(const EnergyPartition& e, const OneCentreLayout& layout);
void printPartitionSummary(const EnergyPartition& e);

// The three listings of the energy partitioning: one line per atom and pair; pairs grouped by
// atom with the bonded and non-bonded sums; atom-by-atom matrices. UHF 0 copies PA over PB.
void ENPART(int UHF, const double* H, const double* PA, double* PB, const double* P, const double* Q,
            const double* CARTXYZ);
void ENPARP(int UHF, const double* H, const double* PA, double* PB, const double* P, const double* Q,
            const double* CARTXYZ);
void ENPARM(int UHF, const double* H, const double* PA, double* PB, const double* P, const double* Q,
            const double* CARTXYZ);
// Copies the packed pair values (A, B), B < A, of V into row B, column A of the n x n matrix A
// (leading dimension LD), leaving the diagonal alone.
void VECMAT(const double* V, double* A, int LD, int n);
// Prints the n x n matrix A (leading dimension LD) by atoms in blocks of 10 columns; MODE 1
// first copies the upper triangle into the lower, 2 the lower into the upper, 3 prints as it is.
void EMATPR(double* A, int LD, int n, int MODE);

// ---- Polarisabilities, polymer bands and the interface records

// Finite-field polarisabilities of the job's molecule: makes the job Cartesian with no variables
// (on the principal axes unless LET), computes the zero-field heat and hands it to FFHPOL. A
// polymer is refused with a message. The job stays Cartesian afterwards.
void POLAR();
// Dipole, polarisability and the two hyperpolarisabilities from 36 SCF runs under uniform fields,
// by energy (E4) and dipole (DIP) differences, printed; HEAT the zero-field heat (kcal/mol),
// ATPOLSUM the sum of the additive atomic polarisabilities (cubic angstrom). Ends with the field
// off and the zero-field SCF in the shared areas again.
void FFHPOL(double HEAT, double ATPOLSUM, double* WORK);
// Dipole (debye, VECTOR(3)) of the current total density: point charges and s-p hybrid terms,
// with the sign the field runs difference.
void DIPIND(double* VECTOR);
// The function that stands in for DIPIND in the field runs when a unit test sets it (the heats
// come through driverEnergy, drivers/drivers.h); production code leaves it empty.
using DipoleSource = std::function<void(double* VECTOR)>;
extern DipoleSource dipoleForTests;

// Band curves of a chain of N / NCELL cells from the packed matrix F of order N: at each k of
// 0, STEP, ..., 0.5 the eigenvalues of the cell's folded Hermitian matrix H (NCELL x NCELL, single
// precision) into W and then BANDS (NCELL x k-points, band fastest). MODE 2: F the Fock matrix
// (eV), bands printed and their density of states; MODE 1: F the mass-weighted force constants,
// bands printed in cm-1, then the run stops. FSQ (N x N) receives F unpacked.
void BRLZON(const double* F, double* FSQ, int N, std::complex<float>* H, float* W, double* BANDS, int NCELL,
            double STEP, int MODE);
// Density of states of NBAND band curves at NK k-points (BANDS is overwritten) in NBIN bins of
// [EMIN, EMAX], normalised to one state per band, printed.
void DOFS(double* BANDS, int NBAND, int NK, double* DOS, int NBIN, double EMIN, double EMAX);
// The band structure of " K=": checks the request (the run stops with a message unless
// 0 < STEP <= 0.5 and the bands fit into BANDCAP reals of BANDS), then BRLZON with FSQ, BANDS and
// its own single-precision work.
void bandStructure(const double* F, int N, int NCELL, double STEP, int MODE, double* FSQ, double* BANDS, long BANDCAP);
// The atoms of the unit cell for " K=" at column K of the keyword line: the first number after
// the next comma, rounded; the run stops with a message unless it names 1 to NATREAL atoms.
int bandCellAtoms(int K);
// k-points of a band structure with the step STEP.
int bandKPoints(double STEP);
// Stops the run with a message unless 0 < STEP <= 0.5 and NCELL bands at every k-point fit
// into CAPACITY reals.
void checkBandRequest(double STEP, int NCELL, long CAPACITY);

// Text records for a modelling package on unit 16 (connected to "fort.16" unless a caller
// connected it first). A failed write prints the writer's error text on the listing; the run
// goes on. Mulliken populations and charges from the packed density P (FLAG 0: header only):
void QLTPOP(const double* P, int FLAG);
// The molecule summary: N atoms (XYZ 3 per atom, charges Q), K, the orbital energies EIG around
// NOCCUP, heat, ionisation potential, charge and dipole.
void QLTSYB(int N, const double* XYZ, const double* Q, int K, const double* EIG, int NOCCUP, double HF, double IP,
            int ICHARGE, double DIP);
// The packed bond-index matrix B of order N.
void QLTBDS(const double* B, int N);
// Connects unit 16 to its default file when nothing else has.
void connectInterfaceUnit();

// ---- Electrostatic-potential charges: sampling points, the potential there, the charge fit

// The ESP charges of the current geometry and wavefunction: sampling points (SCALE=, DEN=,
// SCINCR=, NSURF= or WILLIAMS), then POTCAL; prints the time taken.
void ESP();
// Appends the points of one van der Waals surface (radii times SCALE, DEN points per square
// angstrom) to ESPWORK; LAYER is not used. Stops the run on a zero point count, more than 200
// neighbours of an atom or more points than ESPWORK holds.
void SURFAC(double SCALE, double DEN, int LAYER);
// Up to N unit vectors on latitude rings into U (3 x N); N becomes the number made.
void GENUN(double* U, int& N);
// 1 when the point P grown by RP lies strictly inside one of the NBRCNT spheres (centres NBRCEN,
// 3 per sphere, radii NBRRAD), else 0.
int COLLID(const double* P, double RP, const double* NBRCEN, const double* NBRRAD, int NBRCNT);
// Squared distance of two points.
double DIST2(const double* A, const double* B);
// The Williams grid: points 0.8 angstrom apart in a shell about the atoms, into ESPWORK.
void PDGRID();
// The potential (atomic units) at every point into ESPWORK.PTPOT, each point's share of the
// fit's right-hand side added to ESPFW.FITB; FOR021 under POTWRT. Refuses atoms whose orbital
// count is not 0, 1 or 4.
void ELESP();
// The three-Gaussian expansions into GAUSSTB (first three primitive slots, the others zero).
void SETUP3();
// F = F_M(T), the Boys function of order M, for the table of the potential integrals.
void FSUB(int M, double T, double& F);
// The electrons' potential from the pairs with an s function, and from the p-p pairs, added to
// ESPWORK.PTACC; both checkpoint to ESP.DUMP and resume from it under ESPRST.
void NAICAS();
void NAICAP();
// Potential, fit and printout of the ESP charges.
void POTCAL();
// Least-squares charges of N atoms (ATOMS 3 x N, angstrom) to the potentials V at NPTS points
// (POINTS 3 x NPTS, angstrom), with the total CHARGE and, for IDIP != 0, the dipole (debye) as
// constraints; the charges and multipliers into ESPFW.FITQ, the right-hand side ESPFW.FITB(1..N)
// as ELESP formed it. RMS in kcal/mol, RRMS relative. False, with nothing fitted, when the
// normal matrix is singular.
bool ESPFIT(int IDIP, int N, int NPTS, int CHARGE, const double* V, const double* POINTS, const double* ATOMS,
            double DIPX, double DIPY, double DIPZ, double& RMS, double& RRMS);

}  // namespace quelt
