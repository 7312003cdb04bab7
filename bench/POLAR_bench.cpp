// Finite-field polarisabilities (MNDO) of water and benzene beside one SCF of the same molecule
// started from its converged density, under the same POLAR criterion: the whole POLAR step (the
// zero-field heat, the 36 field runs each from the previous density, and the zero-field SCF that
// restores the wavefunction) should cost no more than 37 such SCFs. The benchmark reports the
// time of one SCF from the converged density, the POLAR time and their ratio, and checks that the
// field is off afterwards and the SCF converged. A repeat at the same geometry keeps its
// integrals, so the reference is timed both ways: repeated as it stands (scf_ms, ratio) and with
// the integrals rebuilt each time as for a new geometry (scf_rebuilt_ms, ratio_rebuilt); and once
// more with the pass flag of a final evaluation, as in POLAR's runs (scf_final_ms, ratio_final).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "control/control.h"
#include "derivatives/derivatives.h"
#include "electronic/electronic.h"
#include "properties/properties.h"
#include "shared/sizes.h"
#include "shared/storage.h"
#include "shared/text.h"
#include "shared/units.h"

namespace {

using namespace quelt;

struct Atom {
  int code;
  double x, y, z;
};

std::vector<Atom> molecule(int which) {
  if (which == 0) return {{8, 0.0, 0.0, 0.0}, {1, 0.96, 0.0, 0.0}, {1, -0.2404, 0.9294, 0.0}};
  std::vector<Atom> b;
  const double pi = 3.14159265358979;
  for (int k = 0; k < 6; ++k) b.push_back({6, 1.397 * std::cos(k * pi / 3), 1.397 * std::sin(k * pi / 3), 0.0});
  for (int k = 0; k < 6; ++k) b.push_back({1, 2.481 * std::cos(k * pi / 3), 2.481 * std::sin(k * pi / 3), 0.0});
  return b;
}

void setUpJob(int which) {
  static bool ready = false;
  if (!ready) {
    initialiseStorage(kSize220);
    loadInitialData();
    std::remove("quelt_polar_bench.FOR006");
    OPEN(6, "quelt_polar_bench.FOR006");
    ready = true;
  }
  ++CALCNO;
  KEYLINE = padded(" 1SCF POLAR", 241);
  const auto atoms = molecule(which);
  auto& zm = ZMCONN;
  zm.NATALL = static_cast<int>(atoms.size());
  OPTVAR.NVAR = 0;
  for (int i = 1; i <= zm.NATALL; ++i) {
    const Atom& a = atoms[static_cast<std::size_t>(i - 1)];
    zm.ATLAB(i) = a.code;
    zm.NA(i) = zm.NB(i) = zm.NC(i) = 0;
    GEOARR.GEO(1, i) = a.x, GEOARR.GEO(2, i) = a.y, GEOARR.GEO(3, i) = a.z;
  }
  zm.NA(1) = 99;
  SYMDEP.NDEP = 0;
  MOLDAT(0);
}

double seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_POLAR(benchmark::State& state) {
  setUpJob(static_cast<int>(state.range(0)));
  double heat = 0.0, grad = 0.0;
  COMPFG(OPTVAR.XPARAM.raw(), true, heat, true, &grad, false);  // converged, the reference
  // One SCF from the converged density: the best of several, as the machine may be busy.
  double scf = 1e30;
  for (int r = 0; r < 20; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    COMPFG(OPTVAR.XPARAM.raw(), true, heat, true, &grad, false);
    scf = std::min(scf, seconds(t0));
  }
  // The same with the integrals rebuilt each time, as for a new geometry: the calls alternate
  // between the molecule and a copy moved by 1E-7 angstrom, which leaves the density converged.
  double rebuilt = 1e30;
  const int natoms = ZMCONN.NATALL;
  std::vector<double> x0(static_cast<std::size_t>(natoms));
  for (int i = 1; i <= natoms; ++i) x0[static_cast<std::size_t>(i - 1)] = GEOARR.GEO(1, i);
  for (int r = 0; r < 20; ++r) {
    for (int i = 1; i <= natoms; ++i) GEOARR.GEO(1, i) = x0[static_cast<std::size_t>(i - 1)] + (r % 2 ? 0.0 : 1e-7);
    const auto t0 = std::chrono::steady_clock::now();
    COMPFG(OPTVAR.XPARAM.raw(), true, heat, true, &grad, false);
    rebuilt = std::min(rebuilt, seconds(t0));
  }
  for (int i = 1; i <= natoms; ++i) GEOARR.GEO(1, i) = x0[static_cast<std::size_t>(i - 1)];
  COMPFG(OPTVAR.XPARAM.raw(), true, heat, true, &grad, false);
  const double reference = heat;
  // The same SCF with the pass flag of a final evaluation, which POLAR sets for its runs: the
  // SCF then diagonalises exactly in its first iteration and once more at the end, and its first
  // Fock matrix is not perturbed, so from the converged density it stops at the minimum of five
  // iterations (nine or ten with the flag 0 above).
  double final = 1e30;
  OPTCTL.PASSFLG = 1;
  for (int r = 0; r < 20; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    COMPFG(OPTVAR.XPARAM.raw(), true, heat, true, &grad, false);
    final = std::min(final, seconds(t0));
  }
  double polar = 1e30;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    POLAR();
    polar = std::min(polar, seconds(t0));
  }
  // POLAR leaves the zero-field state behind: no field, a converged SCF, the reference heat
  // (POLAR centres the molecule, which does not change it).
  COMPFG(OPTVAR.XPARAM.raw(), true, heat, true, &grad, false);
  if (EFIELD(1) != 0.0 || EFIELD(2) != 0.0 || EFIELD(3) != 0.0 || ITCOUNT.SCFSTAT != 1 ||
      std::abs(heat - reference) > 1e-4) {
    state.SkipWithError("POLAR did not leave the zero-field state behind");
    return;
  }
  state.counters["orbitals"] = MOLSPEC.NORBTOT;
  state.counters["scf_ms"] = 1e3 * scf;
  state.counters["polar_ms"] = 1e3 * polar;
  state.counters["ratio"] = polar / scf;
  state.counters["scf_rebuilt_ms"] = 1e3 * rebuilt;
  state.counters["ratio_rebuilt"] = polar / rebuilt;
  state.counters["scf_final_ms"] = 1e3 * final;
  state.counters["ratio_final"] = polar / final;
}
BENCHMARK(BM_POLAR)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
