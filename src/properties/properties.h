// Properties: the finite-field polarisabilities, the electrostatic-potential charges and the
// interface records for a modelling package. They start from the job's converged SCF in the
// shared areas; the polarisabilities run their field SCFs through the drivers' energy call.
//
// Array arguments are raw double* to element 1 (the 1-based convention of the shared areas);
// eigenvector sets have leading dimension NORBTOT, one M.O. per column; packed symmetric
// matrices are lower triangles by rows (packedIndex in shared/array.h).
#pragma once
#include <functional>

namespace quelt {

// ---- Polarisabilities and the interface records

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
