// PRTDRC - the trajectory reporter: keeps the last three points of a dynamic or intrinsic
// reaction coordinate, fits a parabola in time through every quantity, and prints the instants
// the keywords ask for: every point, points at fixed intervals of time (T-PRIO), of potential
// energy (H-PRIO) or of distance travelled (X-PRIO), and, without a priority, the turning
// points of the kept internal coordinates and of the potential energy with the half-cycle time.
// It appends its own records to the trajectory restart file and reads them back under RESTART.
// DRCOUT prints one chosen instant; QUADR fits the parabola.
// Reads  KEYLINE, CALCNO, MOLSPEC, ZMCONN, DENSMAT.PTOT, ELEMTAB, DRCKEEP, OPTVAR.VARLOC, JOBTEXT
// Writes OPTHESS (trajectory view), ZMCONN (NA, NATALL), the listing, FOR009 (appended records)
#include <algorithm>
#include <cmath>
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

// A window of three values (oldest, middle, newest) and the parabola fitted through it.
struct Window {
  double v[3] = {0.0, 0.0, 0.0};
  double c[3] = {0.0, 0.0, 0.0};
  void push(double x) {
    v[0] = v[1];
    v[1] = v[2];
    v[2] = x;
  }
  void fill(double x) { v[0] = v[1] = v[2] = x; }
};

// Everything the reporter keeps between the steps of one trajectory. It lasts one job: the
// time axis, the path length and the print references of an earlier trajectory never leak
// into the next one; a restarted trajectory takes them back from the restart records.
struct PrtdrcState {
  int job = -1;          // CALCNO of the last set-up
  int calls = 1;         // call counter; the point printed is calls - 2
  int firstPrint = 1;    // 1 until the time priority has printed once
  bool velFlag = false;  // the job started with velocities
  std::vector<double> v0, vlast;  // velocities at the first call, at the last Ep minimum
  double D2 = 0.0, D1 = 0.0, t0 = 0.0;  // last step, the one before it, time of the oldest point (fs)
  double T = 0.0, H = 0.0, X = 0.0;     // priorities: fs, kcal/mol, angstrom
  double Tlast = -1.0e-6;               // time up to which the time priority has printed
  double RE = 0.0;                      // energy up to which the energy priority has printed
  double RX = 0.0;                      // path length up to which the geometry priority has printed
  Window etot, ep, ek, ex, mstart;      // total, potential, kinetic energy, extra value, movement from start
  double path = 0.0, m1 = 0.0, m2 = 0.0;  // path length to the oldest point; the two movements since
  double cPath[3] = {0.0, 0.0, 0.0};      // parabola of the path length
  std::vector<double> charges;            // net charge of each real atom at the newest point
  bool latch = false;                     // an Ep turning point was reported by the previous call
  double tLastMin = 0.0;                  // time of the last Ep minimum (fs)
  int lines = 0;                          // lines printed by DRCOUT
  int V = 0;                              // variables (3 per atom) of the current call
};
PrtdrcState st;
const StateReset prtdrcReset("PRTDRC", Lifetime::Job, [] { st = PrtdrcState{}; });

// How DRCOUT lays out its lines, fixed at its first call of a job.
struct DrcoutState {
  int job = -1;
  int keyEnd = 1, commentEnd = 1, titleEnd = 1;  // last non-blank column within 1-80
  bool timeStyle = false;                        // "DRC": a time column and its header
  int every = 10000;                             // geometry interval L
  bool cartesian = false;                        // the Cartesian block with the geometry
};
DrcoutState out;
const StateReset drcoutReset("DRCOUT", Lifetime::Job, [] { out = DrcoutState{}; });

constexpr double kDegreesPerRadian = 57.29577951;

double at(const double* c, double t) { return c[0] + c[1] * t + c[2] * t * t; }

int lastNonBlank(const std::string& s) {
  const std::size_t n = std::min<std::size_t>(s.size(), 80);
  for (std::size_t i = n; i > 0; --i)
    if (s[i - 1] != ' ') return static_cast<int>(i);
  return 1;
}

