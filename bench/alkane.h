// Straight-chain alkanes CnH2n+2 set up as MNDO 1SCF jobs, shared by the benchmarks that time
// whole evaluations and the integral build. The storage is sized for the 320-atom set, which the
// largest molecule needs; the listing goes to the file the caller names.
#pragma once
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "control/control.h"
#include "shared/sizes.h"
#include "shared/storage.h"
#include "shared/text.h"
#include "shared/units.h"

namespace bench {

struct Point {
  double x, y, z;
};

// A planar zig-zag carbon chain (C-C 1.54 angstrom, tetrahedral angles) with C-H 1.09 angstrom.
inline std::vector<std::pair<int, Point>> alkane(int carbons) {
  const double tet = std::acos(-1.0 / 3.0);
  const double cc = 1.54, ch = 1.09;
  const double dx = cc * std::sin(tet / 2.0), dy = cc * std::cos(tet / 2.0);
  // the chain, with one virtual carbon beyond each end to place the terminal hydrogens
  std::vector<Point> c;
  for (int i = -1; i <= carbons; ++i) c.push_back({i * dx, (i % 2 == 0) ? 0.0 : dy, 0.0});
  std::vector<std::pair<int, Point>> atoms;
  for (int i = 1; i <= carbons; ++i) atoms.push_back({6, c[i]});
  const double half = tet / 2.0;
  for (int i = 1; i <= carbons; ++i) {
    const Point& p = c[i];
    // away from both neighbours, in the chain plane
    double bx = 2 * p.x - c[i - 1].x - c[i + 1].x, by = 2 * p.y - c[i - 1].y - c[i + 1].y;
    const double bl = std::hypot(bx, by);
    bx /= bl, by /= bl;
    for (int s : {-1, 1})
      atoms.push_back({1, {p.x + ch * std::cos(half) * bx, p.y + ch * std::cos(half) * by, s * ch * std::sin(half)}});
    // a terminal carbon takes a third hydrogen towards its virtual neighbour
    for (int end : {0, carbons + 1}) {
      if (std::abs(end - i) != 1) continue;
      const Point& v = c[end];
      const double ux = v.x - p.x, uy = v.y - p.y, ul = std::hypot(ux, uy);
      atoms.push_back({1, {p.x + ch * ux / ul, p.y + ch * uy / ul, 0.0}});
    }
  }
  return atoms;
}

// Puts the molecule into the geometry areas as a Cartesian job and sets it up for MNDO.
inline void setUpAlkaneJob(int carbons, const char* listing) {
  using namespace quelt;
  static bool ready = false;
  if (!ready) {
    initialiseStorage(kSize320);
    loadInitialData();
    std::remove(listing);
    OPEN(6, listing);
    ready = true;
  }
  ++CALCNO;
  KEYLINE = padded(" 1SCF ITER", 241);
  const auto atoms = alkane(carbons);
  auto& zm = ZMCONN;
  zm.NATALL = static_cast<int>(atoms.size());
  OPTVAR.NVAR = 0;
  for (int i = 1; i <= zm.NATALL; ++i) {
    const auto& [code, p] = atoms[i - 1];
    zm.ATLAB(i) = code;
    zm.NA(i) = zm.NB(i) = zm.NC(i) = 0;
    GEOARR.GEO(1, i) = p.x, GEOARR.GEO(2, i) = p.y, GEOARR.GEO(3, i) = p.z;
  }
  zm.NA(1) = 99;  // Cartesian
  SYMDEP.NDEP = 0;
  MOLDAT(0);
}

}  // namespace bench
