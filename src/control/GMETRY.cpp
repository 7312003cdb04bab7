// GMETRY - Cartesian coordinates of the real atoms from the geometry, internal or Cartesian.
// On the way it pulls the geometry onto the bar of the two-geometry search, finds the
// translation vectors of a polymer, layer or solid, and says once per job what kind of system
// this is.
// Reads  ZMCONN, XYZFLG, CALCNO
// Writes SOLIDS.NTVEC, SOLIDS.TVEC
#include <cmath>
#include <string>

#include "control/control.h"
#include "shared/constants.h"
#include "shared/format.h"
#include "shared/state.h"
#include "shared/stop.h"
#include "shared/storage.h"

namespace quelt {
namespace {

void placeAtom(Array2<double>& xyz, const Array2<double>& geo, int i, int j, int k, int l);
[[noreturn]] void nearlyStraight(const Array2<double>& xyz, int i, int j, int k, int l, double h);

// The kind of system is said once per job.
struct GmetryState {
  int myCalcno = -1;  // CALCNO of the job whose kind of system has been reported
};
GmetryState gmetry;
const StateReset gmetryReset("GMETRY", Lifetime::Job, [] { gmetry = GmetryState{}; });

}  // namespace

void GMETRY(Array2<double>& geometry, Array2<double>& coordinates) {
  const auto& zm = ZMCONN;
  auto& sol = SOLIDS;
  const int natall = zm.NATALL;

  // The bar of the two-geometry search pulls the geometry towards the other structure first.
  applyBarConstraint(geometry, natall, REACTW.BARLEN, REACTW.REFGEO, REACTW.WORK);

  if (zm.NA(1) == kCartesianInput) {
    for (int i = 1; i <= natall; ++i)
      for (int m = 1; m <= 3; ++m) coordinates(m, i) = geometry(m, i);
  } else {
    for (int m = 1; m <= 3; ++m) coordinates(m, 1) = 0.0;
    if (natall >= 2) {
      coordinates(1, 2) = geometry(1, 2);
      coordinates(2, 2) = 0.0;
      coordinates(3, 2) = 0.0;
    }
    if (natall >= 3) {
      const double r = geometry(1, 3);
      const double a = geometry(2, 3);
      double x = r * std::cos(a);
      if (zm.NA(3) != 1) x = coordinates(1, 2) - x;  // atom 3 bonded to atom 2
      coordinates(1, 3) = x;
      coordinates(2, 3) = r * std::sin(a);
      coordinates(3, 3) = 0.0;
    }
    for (int i = 4; i <= natall; ++i) placeAtom(coordinates, geometry, i, zm.NA(i), zm.NB(i), zm.NC(i));
  }

  // Translation vectors are the code-107 atoms at the end of the list.
  int first = natall + 1;
  while (first > 1 && zm.ATLAB(first - 1) == kTranslationVector) --first;
  const int ntvec = natall + 1 - first;
  if (ntvec > 3) {
    // A fourth vector has no place in the cell and no system kind to name it.
    WRITEF(6, "(/,A,I4,A)", " THE GEOMETRY HOLDS", ntvec, " TRANSLATION VECTORS; AT MOST THREE ARE ALLOWED");
    STOP("more than three translation vectors");
  }
  sol.NTVEC = ntvec;
  for (int t = 1; t <= ntvec; ++t) {
    const int i = first + t - 1;
    const int origin = zm.NA(i);
    for (int m = 1; m <= 3; ++m)
      sol.TVEC(m, t) = coordinates(m, i) - (origin > 0 ? coordinates(m, origin) : 0.0);
  }

  if (newJob(gmetry.myCalcno)) {
    static const char* const kinds[4] = {" MOLECULE      ", " POLYMER       ", "LAYER STRUCTURE",
                                         " SOLID         "};
    WRITEF(6, "(/,10X,'    THE SYSTEM IS A ',A15,/)", kinds[ntvec]);
    if (ntvec > 0) {
      WRITEF(6,
             "(/,'                UNIT CELL TRANSLATION VECTORS',/,/,'              X              Y"
             "              Z')");
      for (int t = 1; t <= ntvec; ++t)
        WRITEF(6, "('    T',I1,' = ',F11.7,'    ',F11.7,'    ',F11.7)", t, sol.TVEC(1, t), sol.TVEC(2, t),
               sol.TVEC(3, t));
    }
  }

  int real = 0;
  for (int i = 1; i <= natall; ++i) {
    const int code = zm.ATLAB(i);
    if (code == kDummyAtom || code == kTranslationVector) continue;
    ++real;
    for (int m = 1; m <= 3; ++m) coordinates(m, real) = coordinates(m, i);
  }
}

namespace {

// Atom i from its bond length r to j, angle a at j with k, and dihedral d about j-k with l:
// rotate the frame so that j-k lies along x and l in the xy plane, place the atom there and
// turn it back.
void placeAtom(Array2<double>& xyz, const Array2<double>& geo, int i, int j, int k, int l) {
  double bx = xyz(1, k) - xyz(1, j), by = xyz(2, k) - xyz(2, j), bz = xyz(3, k) - xyz(3, j);
  if (bx * bx + by * by + bz * bz < 1.0e-16) {
    WRITEF(6, "(A,I4,A,I4,A)", " ATOMS", k, " AND", j, " ARE COINCIDENT");
    WRITEF(6, "(A)", " THIS IS A FATAL ERROR, RUN STOPPED IN GMETRY");
    STOP("coincident reference atoms");
  }
  double cx = xyz(1, l) - xyz(1, j), cy = xyz(2, l) - xyz(2, j), cz = xyz(3, l) - xyz(3, j);

  const bool swapped = std::sqrt(bx * bx + by * by) <= 0.1;
  if (swapped) {
    double s = bx;
    bx = bz;
    bz = -s;
    s = cx;
    cx = cz;
    cz = -s;
  }
  const double xyb = std::sqrt(bx * bx + by * by);
  double cost = 1.0, sint = 0.0;
  // A short reference bond along x has no xy length even after the swap; it needs no turn
  // about z, and dividing by the length would be 0/0.
  if (xyb > 0.0) {
    cost = bx / xyb;
    sint = by / xyb;
  }
  const double rb = std::sqrt(bx * bx + by * by + bz * bz);
  const double sinp = bz / rb;
  const double cosp = std::sqrt(std::fabs(1.0 - sinp * sinp));

  const double cxp = cx * cost + cy * sint;
  const double cyp = cy * cost - cx * sint;
  const double czz = cz * cosp - cxp * sinp;
  const double h = std::sqrt(cyp * cyp + czz * czz);

  double cosg = 1.0, sing = 0.0;
  if (h >= 1.0e-4) {
    if (h < 0.02 && XYZFLG != 99) nearlyStraight(xyz, i, j, k, l, h);
    cosg = cyp / h;
    sing = czz / h;
  }

  const double r = geo(1, i), a = geo(2, i), d = geo(3, i);
  const double x = r * std::cos(a);
  const double y = r * std::sin(a) * std::cos(d);
  const double z = -r * std::sin(a) * std::sin(d);
  const double y1 = y * cosg - z * sing;
  const double z1 = z * cosg + y * sing;
  const double x2 = x * cosp - z1 * sinp;
  double z2 = z1 * cosp + x * sinp;
  double x3 = x2 * cost - y1 * sint;
  const double y3 = y1 * cost + x2 * sint;
  if (swapped) {
    const double s = x3;
    x3 = -z2;
    z2 = s;
  }
  xyz(1, i) = xyz(1, j) + x3;
  xyz(2, i) = xyz(2, j) + y3;
  xyz(3, i) = xyz(3, j) + z2;
}

// Three reference atoms nearly on a line make the dihedral of the fourth ill-defined: say so,
// show the geometry and the coordinates so far, and stop.
void nearlyStraight(const Array2<double>& xyz, int i, int j, int k, int l, double h) {
  WRITEF(6, "(//20X,' CALCULATION ABANDONED AT THIS POINT')");
  WRITEF(6, "(//10X,' THREE ATOMS BEING USED TO DEFINE THE',/ 10X,' COORDINATES OF A FOURTH ATOM, WHOSE BOND-ANGLE IS')");
  WRITEF(6, "(10X,' NOT ZERO OR 180 DEGREEES, ARE ',          'IN AN ALMOST STRAIGHT')");
  WRITEF(6, "(10X,' LINE.  THERE IS A HIGH PROBABILITY THAT THE',/10X,' COORDINATES OF THE ATOM WILL BE INCORRECT.')");
  WRITEF(6, "(//20X,'THE FAULTY ATOM IS ATOM NUMBER',I4)", i);
  GEOUT(1);
  WRITEF(6, "(//20X,'CARTESIAN COORDINATES UP TO FAULTY ATOM')");
  WRITEF(6, "(//5X,'I',12X,'X',12X,'Y',12X,'Z')");
  for (int m = 1; m < i; ++m) WRITEF(6, "(I6,F16.5,2F13.5)", m, xyz(1, m), xyz(2, m), xyz(3, m));
  WRITEF(6, "(//6X,' ATOMS',I3,',',I3,', AND',I3,         ' ARE WITHIN',F7.4,' ANGSTROMS OF A STRAIGHT LINE')",
         j, k, l, h);
  STOP("reference atoms nearly on a straight line");
}

}  // namespace

// Moves the geometry along the straight line to the reference geometry until its distance to
// it is the bar length. The distance mixes angstroms and radians, as the search defines it.
void applyBarConstraint(Array2<double>& geometry, int natall, double bar, const Array2<double>& reference,
                        Array2<double>& work) {
  if (std::fabs(bar) <= 1.0e-4) return;
  const int n = 3 * natall;
  double sum = 0.0;
  for (int k = 1; k <= n; ++k) {
    work(k) = geometry(k) - reference(k);
    sum += work(k) * work(k);
  }
  const double r = std::sqrt(sum);
  // A geometry that is the reference itself gives no direction to move in: leave it.
  if (r == 0.0) return;
  const double scale = (r - bar) / r;
  for (int k = 1; k <= n; ++k) geometry(k) = geometry(k) - work(k) * scale;
}

}  // namespace quelt