bool solveParabola(const double* c, double y, double& t) { return parabolaTime(c[0], c[1], c[2], y, t); }

void readPriority(const char* shortKey, const char* longKey, double fallback, double& value) {
  const std::string& k = KEYLINE;
  value = hasKey(k, longKey) ? READA(k, INDEX(k, std::string(shortKey + 1)) + 5) : fallback;
}

void restartFileError(const char* what) {
  runtimeError(std::string("The trajectory restart file FOR009 is damaged or incomplete: cannot read ") + what);
}

void readVector(double* x, int n, const char* what) {
  FRefs refs;
  for (int i = 0; i < n; ++i) refs.emplace_back(x[i]);
  if (READLIST(9, refs) != ReadResult::Ok) restartFileError(what);
}

void writeVector(const double* x, int n) {
  FItems items;
  for (int i = 0; i < n; ++i) items.emplace_back(x[i]);
  WRITELIST(9, items);
}

// The per-variable windows of OPTHESS as contiguous (3, V) blocks.
double* block(double& first) { return &first; }

// The restart records, in the order they are written and read.
template <class Io>
void restartRecords(Io io, double* X0, double& Etot, int V) {
  auto& h = OPTHESS;
  std::vector<double> w(static_cast<std::size_t>(V));
  io.vec(&h.TRXYZ0(1), V, "the start coordinates");
  io.vec(X0, V, "the coordinates at the start");
  io.vec(st.v0.data(), V, "the starting velocities");
  io.vec(st.vlast.data(), V, "the velocities at the last minimum");
  auto windows = [&](double& (OpthessArea::*view)(int, int), const char* what) {
    for (int k = 1; k <= 3; ++k) {
      for (int i = 1; i <= V; ++i) w[static_cast<std::size_t>(i - 1)] = (h.*view)(k, i);
      io.vec(w.data(), V, what);
      for (int i = 1; i <= V; ++i) (h.*view)(k, i) = w[static_cast<std::size_t>(i - 1)];
    }
  };
  windows(&OpthessArea::TRINT, "the internal coordinates");
  windows(&OpthessArea::TRVEL, "the velocities");
  windows(&OpthessArea::TRXYZ, "the coordinates");
  io.scalars(Etot);
}

struct Writer {
  void vec(double* x, int n, const char*) { writeVector(x, n); }
  void scalars(double& Etot) {
    WRITELIST(9, {st.calls, st.velFlag, st.firstPrint, st.etot.v[1], st.etot.v[2], st.ep.v[1], st.ep.v[2],
                  st.ek.v[1], st.ek.v[2], st.D1, st.D2, st.ex.v[1], st.ex.v[2], st.path, st.m1, st.m2, st.t0,
                  st.lines, Etot, st.RX, st.mstart.v[1], st.mstart.v[2]});
  }
};

struct Reader {
  void vec(double* x, int n, const char* what) { readVector(x, n, what); }
  void scalars(double& Etot) {
    if (READLIST(9, {st.calls, st.velFlag, st.firstPrint, st.etot.v[1], st.etot.v[2], st.ep.v[1], st.ep.v[2],
                     st.ek.v[1], st.ek.v[2], st.D1, st.D2, st.ex.v[1], st.ex.v[2], st.path, st.m1, st.m2, st.t0,
                     st.lines, Etot, st.RX, st.mstart.v[1], st.mstart.v[2]}) != ReadResult::Ok)
      restartFileError("the reporter's counters");
  }
};

