// Geometry drivers: the optimisers that move the geometry to lower heats of formation, with the
// line search, the GDIIS extrapolation and the restart file that lets a long optimisation
// resume. Every energy comes from the energy evaluator COMPFG.
//
// Vectors of optimisation variables are passed as raw double* to element 1 (the 1-based
// convention of the shared areas), NVAR elements long; packed symmetric matrices are lower
// triangles by rows (packedIndex in shared/array.h).
#pragma once
#include <functional>
#include <string>

#include "derivatives/derivatives.h"
#include "electronic/electronic.h"
#include "shared/array.h"
#include "shared/format.h"

namespace quelt {

// ---- The energy the drivers see

// The function that stands in for COMPFG when a unit test sets it; production code leaves it
// empty, and then every driver energy is exactly a COMPFG call.
using DriverEnergy = std::function<void(const double* X, bool integrals, double& heat, bool fullSCF,
                                        double* GRAD, bool wantGradient)>;
extern DriverEnergy driverEnergyForTests;
// The drivers' energy call: COMPFG with the same arguments, unless a test stands in.
inline void driverEnergy(const double* X, bool integrals, double& heat, bool fullSCF, double* GRAD,
                         bool wantGradient) {
  if (driverEnergyForTests)
    driverEnergyForTests(X, integrals, heat, fullSCF, GRAD, wantGradient);
  else
    COMPFG(X, integrals, heat, fullSCF, GRAD, wantGradient);
}

// ---- The default optimiser

// Minimises the heat FUNCT (kcal/mol, out) over the NVAR variables XPARAM (in: start, out:
// final) by BFGS (DFP with "DFP") on the inverse Hessian OPTHESS.HPACKED, with line searches,
// GDIIS steps, the time budget and restart dumps; sets ITCOUNT.TERMCODE on every exit.
void FLEPO(double* XPARAM, int NVAR, double& FUNCT);
// Searches the heat along the direction PVECT from XPARAM by parabolic interpolation (energies
// only) and returns the lowest point seen in XPARAM, ALPHA and FUNCT. OKF in: 1 when the caller
// already counts the search a success, out: 1 when a point below the start heat was found (or
// in GDIIS mode). IC in: 1 for a GDIIS start point (one trial step), out: 1 when the SCF arrays
// hold the returned point, 2 otherwise. DOTT: the expected slope at alpha 0 (negative).
void LINMIN(double* XPARAM, double& ALPHA, double* PVECT, int NVAR, double& FUNCT, int& OKF, int& IC, double DOTT);
// Copies a point record: B = A, D = C, Y(1..N) = X(1..N), Q = T.
void EXCHNG(double A, double& B, double C, double& D, const double* X, double* Y, double T, double& Q, int N);
// GDIIS: adds the current point (XPARAM, GRAD, FUNCT) to the history and returns in XNEW, GNEW
// and FNEW the combination of the stored points with the smallest error vector -H g (H the
// packed inverse Hessian HESS); XNEW and GNEW stay the current point when no combination is
// acceptable. FIRST = 1 clears the history first and is set to 0.
void DIIS(double* XNEW, const double* XPARAM, double* GNEW, const double* GRAD, double& FNEW, double FUNCT,
          const double* HESS, int NVAR, int& FIRST);
// The GDIIS history: appends the current point, dropping the oldest when MRESET (at most 15 and
// at most NVAR/2) are stored; FIRST = 1 clears it and is set to 0. XSET and GSET hold the
// points one after another (NVAR each), ESET their heats.
void SPACE(int MRESET, int& MSET, const double* XPARAM, const double* GRAD, double FUNCT, int NVAR, double* XSET,
           double* GSET, double* ESET, int& FIRST);

// ---- Restart file of the default optimiser and the path drivers

// The default optimiser's state between cycles that the restart file carries beside the
// variables, the gradients and the inverse Hessian.
struct FlepoRestart {
  int mode = 0;              // 0 read the files back, 1 write them at a time-out, 2 write silently
  int cycle = 0;             // cycles done in this call
  int sinceReset = 0;        // cycles since the inverse Hessian was reset
  int evaluations = 0;       // energy and gradient evaluations
  int resetRequest = 0;      // 1: the next cycle resets the inverse Hessian
  int nscf = 0;              // SCF calculations so far (ITCOUNT.NSCF)
  double alpha = 0.0;        // step along the last direction
  double cosine = 0.0;       // cosine between the last direction and the downhill gradient
  double dirNorm = 0.0;      // length of the last direction
  double predictedDrop = 0.0;  // heat drop the last line search expected, kcal/mol
  double trialStep = 0.0;    // step of the next Hessian reset's trial point
  double petersHeat = 0.0;   // reference heat of the gradient-component test, kcal/mol
  double longest = 0.0;      // longest cycle, s
  double timeUsed = 0.0;     // time used when written, s
};

// STATE.mode 0 reads FOR009 and FOR010 back into the arguments and STATE (stopping when there
// is no restart file), 1 writes them at a time-out with the instructions to resume, 2 writes
// them silently. The other arguments: time used (s), variables, trial gradient, stored
// variables (NVAR each), heat.
void DFPSAV(double& TOTIME, double* XPARAM, double* GD, double* XLAST, double& FUNCT, FlepoRestart& STATE);
// A resuming path or grid driver's read of the restart files: its state (PATHSV, PATHKS or
// GRIDW, as the keywords say) and the variables; the optimiser reads the files again for its
// own part when it starts.
void restorePathState();

// ---- Transition state between two geometries, reaction paths and grids

// A SADDLE job: reads the second geometry, then shortens the bar between the two structures
// point by point, optimising one of them on it (the lower, as a rule), and reports the last
// structure and the transition state interpolated between the two; HFORM (out) is the heat of
// that estimate.
void REACT1(double& HFORM);
// A reaction path over the list of values of the path coordinate, each point optimised from a
// quadratic extrapolation of the last three and followed by the results report.
void PATHS();
// The next point's variables OPTVAR.XPARAM at the path value R, from the parabola through the
// last three points of PATHSV (values PSC1..PSC3, variables PSVARS), a line when their values
// give no parabola; the last point's variables instead when the prediction moves any of them
// by more than 0.2. The history moves down one place, R becoming the newest value.
void extrapolatePath(double R);
// A reaction path of POINT= points, STEP= apart, from the path coordinate's value in the
// geometry; prints and archives the profile of coordinates and heats.
void PATHK();
// A grid over the two path coordinates, STEP1= and STEP2= apart, 11 x 11 points, 23 x 23 with
// " MAX", else POINT1= x POINT2=; prints and archives the table of heats and writes the plot
// file UMP.
void GRID();

// ---- Vibrations and thermodynamics

// Centre and principal axes of the NATREAL atoms CARTXYZ (3, NATREAL), angstrom: MODE below 1
// plain centroid and unit weights, 1 or more centre of mass with the ISOMASS masses. Moves the
// atoms to the centre (no rotation), returns MOLWT (amu) and the axes EVEC (3, 3), one per
// column, right-handed. The first call of a job with MODE above 0 prints the molecular weight
// and, without "RC=", the rotational constants and moments; that call alone sets A <= B <= C
// (cm-1; C = 0 for a linear molecule).
void AXIS(double* CARTXYZ, int NATREAL, double& A, double& B, double& C, double& MOLWT, int MODE, double* EVEC);
// Adds the three translations and three rotations of the atoms in XYZREF (recentred there),
// mass-weighted when MODE = 1, with the weights SHIFT(6) = 500, 600, ..., 1000 to the packed
// matrix F of order 3 NATREAL; with translation vectors only the translations.
void FRAME(double* F, int NATREAL, int MODE, double* SHIFT);
// Vibrational analysis of the packed half-scale Cartesian force-constant matrix FCMAT (millidyne
// per angstrom, order n = 3 NATREAL): FREQ(n) in cm-1 in the order of the eigenvalues, negative
// when imaginary, the six (five for a linear molecule) trivial modes last; NORMCO(n, n), leading dimension n, one mode per column;
// RMASS(n) reduced masses and TRAVEL(n) travels. FREQFLAG true: NORMCO as Cartesian
// displacements and FCMAT restored; false: NORMCO mass-weighted unit vectors and FCMAT the
// mass-weighted matrix. With " K=" the phonon bands are wanted instead and the run ends.
void FREQCY(double* FCMAT, double* FREQ, double* NORMCO, double* RMASS, double* TRAVEL, bool FREQFLAG);
// Prints which bonded atom pairs carry the energy of every vibration of 50 cm-1 or more: the
// coordinates CARTXYZ (3, N), the frequencies FREQ, total transition dipoles DIPT, travels and
// reduced masses per mode, the mass-weighted modes NORMCO (N, N) and the mass-weighted packed
// force-constant matrix F; sets N = 3 NATREAL and fills R with the packed atom-pair distances
// (pair I > J at (I-1)(I-2)/2 + J). The pair energies are kept in FOCKM.FALPHA.
void ANAVIB(const double* CARTXYZ, const double* FREQ, const double* DIPT, int& N, const double* NORMCO, double* R,
            const double* F, const double* TRAVEL, const double* RMASS);
// Prints the ideal-gas partition functions, enthalpies, heat capacities and entropies over the
// temperatures of "THERMO(t1,t2,step)" (default 200 to 400 K by 10) from the rotational
// constants A <= B <= C (cm-1), LINEAR (non-zero for a linear molecule), the symmetry number
// SYM, the molecular weight WT (amu), the NVIBR frequencies FREQ (cm-1; replaced here by their
// absolute values) and the heat of formation HEAT (kcal/mol) at 298 K.
void THERMO(double A, double B, double C, int LINEAR, double SYM, double WT, double* FREQ, int NVIBR, double HEAT);

// ---- Force constants and vibrations

// A force-constant job (FORCE, THERM, IRC=): the gradient check with an optimisation first
// when it is too large, the force-constant matrix and the analyses the keywords ask for; the
// job's geometry is put back afterwards.
void FORCE();

// The Cartesian force-constant matrix of the real atoms by central differences of gradients:
// FCMAT (packed, order NVAR = 3 x real atoms, out) at half scale in millidyne per angstrom, the
// dipole derivatives DIPDER (3, NVAR, out) and HEAT (restored on a restart); TIMSCF and TIMDER
// the times of one SCF and one gradient (TIMSCF -1.0 when unknown); NVIBR is set to -1 when the
// time budget ran out and the restart file was written.
void FMAT(double* FCMAT, int& NVIBR, double TIMSCF, double TIMDER, double* DIPDER, double& HEAT);
// The restart file of the force-constant calculation: STEPS 0 reads FOR009 (both units stay
// open), any other value writes FOR009 and FOR010 with TIME, DIPDER of the STEPS rows done,
// FCMAT, CARTXYZ, HEAT, MODEVECS (N, N), STARTROW and FCONST (N); the fourth argument is unused.
void FORSAV(double& TIME, double* DIPDER, int& STEPS, int unused, double* FCMAT, Array2<double>& CARTXYZ, int N,
            double& HEAT, Array2<double>& MODEVECS, int& STARTROW, double* FCONST);

// ---- Dynamic and intrinsic reaction coordinates

// A trajectory over the potential surface in Cartesian coordinates: classical (DRC), damped
// (DRC=half-life in fs) or steepest descent (IRC), started from the VELO velocities in
// PATHCT.PATHVAL, from normal mode n of MODES (IRC=n; -n reversed) or from rest, at most 5000
// steps per job, with a text restart file FOR009 at the end. MODES (n, n), leading dimension
// n = 3 x real atoms, one Cartesian mode per column, and FREQS (n, cm-1) are read only with
// "IRC="; the main routine passes no modes (null).
void DRC(const double* MODES, const double* FREQS);
// Reports one step of a trajectory: potential energy EP (kcal/mol), the time step DT (s), the
// coordinates X and the coordinates X0 at the start (NVAR each; X0 is set from the restart
// records), the kinetic energy or, in an IRC, the energy lost EK, an extra value EX kept but
// never printed, the total energy ETOT (set at the job's first call and from the restart
// records) and the velocities VEL (cm/s). An EP below -1.0E8 appends the reporter's restart
// records to FOR009 instead.
void PRTDRC(double EP, double DT, const double* X, double* X0, double EK, double EX, double& ETOT, const double* VEL,
            int NVAR);
// Prints the instant at parameter T of the reporter's fitted parabolas (coefficient triples
// A, B, C): XC, GC, VC the Cartesian coordinates, internal coordinates and velocities (3, NVAR
// each); TIME the time in fs; EPC, EKC, EXC, ETC, MC the potential, kinetic, extra and total
// energy and the movement from the start; COUNTER the reporter's call counter; CHARGES the net
// charge of each real atom; MARKER ("MIN", "MAX" or blank), LABEL ("BL", "BA", "DI" or blank)
// and ATOM (0 for none) name a turning point; LINES counts the lines printed.
void DRCOUT(const double* XC, const double* GC, const double* VC, int NVAR, double TIME, const double* EPC,
            const double* EKC, const double* EXC, const double* ETC, const double* MC, int COUNTER,
            const double* CHARGES, double T, const std::string& MARKER, const std::string& LABEL, int ATOM,
            int& LINES);
// The parabola A + B t + C t^2 through (0, F0), (X1, F1) and (X2, F2).
void QUADR(double F0, double F1, double F2, double X1, double X2, double& A, double& B, double& C);
// The parameter t at which A + B t + C t^2 reaches Y, on the side the parabola is heading (the
// root with the sign of B); the straight line A + B t when the parabola is nearly straight,
// has no curvature or never reaches Y. False when even the line cannot reach Y (B = 0).
bool parabolaTime(double A, double B, double C, double Y, double& T);

// ---- Eigenvector following

// Optimises the heat FUNCT (out) over the NVAR variables XPARAM (in: start, out: final) on an
// explicit Hessian HESS1: a minimum with " EF", a transition state with " TS"; a negative NVAR
// is made positive. Sets ITCOUNT.TERMCODE; a failed step or a time-out at a step ends the run.
void EF(double* XPARAM, int& NVAR, double& FUNCT);
// The step EFSTEP from the ascending eigenvalues EIGVAL and the gradient FX along the
// eigenvectors EFVECS (NVAR each): rational-function for a minimum, partitioned for a
// transition state. IERR is set to 1 when no acceptable shift is found (ORIDE: use it anyway).
void FORMD(const double* EIGVAL, const double* FX, int NVAR, int& IERR, bool ORIDE);
// The mode to follow, NEWMOD: the one named by EFMODE at the first step, then the eigenvector
// of largest overlap with the previous one; its eigenvector goes to EFMODV.
void OVERLP(int& NEWMOD, int NVAR);
// Updates HESS1 after the step EFSTEP from the gradient change GRAD - EFOLDG: IUPD 0 none,
// 1 Powell, 2 BFGS. SVEC and TVEC are work vectors of NVAR.
void UPDHES(double* SVEC, double* TVEC, int NVAR, int IUPD);
// The eigenvector follower's restart files FOR009 and FOR010. IPOW(9) is the mode: 0 reads
// (stopping when there is no restart file), 1 writes with the gradient norm and geometry
// printed, 2 writes silently; IPOW(1) steps since the Hessian was built, IPOW(8) NSCF.
// IHESS: coordinate reached by a partial finite-difference Hessian, below 1 for a complete one.
// PMAT is a packed block of NVAR(NVAR+1)/2, HESS and BMAT square blocks.
void BKRSAV(double& TIME, Array2<double>& HESS, double& FUNCT, double* GRAD, double* XPARAM, double* PMAT,
            int& IHESS, int& NSTEP, Array2<double>& BMAT, int* IPOW);

// ---- Gradient-norm minimisers

// Drives the gradient of the heat to zero over the NVAR variables XPARAM (in: start, out:
// final) by least squares on the gradient components: damped steps on a Jacobian kept as its
// factors Q (HESS1) and R (HESS2) with Broyden updates, a line search on the sum of squares,
// orthogonal searches when progress stalls, the time budget and restart dumps; its state is
// NLLSQS. Sets ITCOUNT.TERMCODE: 10 converged, 12 no way downhill, 13 RESTART with 1SCF, -1 out
// of time. The caller evaluates the final point.
void NLLSQ(double* XPARAM, int NVAR);
// The line search of NLLSQ on the sum of squares SSQ of the gradient along P from X (N
// variables; M the caller's count of them): parabolas through three points, every point an
// energy and gradient. Returns the best point seen in X, SSQ, ALF (step factor; made positive
// with P turned round), G and HEAT; IFLAG is 1 when the start lay at the bottom of the line.
void LOCMIN(int M, double* X, int N, double* P, double& SSQ, double& ALF, double* G, int& IFLAG, double& HEAT);
// The restart files of NLLSQ: MODE 0 reads FOR009 back (stopping when there is none), 1 writes
// FOR009 and FOR010 at a time-out with the instructions to resume, 2 writes them silently.
// Written from and read into NLLSQS, HESS1 (M by M), HESS2, the search direction in row 3 of
// PATHSV.PSVARS and, with AIDER, DERIVS.AIDCOR.
void PARSAV(int MODE, int NVAR, int M);

// Drives the gradient of the heat to zero (keyword SIGMA): a matrix of gradient derivatives
// built row by row, then Gauss-Newton steps on it with a secant search along each and a
// rank-one row update; the time budget and restart dumps in both phases. XPARAM (NVAR) in:
// start, out: final; FUNCT the heat. Sets ITCOUNT.TERMCODE: 11, 13 RESTART with 1SCF, -1 out of
// time (a time-out while the matrix is built ends the run).
void POWSQ(double* XPARAM, int& NVAR, double& FUNCT);
// The secant search of POWSQ for the point along D (N variables) where the gradient has lost
// its component along the start gradient SRCHV.GMIN1; ALPHA carries the step factor from one
// search to the next, GMIN the smallest gradient norm seen, FUNCT the heat of the last point.
void SEARCH(double* XPARAM, double& ALPHA, const double* D, int N, double& GMIN, double& FUNCT);
// The restart files of POWSQ; IPOW(9) is the mode: 0 reads (a missing file is a run-time
// error), 1 writes with the gradient norm and geometry printed, 2 writes silently. HESS J and
// BMAT K are the matrices, GRAD the best gradient, PMAT the packed block, IHESS the next row of
// the matrix build (-99 during the cycles; a read returns the stored value plus one).
void POWSAV(Array2<double>& HESS, double* GRAD, double* XPARAM, double* PMAT, int& IHESS, Array2<double>& BMAT,
            int* IPOW);

// The cycle records of an optimiser on the log FOR011 and on the console.
void writeLogAndConsole(const char* fmt, const FItems& items);
// The time-out printout's geometry: the variables XPARAM (NVAR) loaded into GEO, a Cartesian
// geometry turned into internal coordinates in place, then data-file lines on the listing.
void printGeometryAsData(const double* XPARAM, int NVAR);

}  // namespace quelt
