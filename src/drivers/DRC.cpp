// DRC - the motion of the nuclei over the potential surface in Cartesian coordinates: a
// classical trajectory that keeps its energy (DRC), a damped one (DRC=half-life in fs), or the
// steepest-descent path from a transition state (IRC). It starts from the data file's
// velocities (VELO), from a normal mode (IRC=n, IRC=-n reversed), or from rest; every step
// costs one energy and gradient, adapts its time step, and goes to the reporter PRTDRC. When
// the step limit or the time budget is reached it writes a text restart file that a RESTART
// job resumes from.
// Reads  KEYLINE, MOLSPEC, ISOMASS, PATHCT.PATHVAL (VELO), TIMELIM, DENSMAT, OPTVAR (the job's
//        variables)
// Writes OPTVAR (the Cartesian coordinates as variables), GEOARR, ZMCONN, SYMDEP.NDEP,
//        GRADVEC, DRCKEEP, TIMELIM.TLEFT, the listing, FOR009 and FOR010
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "control/control.h"
#include "drivers/drivers.h"
#include "electronic/electronic.h"
#include "shared/format.h"
#include "shared/state.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"
#include "shared/units.h"

namespace quelt {
namespace {

// Kinetic energy in kcal/mol of sum m v^2 (amu, cm/s).
constexpr double kKinetic = 1.1950286806883365E-11;
// Gradient (kcal/mol per angstrom) to mass times acceleration in amu cm/s^2.
constexpr double kGradToForce = 4.184E18;
// One vibrational quantum in kcal/mol per cm-1.
constexpr double kQuantum = 0.0028585086;
constexpr int kStepsPerJob = 5000;

// The integrator's state. It lasts one job: a new trajectory starts afresh, and a restarted
// one takes from the restart file everything that its next steps depend on.
struct DrcState {
  double etot = 0.0, epot = 0.0, ekin = 0.0;  // total, potential, kinetic energy (kcal/mol)
  double dt = 1.0e-16;                        // time step for the next step (s)
  double dl = 0.0, db = 0.0;                  // the last step and the one before it (s)
  int step = 1;                               // number of the next step
  bool established = false;                   // the total energy has been fixed
  double elost = 0.0;                         // energy removed by damping (kcal/mol)
  double deviation = 0.0;                     // length of the deviation vector
  std::vector<double> g0, g1, g2;             // 4.184E18 x gradient: now, previous, before that
  std::vector<double> v;                      // velocities (cm/s)
  std::vector<double> W;                      // deviation vector
  bool motion = false;                        // the atoms are taken to be moving
  double rF = 1.0;                            // damping root of the last step
  double w = 0.0;                             // weight of the old velocity in the coordinate step
  bool extraPending = true;                   // the extra energy is still to be added
  double gnormHistory[10] = {0, 0, 0, 0, 100.0, 0, 0, 0, 0, 0};
  double reference = 0.0;                     // IRC: potential plus energy lost at the last step
};
DrcState st;
const StateReset drcReset("DRC", Lifetime::Job, [] { st = DrcState{}; });

struct Settings {
  double T = 1.0;       // tolerance
  double G = 1.0;       // gradient-constant stop threshold
  double D = 0.0;       // damping half-life of the kinetic energy (fs)
  double Ex = 0.0;      // extra kinetic energy (kcal/mol)
  bool kine = false;
  int mode = 1;         // starting mode; negative reverses it
  bool restart = false;
  bool irc() const { return std::fabs(D) < 0.001; }
};

Settings readSettings() {
  const std::string& k = KEYLINE;
  Settings s;
  s.T = hasKey(k, " PREC") ? 0.25 : 1.0;
  s.G = hasKey(k, "GNORM") ? READA(k, INDEX(k, "GNORM")) : 1.0;
  if (hasKey(k, "DRC=")) {
    s.D = READA(k, INDEX(k, "DRC="));
    WRITEF(6, "(//10X,' DAMPING FACTOR FOR KINETIC ENERGY =',F12.6)", s.D);
  } else if (hasKey(k, "DRC")) {
    s.D = 1.0e6;
  }
  s.kine = hasKey(k, "KINE");
  if (s.kine) {
    s.Ex = READA(k, INDEX(k, "KINE"));
    WRITEF(6, "(//10X,' EXCESS KINETIC ENERGY ENTERED INTO SYSTEM =',F12.6)", s.Ex);
  }
  if (hasKey(k, "IRC=")) s.mode = static_cast<int>(READA(k, INDEX(k, "IRC=")));
  s.restart = hasKey(k, "RESTART") && !hasKey(k, "IRC=");
  // An IRC's 0 becomes 1.0E-6: the kinetic energy halves every 1.0E-6 fs.
  s.D = std::copysign(std::max(std::fabs(s.D), 1.0e-6), s.D);
  return s;
}

int atomOf(int i) { return (i - 1) / 3 + 1; }
double massOf(int i) { return ISOMASS(atomOf(i)); }

// The molecule in Cartesian coordinates with every coordinate a variable, after the job's own
// variable list has been kept for the reporter.
void cartesianVariables() {
  auto& zm = ZMCONN;
  auto& var = OPTVAR;
  const std::string& k = KEYLINE;
  const int n = MOLSPEC.NATREAL;
  if (hasKey(k, " SYM")) {
    WRITELIST(6, {"  SYMMETRY SPECIFIED, BUT CANNOT BE USED IN DRC"});
    SYMDEP.NDEP = 0;
  }
  // A geometry that is Cartesian already (NA(1) = 99, as a trajectory leaves it for OLDGEO) is
  // not converted as if it held internal coordinates.
  if (!hasKey(k, " XYZ") && zm.NA(1) != 99) {
    zm.NA(1) = 0;
    GMETRY(GEOARR.GEO, DERIVX.CARTXYZ);
    zm.NATALL = n;
    for (int i = 1; i <= n; ++i) {
      zm.ATLAB(i) = MOLSPEC.ATNUM(i);
      for (int m = 1; m <= 3; ++m) GEOARR.GEO(m, i) = DERIVX.CARTXYZ(m, i);
    }
    zm.NA(1) = 99;
  }
  auto& keep = DRCKEEP;
  keep.DKCOUNT = 0;
  keep.DKFLAG = 0;
  if (hasKey(k, " DRC")) {
    keep.DKFLAG = var.NVAR > 0 && var.VARLOC(1, 1) == 1 ? 1 : 0;
    for (int v = 1 + keep.DKFLAG; v <= var.NVAR; ++v) {
      ++keep.DKCOUNT;
      keep.DKVARS(1, keep.DKCOUNT) = var.VARLOC(1, v);
      keep.DKVARS(2, keep.DKCOUNT) = var.VARLOC(2, v);
    }
  }
  var.NVAR = 3 * n;
  for (int i = 1; i <= n; ++i)
    for (int m = 1; m <= 3; ++m) {
      const int v = 3 * (i - 1) + m;
      var.VARLOC(1, v) = i;
      var.VARLOC(2, v) = m;
      var.XPARAM(v) = GEOARR.GEO(m, i);
    }
}

// The starting velocities of a fresh trajectory from a normal mode or from the data file,
// scaled to the extra energy. Returns false when the system does not move.
bool startVelocities(Settings& s, const double* modes, const double* freqs, bool given) {
  const int V = OPTVAR.NVAR;
  const bool fromMode = hasKey(KEYLINE, "IRC=");
  const int mode = std::abs(s.mode);
  if (fromMode && (modes == nullptr || mode < 1 || mode > V)) {
    WRITEF(6, "(//10X,A,I6,A,I4,A)", " IRC= ASKS FOR MODE", s.mode, ", BUT THERE ARE ONLY", modes ? V : 0,
           " NORMAL MODES");
    STOP("IRC= names a mode that does not exist");
  }
  const double sign = s.mode < 0 ? -1.0 : 1.0;
  for (int i = 1; i <= V; ++i)
    st.v[static_cast<std::size_t>(i - 1)] =
        fromMode ? sign * modes[static_cast<std::size_t>(mode - 1) * V + (i - 1)] : PATHCT.PATHVAL(i);
  if (!(given && s.Ex == 0.0)) {
    double total = 0.0, p[3] = {0.0, 0.0, 0.0};
    for (int i = 1; i <= V; ++i) p[(i - 1) % 3] += massOf(i) * st.v[static_cast<std::size_t>(i - 1)];
    for (int a = 1; a <= V / 3; ++a) total += ISOMASS(a);
    for (int i = 1; i <= V; ++i) st.v[static_cast<std::size_t>(i - 1)] -= p[(i - 1) % 3] / total;
  }
  double K0 = 0.0;
  for (int i = 1; i <= V; ++i) K0 += massOf(i) * std::pow(st.v[static_cast<std::size_t>(i - 1)], 2);
  if (s.Ex < 1.0e-5 && !fromMode) s.Ex = kKinetic * K0;
  if (s.Ex < 1.0e-5 && fromMode) {
    const double nu = freqs[mode - 1];
    if (s.D > 0.001 && nu > 105.0) {
      s.Ex = nu * kQuantum;
      WRITEF(6, "(A,F10.3,A,/,A)", " BY DEFAULT, ONE QUANTUM OF ENERGY, EQUIVALENT TO", nu, " CM(-1)",
             " WILL BE USED TO START THE DRC");
      WRITEF(6, "(A,F7.2,A)", " THIS REPRESENTS AN ENERGY OF", s.Ex, " KCALS/MOLE");
    } else {
      s.Ex = 0.3;
      if (s.D > 0.001) {
        WRITEF(6, "(A,F9.2,A)", " THE VIBRATIONAL FREQUENCY (", nu, "CM(-1)) IS TOO SMALL");
        WRITEF(6, "(A)", " FOR ONE QUANTUM TO BE USED");
        WRITEF(6, "(A)", " INSTEAD 0.3KCAL/MOLE WILL BE USED TO START THE IRC");
      }
    }
  }
  if (K0 < 0.0001) {
    WRITEF(6, "(A)", " SYSTEM IS APPARENTLY NOT MOVING!");
    return false;
  }
  // The damping takes part of the first step's energy: start with correspondingly more.
  if (s.D > 0.1 && s.D < 10000.0) s.Ex *= 1.0 + 0.06972 / s.D;
  if (s.D > -10000.0 && s.D < -0.1) s.Ex *= 1.0 + 0.06886 / s.D;
  st.extraPending = false;
  const double c = std::sqrt(s.Ex / (kKinetic * K0));
  if (c > 1.0e-10) {
    for (double& x : st.v) x *= c;
    if (s.D > 0.001) s.Ex = 0.0;
  }
  return true;
}

// ---- The restart file, text throughout so that it can be read and edited

void restartError(const char* what) {
  runtimeError(std::string("The trajectory restart file FOR009 is damaged or incomplete: cannot read ") + what);
}

ReadResult readNumbers(const char* fmt, double* x, int n) {
  FRefs refs;
  for (int i = 0; i < n; ++i) refs.emplace_back(x[i]);
  return fmt ? READF(9, fmt, refs) : READLIST(9, refs);
}

void readRestart(Settings& s) {
  const int V = OPTVAR.NVAR;
  const std::string name = trimRight(GETNAM("FOR009"));
  CLOSE(9);
  if (!openForReading(9, name)) runtimeError("The trajectory restart file FOR009 is missing or cannot be read");
  REWIND(9);
  std::string title(80, ' ');
  auto line = [&](const char* what) {
    if (READF(9, "(A80)", title) != ReadResult::Ok) restartError(what);
  };
  line("the geometry title");
  if (readNumbers("(3F19.13)", OPTVAR.XPARAM.raw(), V) != ReadResult::Ok) restartError("the geometry");
  line("the velocity title");
  if (readNumbers("(3F19.3)", st.v.data(), V) != ReadResult::Ok) restartError("the velocities");
  line("the gradient title");
  for (auto* g : {&st.g0, &st.g1, &st.g2})
    if (readNumbers(nullptr, g->data(), V) != ReadResult::Ok) restartError("the gradients");
  if (READLIST(9, {st.etot, st.epot, st.ekin, st.dl, st.dt, st.db, st.step, GRADVEC.GNORM, st.established,
                   st.elost, st.deviation, st.extraPending, st.motion}) != ReadResult::Ok)
    restartError("the energies and time steps");
  // What the steps after the restart depend on and the file does not hold is rebuilt from it.
  st.reference = st.epot + st.elost;
  st.rF = std::sqrt(std::max(std::pow(0.5, st.dl * 1.0e15 / s.D), 1.0e-36));
  st.w = 1.0;
  OPEN(10, trimRight(GETNAM("FOR010")), FileStatus::Unknown, FileForm::Unformatted);
  REWIND(10);
  WRITEF(6, "(//10X,'CALCULATION RESTARTED, CURRENT',            ' KINETIC ENERGY=',F10.5,//)", st.ekin);
}

void writeNumbers(const char* fmt, const double* x, int n) {
  FItems items;
  for (int i = 0; i < n; ++i) items.emplace_back(x[i]);
  if (fmt)
    WRITEF(9, fmt, items);
  else
    WRITELIST(9, items);
}

void writeRestart(double* X0, double ekOrLost, double ex) {
  const int V = OPTVAR.NVAR;
  // The file is replaced whatever was there before, a restart file of another driver included,
  // so that a whole trajectory never ends in a failed write.
  const std::string name = trimRight(GETNAM("FOR009"));
  CLOSE(9);
  std::remove(name.c_str());
  OPEN(9, name, FileStatus::New, FileForm::Formatted);
  OPEN(10, trimRight(GETNAM("FOR010")), FileStatus::Unknown, FileForm::Unformatted);
  REWIND(9);
  REWIND(10);
  WRITEF(9, "(A)", " CARTESIAN GEOMETRY PARAMETERS IN ANGSTROMS");
  writeNumbers("(3F19.13)", OPTVAR.XPARAM.raw(), V);
  WRITEF(9, "(A)", " VELOCITY FOR EACH CARTESIAN COORDINATE, IN CM/SEC");
  writeNumbers("(3F19.3)", st.v.data(), V);
  WRITEF(9, "(A)", " FIRST, SECOND, AND THIRD-ORDER GRADIENTS, ETC");
  for (const auto* g : {&st.g0, &st.g1, &st.g2}) writeNumbers(nullptr, g->data(), V);
  WRITELIST(9, {st.etot, st.epot, st.ekin, st.dl, st.dt, st.db, st.step, GRADVEC.GNORM, st.established, st.elost,
                st.deviation, st.extraPending, st.motion});
  PRTDRC(-1.0e9, st.dt, OPTVAR.XPARAM.raw(), X0, ekOrLost, ex, st.etot, st.v.data(), V);
  const long packed = static_cast<long>(MOLSPEC.NORBTOT) * (MOLSPEC.NORBTOT + 1) / 2;
  if (packed > 0) {
    RecordWriter().put(DENSMAT.PALPHA.raw(), packed).writeTo(10);
    if (MOLSPEC.NELALF != 0) RecordWriter().put(DENSMAT.PBETA.raw(), packed).writeTo(10);
  }
  CLOSE(9);
  CLOSE(10);
  WRITEF(6, "(//10X,' RUNNING OUT OF TIME, RESTART FILE WRITTEN')");
  WRITEF(6, "(A)", " GEOMETRY AND VELOCITY ARE IN RESTART FILE IN ASCII");
}

// ---- One step

// Moves the atoms and their velocities over the time step by the predictor built from the
// last three gradients, damps the velocities, and returns the new kinetic sum (sum m v^2).
double moveAtoms(const Settings& s, double f, bool fresh, double& removed, double& F) {
  const int V = OPTVAR.NVAR;
  double* x = OPTVAR.XPARAM.raw();
  const double dt = st.dt, dl = st.dl, S = st.dl + st.db;
  F = std::max(std::pow(0.5, dt * 1.0e15 / s.D), 1.0e-36);
  st.rF = std::sqrt(F);
  const bool moving = st.motion || GRADVEC.GNORM > 3.0;
  double ksum = 0.0;
  for (int i = 1; i <= V; ++i) {
    const std::size_t k = static_cast<std::size_t>(i - 1);
    const double m = massOf(i), g0 = st.g0[k], g1 = st.g1[k], g2 = st.g2[k];
    double a = g0 / m, J = 0.0, K = 0.0;
    if (fresh) {
      a = 0.0;  // no gradient of the starting point is known yet
    } else if (st.step > 3) {
      J = 2.0 * ((g1 - g0) * S - (g2 - g0) * dl) / (1.0e30 * m * S * dl * (dl - S));
      K = (g0 - g1 - 0.5 * 1.0e30 * dl * dl * J) / (1.0e15 * dl * m);
    } else {
      K = (g0 - g1) / (1.0e15 * dl * m);
    }
    double& v = st.v[k];
    x[k] -= 1.0e8 * dt * (st.w * v + dt * (0.5 * a + 0.0416666 * 1.0e30 * dt * dt * J) + 0.16666 * 1.0e15 * dt * dt * K);
    v += dt * (a + 5.0E14 * dt * K + 0.166666 * 1.0e30 * dt * dt * J);
    if (moving) {
      st.motion = true;
      removed += (1.0 - F) * m * v * v;
      v *= st.rF * f;
    }
    ksum += m * v * v;
  }
  return ksum;
}

// The energy and gradient at the new coordinates, with the gradient history moved on.
void evaluate() {
  const int V = OPTVAR.NVAR;
  double* grad = GRADVEC.GRAD.raw();
  st.g2 = st.g1;
  st.g1 = st.g0;
  driverEnergy(OPTVAR.XPARAM.raw(), true, st.epot, true, grad, true);
  if (st.step > 2) {
    for (int a = 0; a < V / 3; ++a) {
      double gg = 0.0, vv = 0.0;
      for (int m = 0; m < 3; ++m) {
        gg += grad[3 * a + m] * grad[3 * a + m];
        vv += st.v[static_cast<std::size_t>(3 * a + m)] * st.v[static_cast<std::size_t>(3 * a + m)];
      }
      const double scale = std::sqrt(gg / (vv + 1.0e-20));
      for (int m = 0; m < 3; ++m)
        st.W[static_cast<std::size_t>(3 * a + m)] += st.v[static_cast<std::size_t>(3 * a + m)] * scale + grad[3 * a + m];
    }
    st.deviation = std::sqrt(DOT(st.W.data(), st.W.data(), V));
  }
  GRADVEC.GNORM = std::sqrt(DOT(grad, grad, V));
  for (int i = 0; i < V; ++i) st.g0[static_cast<std::size_t>(i)] = grad[i] * kGradToForce;
  if (st.step == 1) st.g1 = st.g0;
  st.db = st.dl;
  st.dl = st.dt;
}

// The next time step from the energy conservation (IRC) or from the change of the gradient
// (dynamics). Returns true when the trajectory has come to its end.
bool nextTimeStep(const Settings& s, double previousPotential) {
  const int V = OPTVAR.NVAR;
  bool done = false;
  if (s.irc()) {
    const double r = std::min(s.T / (std::fabs(st.epot - st.reference + st.elost) + 1.0e-20) * 5.0e-5, 2.0);
    st.dt *= std::pow(r, 0.25);
    st.reference = st.epot + st.elost;
    const double rise = st.epot - previousPotential;
    if ((st.step > 5 && rise > 0.001) || (st.step > 30 && rise > 0.0)) {
      WRITEF(6, "(//,' IRC CALCULATION COMPLETE ')");
      done = true;
    }
  } else {
    double sum = 0.0;
    for (int i = 0; i < V; ++i)
      sum += std::pow((st.g0[static_cast<std::size_t>(i)] - st.g1[static_cast<std::size_t>(i)]) / kGradToForce, 2);
    const double r = std::min(10.0 * s.T / (sum + 1.0e-4), 1.05);
    st.dt = std::min(r * st.dt, s.T * 3.0e-15);
    double* h = st.gnormHistory;
    std::copy(h + 1, h + 10, h);
    h[9] = GRADVEC.GNORM;
    double change = 0.0;
    for (int k = 0; k < 9; ++k) change += std::fabs(h[k + 1] - h[k]);
    if (change < s.G) {
      WRITEF(6, "(//,A)", " GRADIENT CONSTANT AND SMALL -- ASSUME ALL MOTION STOPPED");
      done = true;
    }
    st.dt = std::min(st.dt, 2.0e-15);
  }
  st.dt = std::max(st.dt, 1.0e-16);
  return done;
}

// The energy books after the atoms have moved: the extra energy enters once the atoms move, an
// IRC's total is fixed at its first moving step, and damping takes its share out of the total.
void settleEnergies(Settings& s, double ksum, double& removed, double F) {
  st.w = 1.0;
  if ((st.motion || GRADVEC.GNORM > 3.0) && !st.established) {
    if (s.irc()) {
      st.etot = st.epot + st.elost;
      s.Ex = 0.0;
      st.elost = 0.0;
      removed = 0.0;
    } else if (!s.kine) {
      st.etot -= s.Ex;
    }
    st.established = true;
  }
  st.ekin = kKinetic * ksum;
  if (st.established && std::fabs(s.D) >= 1.0e-5) st.etot += st.ekin * (1.0 - 1.0 / F);
  st.elost += kKinetic * removed;
}

// One step of the trajectory, st.step: move, settle the energies, evaluate the new point and
// choose the next time step. Returns true when the trajectory has come to its end there.
bool takeStep(Settings& s, bool firstOfFresh) {
  // The velocity factor pulls the kinetic energy towards what the total energy leaves for it.
  const double e = st.etot - (st.ekin + st.epot);
  double f = 1.0;
  if (st.step > 2) f = std::clamp(1.0 + 0.5 * e / (st.ekin * st.rF + 0.001), 0.8, 1.3);
  if ((st.motion || st.ekin > 0.2) && st.extraPending) {
    st.etot += s.Ex;
    s.Ex = 0.0;
    st.extraPending = false;
  }
  double removed = 0.0, F = 1.0;
  const double ksum = moveAtoms(s, f, firstOfFresh, removed, F);
  settleEnergies(s, ksum, removed, F);
  const double previous = st.epot;
  evaluate();
  return nextTimeStep(s, previous);
}

// The data file's velocities, when it gives any.
void printStartingVelocities() {
  const int n = 3 * MOLSPEC.NATREAL;
  double vv = 0.0;
  for (int i = 1; i <= n; ++i) vv += PATHCT.PATHVAL(i) * PATHCT.PATHVAL(i);
  if (vv <= 0.001) return;
  WRITEF(6, "(A)", " INITIAL VELOCITY IN DRC");
  FItems items;
  for (int i = 1; i <= n; ++i) items.emplace_back(PATHCT.PATHVAL(i));
  WRITEF(6, "(3F13.5)", items);
}

}  // namespace

void DRC(const double* modes, const double* freqs) {
  double tstep = SECOND();
  Settings s = readSettings();
  const bool given = hasKey(KEYLINE, "VELO");
  if (given) printStartingVelocities();
  cartesianVariables();
  const int V = OPTVAR.NVAR;
  for (auto* a : {&st.g0, &st.g1, &st.g2, &st.v, &st.W}) a->assign(static_cast<std::size_t>(V), 0.0);
  st.motion = hasKey(KEYLINE, " GEO-OK") || given;
  st.established = !hasKey(KEYLINE, "IRC=") && !st.motion;
  st.rF = 1.0;
  const bool fresh = !s.restart;
  if (s.restart)
    readRestart(s);
  else if (hasKey(KEYLINE, "IRC=") || given)
    if (!startVelocities(s, modes, freqs, given)) return;
  std::vector<double> X0(OPTVAR.XPARAM.raw(), OPTVAR.XPARAM.raw() + V);
  if (fresh) st.dt = 1.0e-16;

  const int first = st.step;
  double ekOrLost = 0.0, ex = 0.0;
  for (int s0 = first; s0 < first + kStepsPerJob; ++s0) {
    st.step = s0;
    if (takeStep(s, fresh && s0 == first)) return;
    // An IRC reports the energy lost where a DRC reports the kinetic energy.
    const bool irc = std::fabs(s.D) < 1.0e-5;
    ekOrLost = irc ? st.elost : st.ekin;
    ex = irc ? st.deviation : 0.0;
    PRTDRC(st.epot, st.dt, OPTVAR.XPARAM.raw(), X0.data(), ekOrLost, ex, st.etot, st.v.data(), V);
    st.step = s0 + 1;
    // Three more steps of this length must fit in the time left.
    const double now = SECOND();
    const double used = now - tstep;
    tstep = now;
    TIMELIM.TLEFT -= used;
    if (3.0 * used > TIMELIM.TLEFT) break;
  }
  writeRestart(X0.data(), ekOrLost, ex);
}

}  // namespace quelt