// The job's first call: the start of the time axis, the priorities, and under RESTART the
// state of the interrupted trajectory.
void setUp(double Ep, const double* X, double* X0, double Ek, double& Etot, const double* v, int V) {
  const std::string& k = KEYLINE;
  auto& h = OPTHESS;
  for (int i = 1; i <= V; ++i) h.TRXYZ0(i) = X[i - 1];
  Etot = Ep + Ek;
  st.v0.assign(v, v + V);
  st.vlast = st.v0;
  st.velFlag = DOT(v, v, V) > 1.0;
  if (hasKey(k, " T-PRIO")) {
    readPriority(" T-PRIO", " T-PRIORITY=", 0.1, st.T);
    st.Tlast = -1.0e-6;
    WRITEF(6, "(/,' TIME PRIORITY, INTERVAL =',F4.1,            ' FEMTOSECONDS',/)", st.T);
  } else if (hasKey(k, " H-PRIO")) {
    readPriority(" H-PRIO", " H-PRIORITY=", 0.1, st.H);
    WRITEF(6, "(/,' KINETIC ENERGY PRIORITY, STEP =',F5.2,      ' KCAL/MOLE',/)", st.H);
  } else if (hasKey(k, " X-PRIO")) {
    readPriority(" X-PRIO", " X-PRIORITY=", 0.05, st.X);
    WRITEF(6, "(/,' GEOMETRY PRIORITY, STEP =',F5.2,            ' ANGSTROMS',/)", st.X);
  }
  if (hasKey(k, " RESTART") && !hasKey(k, "IRC=")) restartRecords(Reader{}, X0, Etot, V);
}

// Net charges, internal coordinates and the three-point windows with their parabolas.
void takePoint(double Ep, const double* X, const double* X0, double Ek, double Ex, double Etot,
               const double* v, int V) {
  auto& h = OPTHESS;
  auto& zm = ZMCONN;
  const int natoms = MOLSPEC.NATREAL;
  std::vector<double> q(static_cast<std::size_t>(std::max(natoms, 1)));
  CHRGE(DENSMAT.PTOT.raw(), q.data());
  st.charges.resize(q.size());
  for (int a = 1; a <= natoms; ++a)
    st.charges[static_cast<std::size_t>(a - 1)] = ELEMTAB.ELCORE(MOLSPEC.ATNUM(a)) - q[static_cast<std::size_t>(a - 1)];

  Array2<double> xyz("PRTDRC.XYZ", 3, std::max(natoms, 1)), geo("PRTDRC.GEO", 3, std::max(natoms, 1));
  for (int i = 1; i <= V; ++i) xyz((i - 1) % 3 + 1, (i - 1) / 3 + 1) = X[i - 1];
  if (natoms >= 2) zm.NA(2) = -1;  // keep the connectivity chosen at the job's first call
  XYZINT(xyz, natoms, zm.NA, zm.NB, zm.NC, kDegreesPerRadian, geo);
  zm.NA(1) = 99;

  auto internal = [&](int i) { return geo((i - 1) % 3 + 1, (i - 1) / 3 + 1); };
  if (st.calls == 1) {
    for (int i = 1; i <= V; ++i)
      for (int k = 1; k <= 3; ++k) {
        h.TRINT(k, i) = internal(i);
        h.TRXYZ(k, i) = X[i - 1];
        h.TRVEL(k, i) = v[i - 1];
      }
    st.ep.fill(Ep);
    st.ek.fill(Ek);
  } else {
    for (int i = 1; i <= V; ++i) {
      const double now[3] = {internal(i), X[i - 1], v[i - 1]};
      double& (OpthessArea::*views[3])(int, int) = {&OpthessArea::TRINT, &OpthessArea::TRXYZ, &OpthessArea::TRVEL};
      for (int w = 0; w < 3; ++w) {
        (h.*views[w])(1, i) = (h.*views[w])(2, i);
        (h.*views[w])(2, i) = (h.*views[w])(3, i);
        (h.*views[w])(3, i) = now[w];
      }
    }
  }
  st.etot.push(Etot);
  st.ep.push(Ep);
  st.ek.push(Ek);
  st.ex.push(Ex);

  const double x1 = std::max(st.D1, 0.02), x2 = x1 + std::max(st.D2, 0.02);
  for (int i = 1; i <= V; ++i) {
    QUADR(h.TRINT(1, i), h.TRINT(2, i), h.TRINT(3, i), x1, x2, h.TRCINT(1, i), h.TRCINT(2, i), h.TRCINT(3, i));
    QUADR(h.TRXYZ(1, i), h.TRXYZ(2, i), h.TRXYZ(3, i), x1, x2, h.TRCXYZ(1, i), h.TRCXYZ(2, i), h.TRCXYZ(3, i));
    QUADR(h.TRVEL(1, i), h.TRVEL(2, i), h.TRVEL(3, i), x1, x2, h.TRCVEL(1, i), h.TRCVEL(2, i), h.TRCVEL(3, i));
  }
  for (Window* w : {&st.etot, &st.ek, &st.ep, &st.ex}) QUADR(w->v[0], w->v[1], w->v[2], x1, x2, w->c[0], w->c[1], w->c[2]);

  // Distances travelled: between the two newest points, and from the start.
  st.path += st.m1;
  st.m1 = st.m2;
  double step = 0.0, fromStart = 0.0;
  for (int a = 0; a < V / 3; ++a) {
    double d2 = 0.0, s2 = 0.0;
    for (int m = 1; m <= 3; ++m) {
      const int i = 3 * a + m;
      d2 += std::pow(h.TRXYZ(3, i) - h.TRXYZ(2, i), 2);
      s2 += std::pow(h.TRXYZ(3, i) - X0[i - 1], 2);
    }
    step += std::sqrt(d2);
    fromStart += std::sqrt(s2);
  }
  st.m2 = step;
  st.mstart.push(fromStart);
  QUADR(st.mstart.v[0], st.mstart.v[1], st.mstart.v[2], x1, x2, st.mstart.c[0], st.mstart.c[1], st.mstart.c[2]);
  QUADR(st.path, st.path + st.m1, st.path + st.m1 + st.m2, x1, x2, st.cPath[0], st.cPath[1], st.cPath[2]);
}

