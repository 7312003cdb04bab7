// REACT1 - the transition state between two geometries by the bar method: the reactant and
// the product are joined by a bar in the space of geometry values; point by point the bar is
// shortened and one structure, the lower of the two as a rule, is optimised with its distance
// to the other held at the bar length, the two taking turns until they meet. The best estimate
// of the transition state is then interpolated from the last two structures by their gradient
// norms.
// Reads  KEYLINE, ZMCONN, MOLSPEC, SYMDEP, ELMASS, LSTEP, DENSMAT
// Writes GEOARR.GEO, REACTW (BARLEN, REFGEO), OPTVAR, GRADVEC, DENSMAT (the swaps), ZMCONN and
//        SYMDEP (NDEP) for a Cartesian search; the listing, and through WRITMO the archive
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "control/control.h"
#include "drivers/drivers.h"
#include "electronic/electronic.h"
#include "shared/constants.h"
#include "shared/format.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt {
namespace {

constexpr int kMaxPoints = 1000;
constexpr double kRadiansPerDegree = 0.0174532925;  // the second geometry's angles
constexpr double kAlignDegree = 0.01745329;         // the alignment's rotation angles
constexpr double kIdentical = 1.0e-5;               // bar length of two identical geometries
constexpr double kShortest = 0.01;                  // the bar length at which the search ends

// The search between the points: the structure that does not move, and the step controls.
struct Search {
  bool xyz = false, printGrad = false;
  int side = 1;            // 1: the structure read second moves, 0: the first
  double bar = 0.15;       // largest fraction of the bar taken off at a point
  std::vector<double> other;         // the other structure's variables
  std::vector<double> storedGrad;    // the gradient handed to and taken back from every evaluation
  std::vector<float> otherAlpha, otherBeta;  // the other structure's densities, single precision
  bool densitiesKept = false;
  // the second geometry's atom list and connectivity, as read
  int count = 0;
  std::vector<int> labels, na, nb, nc;
  double otherHeat = -2000.0, otherNorm = 0.0;
  double D = 0.0;          // the move counter: points since the last change of roles, from 0.5
                           // when the heats or the gradient forced it
  double L = 0.1;          // the step limit, growing point by point
  double dist = 0.0;       // the bar length
  double sign = 1.0;       // direction sign of the reported cosine
  double swapClock = 0.0;  // the time of the last swap
};

bool readSecondGeometry(Search& s);
void centreAndAlign(const Search& s);
void makeCartesianVariables();
void shortenBar(Search& s);
double evaluatePoint(Search& s, int point);
void swapRoles(Search& s, double heat);
void finalEstimate(Search& s, double& HFORM);

}  // namespace

void REACT1(double& HFORM) {
  Search s;
  s.xyz = hasKey(KEYLINE, " XYZ");
  s.printGrad = hasKey(KEYLINE, "GRAD");
  if (hasKey(KEYLINE, " BAR")) s.bar = READA(KEYLINE, INDEX(KEYLINE, " BAR"));
  if (!readSecondGeometry(s)) return;
  if (s.xyz) {
    centreAndAlign(s);
    makeCartesianVariables();
  }

  auto& var = OPTVAR;
  const int n = var.NVAR;
  if (n == 0) {
    WRITEF(6, "(///10X,'THERE ARE NO VARIABLES IN THE SADDLE',     ' CALCULATION!')");
    STOP("no variables in the two-geometry search");
  }
  s.storedGrad.assign(static_cast<std::size_t>(n), 1.0);
  s.other.resize(static_cast<std::size_t>(n));
  double sum = 0.0;
  for (int i = 1; i <= n; ++i) {
    var.XPARAM(i) = GEOARR.GEO(var.VARLOC(2, i), var.VARLOC(1, i));
    s.other[static_cast<std::size_t>(i - 1)] = REACTW.REFGEO(var.VARLOC(2, i), var.VARLOC(1, i));
    sum += std::pow(var.XPARAM(i) - s.other[static_cast<std::size_t>(i - 1)], 2);
  }
  s.dist = std::sqrt(sum);
  if (s.dist < kIdentical) {
    WRITEF(6, "(//,3(5X,A,/))", " BOTH GEOMETRIES ARE IDENTICAL",
           " A SADDLE CALCULATION INVOLVES A REACTANT AND A PRODUCT", " THESE MUST BE DIFFERENT GEOMETRIES");
    STOP("identical geometries in the two-geometry search");
  }

  for (int point = 1; point <= kMaxPoints; ++point) {
    WRITEF(6, "(' ',40('*+'))");
    GRADVEC.GNORM = std::max(GRADVEC.GNORM, 0.001);
    shortenBar(s);
    if (s.dist < kShortest) break;
    REACTW.BARLEN = s.dist;
    const double heat = evaluatePoint(s, point);
    // The lower structure moves: the roles change when this one rose above the other, after
    // three points of one structure, or when its gradient turned back against the last one.
    if (s.D > 2.9 || (point > 3 && LSTEP < 0.0) || heat > s.otherHeat)
      swapRoles(s, heat);
    else
      s.sign = 1.0;
  }
  finalEstimate(s, HFORM);
}