// One line of the report at parameter t of the window.
void report(double t, const char* marker, const char* label, int atom) {
  auto& h = OPTHESS;
  DRCOUT(block(h.TRCXYZ(1, 1)), block(h.TRCINT(1, 1)), block(h.TRCVEL(1, 1)), st.V, st.t0 + t, st.ep.c,
         st.ek.c, st.ex.c, st.etot.c, st.mstart.c, st.calls, st.charges.data(), t, marker, label, atom, st.lines);
}

// The parameters of the points a priority asks for in this call; empty when none is due.
// Returns false when no priority is chosen.
bool priorityPoints(std::vector<double>& list) {
  if (st.H != 0.0) {
    if (st.RE == 0.0) st.RE = std::trunc(st.ep.v[0] / st.H) * st.H;
    const double d = st.ep.v[1] - st.RE;
    if (std::fabs(d) > std::fabs(st.H)) {
      st.H = std::copysign(std::fabs(st.H), d);
      const int n = static_cast<int>(std::trunc(std::fabs(d) / std::fabs(st.H)));
      for (int k = 1; k <= n; ++k) {
        double t = 0.0;
        if (solveParabola(st.ep.c, st.RE + k * st.H, t)) list.push_back(t);
      }
      st.RE += n * st.H;
    }
    return true;
  }
  if (st.T != 0.0) {
    if (std::fabs(st.t0 + st.D1 - st.Tlast) > st.T) {
      const double g = std::trunc(st.t0 / st.T);
      const int n = static_cast<int>(std::trunc((st.t0 + st.D1) / st.T) - g) + st.firstPrint;
      st.firstPrint = 0;
      for (int k = 1; k <= n; ++k) list.push_back(g * st.T - st.t0 + k * st.T);
      st.Tlast += n * st.T;
    }
    return true;
  }
  if (st.X != 0.0) {
    const double p = st.path + st.m1 - st.RX;
    if (p > st.X) {
      const int n = static_cast<int>(std::trunc(p / st.X));
      for (int k = 1; k <= n; ++k) {
        double t = 0.0;
        if (solveParabola(st.cPath, st.RX + k * st.X, t)) list.push_back(t);
      }
      st.RX += n * st.X;
    }
    return true;
  }
  return false;
}

// Minima and maxima in time of the kept internal coordinates within the older half of the window.
void coordinateTurningPoints() {
  static const char* const kLabels[3] = {"BL", "BA", "DI"};
  const auto& keep = DRCKEEP;
  bool any = false;
  for (int p = 1; p <= keep.DKCOUNT; ++p) {
    const int a = keep.DKVARS(1, p), m = keep.DKVARS(2, p);
    const int j = 3 * (a - 1) + m;
    if (j < 1 || j > st.V) continue;
    const double B = OPTHESS.TRCINT(2, j), C = OPTHESS.TRCINT(3, j);
    if (std::fabs(C) <= 1.0e-20) continue;
    const double ts = -B / (2.0 * C);
    if (!(ts > 0.0 && ts < st.D1)) continue;
    if (!any) WRITEF(6, "(/,20('****'))");
    any = true;
    report(ts, C > 0.0 ? "MIN" : "MAX", kLabels[m - 1], a);
  }
  if (any) WRITEF(6, "(/,20('****'))");
}

// The potential-energy turning point, with the half-cycle time at a minimum.
void energyTurningPoint(const double* v, int V) {
  const double B = st.ep.c[1], C = st.ep.c[2];
  const bool curved = std::fabs(C) > 1.0e-20;
  const double ts = curved ? -B / (2.0 * C) : 0.0;
  if (!(curved && !st.latch && ts > 0.0 && ts < 1.04 * st.D1 && DRCKEEP.DKFLAG != 0)) {
    st.latch = false;
    return;
  }
  st.latch = true;
  const double tau = st.t0 + ts;
  if (C > 0.0) {
    if (st.velFlag) {
      const double vv = DOT(v, v, V);
      const double c1 = std::pow(DOT(v, st.vlast.data(), V), 2) / (vv * DOT(st.vlast.data(), st.vlast.data(), V) + 1.0e-10);
      const double c0 = std::pow(DOT(v, st.v0.data(), V), 2) / (vv * DOT(st.v0.data(), st.v0.data(), V) + 1.0e-10);
      if (c0 > 0.1 && std::fabs(c0 - 1.0) > 1.0e-6)
        WRITEF(6, "(/,A,F8.5,A,F8.5,A,G12.3,A)", " COEF. OF V(0)             =", c0, "   LAST V(0)", c1,
               "   HALF-LIFE =", -0.6931472 * tau / std::log(c0), " FEMTOSECS");
    }
    WRITEF(6, "(//,A,F11.3,A)", " HALF-CYCLE TIME =", tau - st.tLastMin, " FEMTOSECONDS");
    st.tLastMin = tau;
    st.vlast.assign(v, v + V);
  }
  report(ts, C > 0.0 ? "MIN" : "MAX", "  ", 0);
}

void choosePoints(const double* v, int V) {
  std::vector<double> list;
  if (priorityPoints(list)) {
    for (double s : list) report(s, "   ", "  ", 0);
    return;
  }
  report(0.0, "   ", "  ", 0);
  coordinateTurningPoints();
  energyTurningPoint(v, V);
}

}  // namespace

void QUADR(double F0, double F1, double F2, double X1, double X2, double& A, double& B, double& C) {
  C = ((F1 - F0) * X2 - (F2 - F0) * X1) / ((X1 - X2) * X1 * X2);
  B = (F1 - C * X1 * X1 - F0) / X1;
  A = F0;
}