namespace {

[[noreturn]] void connectivityStop() {
  WRITEF(6, "(10X,A)", " CORRECT BEFORE RESUBMISSION");
  STOP("the second geometry has another connectivity");
}

// The second geometry goes to GEO, the first to REACTW, after the connectivity and atom-count
// checks. False when the atom counts differ: the job ends.
bool readSecondGeometry(Search& s) {
  auto& zm = ZMCONN;
  auto& geo = GEOARR.GEO;
  auto& ref = REACTW.REFGEO;
  const int cap = zm.ATLAB.size();
  Array1<int> labels("REACT1.labels", cap), na("REACT1.na", cap), nb("REACT1.nb", cap), nc("REACT1.nc", cap);
  Array2<int> flags("REACT1.flags", 3, cap);
  int count = 0, kind = 0;
  GETGEO(5, labels, ref, flags, na, nb, nc, ELMASS, count, kind);
  count = std::max(count, 0);
  s.count = count;
  for (int i = 1; i <= count; ++i) {
    s.labels.push_back(labels(i));
    s.na.push_back(na(i));
    s.nb.push_back(nb(i));
    s.nc.push_back(nc(i));
  }

  if (!s.xyz) {
    // Atoms that only one of the geometries has are the atom-count check's business.
    bool faulty = false;
    const char* const what[3] = {" THE BOND LABELS ARE DIFFERENT:      ", " THE BOND ANGLE LABELS ARE DIFFERENT:",
                                 " THE DIHEDRAL LABELS ARE DIFFERENT:  "};
    for (int i = 1; i <= std::min(zm.NATALL, count); ++i) {
      const int first[3] = {zm.NA(i), zm.NB(i), zm.NC(i)};
      const int second[3] = {na(i), nb(i), nc(i)};
      for (int k = 0; k < 3; ++k) {
        if (first[k] == second[k]) continue;
        if (!faulty) WRITEF(6, "(10X,'ERRORS DETECTED IN CONNECTIVITY')");
        faulty = true;
        WRITEF(6, "(A,I3,A,I3,A,I3,A)", " FOR ATOM", i, what[k], first[k], " AND", second[k]);
      }
    }
    if (faulty) connectivityStop();
  }

  s.swapClock = SECOND();
  const int natall = std::max(zm.NATALL, count);
  for (int i = 1; i <= natall; ++i) {
    for (int m = 1; m <= 3; ++m) {
      const double second = m == 1 ? ref(m, i) : ref(m, i) * kRadiansPerDegree;
      ref(m, i) = geo(m, i);
      geo(m, i) = second;
    }
  }
  int real = 0;
  for (int i = 1; i <= count; ++i) real += labels(i) != kDummyAtom ? 1 : 0;
  if (real != MOLSPEC.NATREAL) {
    WRITEF(6, "(//10X,' NUMBER OF ATOMS IN SECOND SYSTEM IS ',     'INCORRECT',/)");
    WRITEF(6, "(' NUMBER OF ATOMS IN FIRST  SYSTEM =',I4)", MOLSPEC.NATREAL);
    WRITEF(6, "(' NUMBER OF ATOMS IN SECOND SYSTEM =',I4)", real);
    return false;
  }
  WRITEF(6, "(//10X,' GEOMETRY OF SECOND SYSTEM',/)");
  if (SYMDEP.NDEP != 0) SYMTRY();
  GEOUT(1);
  return true;
}

double squaredDifference(const Array2<double>& a, const Array2<double>& b, int n) {
  double sum = 0.0;
  for (int i = 1; i <= n; ++i)
    for (int m = 1; m <= 3; ++m) sum += (a(m, i) - b(m, i)) * (a(m, i) - b(m, i));
  return sum;
}

void printCartesian(const char* heading, const Array2<double>& xyz, int n) {
  WRITEF(6, heading);
  for (int i = 1; i <= n; ++i) WRITEF(6, "(3F14.5)", xyz(1, i), xyz(2, i), xyz(3, i));
}

void rotate(Array2<double>& xyz, int n, int a, int b, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  for (int i = 1; i <= n; ++i) {
    const double x = xyz(a, i), y = xyz(b, i);
    xyz(a, i) = c * x + s * y;
    xyz(b, i) = c * y - s * x;
  }
}

// The structure read second in Cartesian coordinates from its own atom list and connectivity.
void secondToCartesian(const Search& s, Array2<double>& xyz) {
  auto& zm = ZMCONN;
  const int natall = zm.NATALL, na1 = zm.NA(1);
  std::vector<int> labels, na, nb, nc;
  for (int i = 1; i <= s.count; ++i) {
    const std::size_t k = static_cast<std::size_t>(i - 1);
    labels.push_back(zm.ATLAB(i)), na.push_back(zm.NA(i)), nb.push_back(zm.NB(i)), nc.push_back(zm.NC(i));
    zm.ATLAB(i) = s.labels[k], zm.NA(i) = s.na[k], zm.NB(i) = s.nb[k], zm.NC(i) = s.nc[k];
  }
  zm.NATALL = s.count;
  GMETRY(GEOARR.GEO, xyz);
  for (int i = 1; i <= s.count; ++i) {
    const std::size_t k = static_cast<std::size_t>(i - 1);
    zm.ATLAB(i) = labels[k], zm.NA(i) = na[k], zm.NB(i) = nb[k], zm.NC(i) = nc[k];
  }
  zm.NATALL = natall;
  zm.NA(1) = na1;
}

// Both structures in Cartesian coordinates about their centroids, the one in REACTW turned
// onto the one in GEO by plane rotations of 16, 4 and 1 degrees. The job reader has already
// made the first one Cartesian, over its real atoms.
void centreAndAlign(const Search& s) {
  const int n = MOLSPEC.NATREAL;
  auto& geo = GEOARR.GEO;
  auto& ref = REACTW.REFGEO;
  const int cap = ZMCONN.ATLAB.size();
  Array2<double> first("REACT1.first", 3, cap), second("REACT1.second", 3, cap);
  REACTW.BARLEN = 0.0;
  secondToCartesian(s, first);
  for (int i = 1; i <= n; ++i)
    for (int m = 1; m <= 3; ++m) second(m, i) = ref(m, i);
  for (auto* xyz : {&first, &second}) {
    for (int m = 1; m <= 3; ++m) {
      double c = 0.0;
      for (int i = 1; i <= n; ++i) c += (*xyz)(m, i);
      c /= n;
      for (int i = 1; i <= n; ++i) (*xyz)(m, i) -= c;
    }
  }
  printCartesian("(//,'  CARTESIAN GEOMETRY OF FIRST SYSTEM',//)", first, n);
  const int planes[3][2] = {{1, 2}, {1, 3}, {2, 3}};
  for (int k = 3; k >= 1; --k) {
    const double angle = std::pow(4.0, k - 1) * kAlignDegree;
    for (const auto& p : planes) {
      double sense = 1.0, last = squaredDifference(first, second, n);
      for (int turn = 1; turn <= 10; ++turn) {
        rotate(second, n, p[0], p[1], sense * angle);
        const double now = squaredDifference(first, second, n);
        if (now > last) {
          sense = -sense;
          // A first turn the wrong way is undone by the next turn in the other sense; a later
          // one went past the best orientation, so it is undone and the plane is done.
          if (turn > 1) {
            rotate(second, n, p[0], p[1], sense * angle);
            break;
          }
        }
        last = now;
      }
    }
  }
  printCartesian("(//,'  CARTESIAN GEOMETRY OF SECOND SYSTEM',//)", second, n);
  WRITEF(6, "(//,'   \"DISTANCE\":',F13.6)", std::sqrt(squaredDifference(first, second, n)));
  WRITEF(6, "(//,'  REACTION COORDINATE VECTOR',//)");
  for (int i = 1; i <= n; ++i)
    WRITEF(6, "(3F14.5)", second(1, i) - first(1, i), second(2, i) - first(2, i), second(3, i) - first(3, i));
  for (int i = 1; i <= n; ++i)
    for (int m = 1; m <= 3; ++m) {
      geo(m, i) = first(m, i);
      ref(m, i) = second(m, i);
    }
}

// Every coordinate of every real atom is a variable; the dummy atoms leave the atom list.
void makeCartesianVariables() {
  auto& zm = ZMCONN;
  auto& var = OPTVAR;
  int real = 0;
  for (int i = 1; i <= zm.NATALL; ++i)
    if (zm.ATLAB(i) != kDummyAtom) zm.ATLAB(++real) = zm.ATLAB(i);
  zm.NATALL = MOLSPEC.NATREAL;
  zm.NA(1) = kCartesianInput;
  var.NVAR = 0;
  for (int i = 1; i <= MOLSPEC.NATREAL; ++i)
    for (int m = 1; m <= 3; ++m) {
      ++var.NVAR;
      var.VARLOC(1, var.NVAR) = i;
      var.VARLOC(2, var.NVAR) = m;
    }
  // Relations between internal coordinates have no meaning for Cartesian ones.
  SYMDEP.NDEP = 0;
}

// Takes a step off the bar: at most 20 % of it, and no more than the points since the last
// swap, the step limit and the gradient norm allow.
void shortenBar(Search& s) {
  const double E = std::min({s.D, 0.5, 6.0 / GRADVEC.GNORM, s.L});
  const double f = std::min(std::min(E, s.bar * s.dist + 0.005) / s.dist, 0.2);
  const double step = f * s.dist;
  s.D += 1.0;
  s.L += static_cast<double>(0.1f);
  WRITEF(6, "('  BAR SHORTENED BY',F12.7,' PERCENT')", 100.0 * step / s.dist);
  s.dist -= step;
}

// Optimises the moving structure on the bar and reports it; returns its heat.
double evaluatePoint(Search& s, int point) {
  auto& var = OPTVAR;
  auto& den = DENSMAT;
  const int n = var.NVAR;
  double heat = 0.0;
  FLEPO(var.XPARAM.raw(), n, heat);
  if (!s.densitiesKept) {
    const long o = MOLSPEC.NORBTOT, packed = o * (o + 1) / 2;
    s.otherAlpha.resize(static_cast<std::size_t>(packed));
    s.otherBeta.resize(static_cast<std::size_t>(packed));
    for (long k = 0; k < packed; ++k) {
      s.otherAlpha[static_cast<std::size_t>(k)] = static_cast<float>(den.PALPHA.raw()[k]);
      s.otherBeta[static_cast<std::size_t>(k)] = static_cast<float>(den.PBETA.raw()[k]);
    }
    s.densitiesKept = true;
  }
  // The bar moved the geometry onto it; the variables follow.
  for (int i = 1; i <= n; ++i) var.XPARAM(i) = GEOARR.GEO(var.VARLOC(2, i), var.VARLOC(1, i));
  if (s.side == 1)
    WRITEF(6, "(//10X,'FOR POINT',I3,' SECOND STRUCTURE')", point);
  else
    WRITEF(6, "(//10X,'FOR POINT',I3,' FIRST  STRUCTURE')", point);
  WRITEF(6, "(' DISTANCE A - B  ',F12.6)", s.dist);

  double* grad = GRADVEC.GRAD.raw();
  std::copy(s.storedGrad.begin(), s.storedGrad.end(), grad);
  driverEnergy(var.XPARAM.raw(), true, heat, true, grad, true);
  std::copy(grad, grad + n, s.storedGrad.begin());
  if (s.printGrad) {
    WRITEF(6, "('  ACTUAL GRADIENTS OF THIS POINT')");
    FItems g;
    for (int i = 0; i < n; ++i) g.emplace_back(grad[i]);
    WRITEF(6, "(8F10.4)", g);
  }
  WRITEF(6, "(' HEAT            ',F12.6)", heat);
  GRADVEC.GNORM = std::sqrt(DOT(grad, grad, n));
  WRITEF(6, "(' GRADIENT NORM   ',F12.6)", GRADVEC.GNORM);
  LSTEP *= s.sign;
  WRITEF(6, "(' DIRECTION COSINE',F12.6)", LSTEP);
  GEOUT(6);
  return heat;
}

// The structures change roles: geometries, variables, heats, gradient norms and densities.
void swapRoles(Search& s, double heat) {
  auto& var = OPTVAR;
  auto& den = DENSMAT;
  s.D = s.D > 2.9 ? 0.0 : 0.5;
  const double now = SECOND();
  WRITEF(6, "(' TIME=',F9.2)", now - s.swapClock);
  s.swapClock = now;
  WRITEF(6, "('  REACTANTS AND PRODUCTS SWAPPED AROUND')");
  s.side = 1 - s.side;
  s.sign = -1.0;
  s.otherHeat = heat;
  std::swap(GRADVEC.GNORM, s.otherNorm);
  for (int i = 1; i <= ZMCONN.NATALL; ++i)
    for (int m = 1; m <= 3; ++m) std::swap(GEOARR.GEO(m, i), REACTW.REFGEO(m, i));
  for (int i = 1; i <= var.NVAR; ++i) std::swap(var.XPARAM(i), s.other[static_cast<std::size_t>(i - 1)]);
  const long o = MOLSPEC.NORBTOT, packed = o * (o + 1) / 2;
  double* pa = den.PALPHA.raw();
  double* pb = den.PBETA.raw();
  double* pt = den.PTOT.raw();
  for (long k = 0; k < packed; ++k) {
    const std::size_t u = static_cast<std::size_t>(k);
    const double a = pa[k], b = pb[k];
    pa[k] = s.otherAlpha[u];
    pb[k] = s.otherBeta[u];
    s.otherAlpha[u] = static_cast<float>(a);
    s.otherBeta[u] = static_cast<float>(b);
    pt[k] = pa[k] + pb[k];
  }
}

// The last structure's report, then the transition state interpolated between the two
// structures by their gradient norms, evaluated without the bar and reported.
void finalEstimate(Search& s, double& HFORM) {
  auto& var = OPTVAR;
  const int n = var.NVAR;
  double* grad = GRADVEC.GRAD.raw();
  WRITEF(6, "(' AT END OF REACTION')");
  const double ga = std::sqrt(DOT(grad, grad, n));
  driverEnergy(var.XPARAM.raw(), true, HFORM, true, grad, true);
  const double gb = std::sqrt(DOT(grad, grad, n));
  GRADVEC.GNORM = gb;
  const std::vector<double> moving(var.XPARAM.raw(), var.XPARAM.raw() + n);
  WRITMO(OPTCTL.TSTART, HFORM);
  const double c1 = ga / (ga + gb), c2 = 1.0 - c1;
  WRITEF(6, "(' BEST ESTIMATE GEOMETRY OF THE TRANSITION STATE')");
  WRITEF(6, "(//10X,' C1=',F8.3,'C2=',F8.3)", c1, c2);
  for (int i = 0; i < n; ++i) var.XPARAM(i + 1) = c2 * s.other[static_cast<std::size_t>(i)] + c1 * moving[static_cast<std::size_t>(i)];
  REACTW.BARLEN = 0.0;
  driverEnergy(var.XPARAM.raw(), true, HFORM, true, grad, true);
  GRADVEC.GNORM = std::sqrt(DOT(grad, grad, n));
  WRITMO(OPTCTL.TSTART, HFORM);
}

}  // namespace
}  // namespace quelt