namespace {

// The layout of the job's report lines: header style, geometry interval, Cartesian block.
void drcoutSetUp(int& lines) {
  const std::string& k = KEYLINE;
  if (!(hasKey(k, "RESTART") && !hasKey(k, "IRC="))) lines = 0;
  out.keyEnd = lastNonBlank(k);
  out.commentEnd = lastNonBlank(JOBTEXT.JOBCOMMENT);
  out.titleEnd = lastNonBlank(JOBTEXT.JOBTITLE);
  out.timeStyle = hasKey(k, "DRC");
  out.every = 10000;
  out.cartesian = false;
  const int large = INDEX(k, "LARGE");
  if (large > 0) {
    // "LARGE" alone: every line with the Cartesian block; "LARGE=n" every n-th line without
    // it; "LARGE=-n" every n-th line with it.
    auto col = [&](int c) { return c <= static_cast<int>(k.size()) ? k[static_cast<std::size_t>(c - 1)] : ' '; };
    out.every = 1;
    out.cartesian = col(large + 5) == ' ' || col(large + 6) == '-';
    if (col(large + 5) == '=') out.every = std::max(static_cast<int>(std::trunc(std::fabs(READA(k, large)))), 1);
  }
}

// The Cartesian coordinates and velocities of every atom at t.
void cartesianBlock(const double* XC, const double* VC, int V, double t) {
  WRITELIST(6, {"                CARTESIAN GEOMETRY           VELOCITY (IN CM/SEC)"});
  WRITELIST(6, {"  ATOM        X          Y          Z                X          Y          Z"});
  for (int a = 1; a <= V / 3; ++a) {
    FItems items{a, ELEMTAB.ELSYM(MOLSPEC.ATNUM(a))};
    for (int m = 0; m < 3; ++m) items.emplace_back(at(XC + 3 * (3 * (a - 1) + m), t));
    for (int m = 0; m < 3; ++m) items.emplace_back(at(VC + 3 * (3 * (a - 1) + m), t));
    WRITEF(6, "(I4,3X,A2,3F11.5,2X,3F11.1)", items);
  }
}

// Whether coordinate (atom, type) is one of the job's variables; the coordinates that have no
// meaning (all of atom 1, the angle and dihedral of atom 2, the dihedral of atom 3) never are.
int variableFlag(int atom, int type) {
  if (atom <= type) return 0;
  for (int v = 1; v <= OPTVAR.NVAR; ++v)
    if (OPTVAR.VARLOC(1, v) == atom && OPTVAR.VARLOC(2, v) == type) return 1;
  return 0;
}

// The geometry at t as internal coordinates with charges, ready to be run again.
void finalGeometry(const double* GC, const double* charges, double t, int lines) {
  auto& zm = ZMCONN;
  zm.NA(1) = 0;
  WRITEF(6, "(//10X,'FINAL GEOMETRY OBTAINED',33X,'CHARGE')");
  WRITEF(6, "(A)", KEYLINE.substr(0, static_cast<std::size_t>(out.keyEnd)));
  WRITEF(6, "(A)", JOBTEXT.JOBCOMMENT.substr(0, static_cast<std::size_t>(out.commentEnd)));
  WRITEF(6, "(A)", JOBTEXT.JOBTITLE.substr(0, static_cast<std::size_t>(out.titleEnd)));
  for (int i = 1; i <= MOLSPEC.NATREAL; ++i) {
    FItems items{ELEMTAB.ELSYM(zm.ATLAB(i))};
    for (int m = 1; m <= 3; ++m) {
      items.emplace_back(at(GC + 3 * (3 * (i - 1) + m - 1), t));
      items.emplace_back(variableFlag(i, m));
    }
    const std::string tag = {'*', static_cast<char>(65 + i / 26), static_cast<char>(64 + i % 26)};
    for (const FItem& f : FItems{zm.NA(i), zm.NB(i), zm.NC(i), charges[i - 1], lines, tag}) items.push_back(f);
    WRITEF(6, "(2X,A2,3(F12.6,I3),I4,2I3,F13.4,I5,A)", items);
  }
  zm.NA(1) = 99;
}

}  // namespace

void DRCOUT(const double* XC, const double* GC, const double* VC, int V, double time, const double* EPC,
            const double* EKC, const double* EXC, const double* ETC, const double* MC, int counter,
            const double* charges, double t, const std::string& marker, const std::string& label, int atom,
            int& lines) {
  (void)EXC;
  if (newJob(out.job)) drcoutSetUp(lines);
  const bool ts = out.timeStyle;
  if (lines % out.every == 0) {
    if (ts)
      WRITEF(6, "(//,' FEMTOSECONDS  POINT  POTENTIAL +'          ,' KINETIC  =  TOTAL     ERROR    REF%   MOVEMENT')");
    else
      WRITEF(6, "(//,'     POINT   POTENTIAL  +  '                ,'ENERGY LOST   =   TOTAL      ERROR    REF%   MOVEMENT')");
  }
  ++lines;
  const double ep = at(EPC, t), ek = at(EKC, t), et = at(ETC, t), move = at(MC, t);
  const double total = ep + ek;
  const double error = std::clamp(total - et, -999.99999, 9999.99999);
  FItems items;
  if (ts) items.emplace_back(time);
  for (const FItem& f : FItems{counter - 2, ep, ek, total, error, lines}) items.push_back(f);
  const bool plain = atom == 0 && trimRight(marker).empty() && trimRight(label).empty();
  if (atom != 0) {
    items.emplace_back(marker), items.emplace_back(label), items.emplace_back(atom);
    WRITEF(6, ts ? "(F10.3,I8,F12.5,F11.5,F11.5,                       F10.5,' ',I5,3X,'%',A,A,I3)"
                 : "(I8,F14.5,F13.5,F17.5,                             F10.5,' ',I5,3X,'%',A,A,I3)",
           items);
    WRITEF(6, "(9X,A,F9.4,A)", " MOVEMENT FROM START =", move, " ANGSTROMS");
  } else if (plain) {
    items.emplace_back(move);
    WRITEF(6, ts ? "(F10.3,I8,F12.5,F11.5,F11.5,                    F10.5,' ',I5,3X,'%',F8.4)"
                 : "(I8,F14.5,F13.5,F17.5,                          F10.5,' ',I5,3X,'%',F8.4)",
           items);
  } else {
    items.emplace_back(marker), items.emplace_back(label);
    WRITEF(6, ts ? "(F10.3,I8,F12.5,F11.5,F11.5,                    F10.5,' ',I5,3X,'%',A,A,I3)"
                 : "(I8,F14.5,F13.5,F17.5,                          F10.5,' ',I5,3X,'%',A,A,I3)",
           items);
  }
  ZMCONN.NATALL = V / 3;
  if (out.cartesian && lines % out.every == 0) cartesianBlock(XC, VC, V, t);
  if (lines % out.every == 0) finalGeometry(GC, charges, t, lines);
}

bool parabolaTime(double A, double B, double C, double Y, double& T) {
  // |B / C| > 30 written without the division, so that a straight fit (C = 0) takes the line.
  const double disc = B * B - 4.0 * C * (A - Y);
  if (std::fabs(B) > 30.0 * std::fabs(C) || C == 0.0 || disc < 0.0) {
    if (B == 0.0) return false;
    T = (Y - A) / B;
    return true;
  }
  T = (std::copysign(std::sqrt(disc), B >= 0.0 ? 1.0 : -1.0) - B) / (2.0 * C);
  return true;
}

void PRTDRC(double Ep, double dt, const double* X, double* X0, double Ek, double Ex, double& Etot, const double* v,
            int V) {
  if (Ep < -1.0e8) {
    restartRecords(Writer{}, X0, Etot, V);
    return;
  }
  if (newJob(st.job)) setUp(Ep, X, X0, Ek, Etot, v, V);
  st.V = V;
  const double dtfs = dt * 1.0e15;
  takePoint(Ep, X, X0, Ek, Ex, Etot, v, V);
  if (st.calls >= 3) choosePoints(v, V);
  st.t0 += st.D1;
  st.D1 = st.D2;
  st.D2 = dtfs;
  ++st.calls;
}

}  // namespace quelt
