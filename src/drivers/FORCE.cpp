// FORCE - a force-constant job: the gradient at the input geometry (optimised first when it is
// too large), the Cartesian force-constant matrix by finite differences (FMAT), the block norms
// and, on request, the full matrix and its eigenvalues; then the vibrational analysis.
// The job's geometry, atom list and connectivity are saved before the molecule is rebuilt in
// Cartesian-derived internal coordinates and are put back on every exit except the out-of-time
// exit of the preliminary optimisation, so a following job that reuses the geometry sees the
// molecule it defined.
// Reads  KEYLINE, GEOARR, ZMCONN, OPTVAR, SYMDEP, GRADVEC, SOLIDS.NTVEC, ELEMTAB.ELSYM, ITCOUNT
// Writes XYZREF, GRADVEC, OPTHESS.HPACKED (the half-scale force-constant matrix), PARSYMB,
//        OPTCTL (PASSFLG, RAPIDOK), OPTVAR.NVAR (0 on return), the listing
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "control/control.h"
#include "drivers/drivers.h"
#include "electronic/electronic.h"
#include "shared/format.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt {
namespace {

// Values the routine keeps from one call to the next.
struct Kept {
  double A = 0.0, B = 0.0, C = 0.0, molwt = 0.0;
  double timscf = -1.0, timder = -1.0;
};
Kept kept;

// What the rebuild of the molecule changes in the job's geometry definition.
struct SavedGeometry {
  int natall = 0;
  std::vector<int> atlab, na, nb, nc;
  std::vector<double> geo;  // 3 per atom
  void take() {
    const auto& zm = ZMCONN;
    natall = zm.NATALL;
    atlab.clear(), na.clear(), nb.clear(), nc.clear(), geo.clear();
    for (int i = 1; i <= natall; ++i) {
      atlab.push_back(zm.ATLAB(i));
      na.push_back(zm.NA(i));
      nb.push_back(zm.NB(i));
      nc.push_back(zm.NC(i));
      for (int m = 1; m <= 3; ++m) geo.push_back(GEOARR.GEO(m, i));
    }
  }
  void restore() const {
    auto& zm = ZMCONN;
    zm.NATALL = natall;
    for (int i = 1; i <= natall; ++i) {
      const std::size_t k = static_cast<std::size_t>(i - 1);
      zm.ATLAB(i) = atlab[k];
      zm.NA(i) = na[k];
      zm.NB(i) = nb[k];
      zm.NC(i) = nc[k];
      for (int m = 1; m <= 3; ++m) GEOARR.GEO(m, i) = geo[3 * k + static_cast<std::size_t>(m - 1)];
    }
  }
};

void printHeat(double heat) {
  WRITEF(6, "(//10X,'HEAT OF FORMATION =',F12.6,            ' KCALS/MOLE')", heat);
}

}  // namespace

void FORCE() {
  auto& zm = ZMCONN;
  auto& var = OPTVAR;
  auto& gv = GRADVEC;
  const std::string& k = KEYLINE;

  // 1-2. Cartesian coordinates; every coordinate of every atom that has a meaning is a variable.
  GMETRY(GEOARR.GEO, XYZREF);
  const int savedNvar = var.NVAR;
  std::vector<int> savedLoc(static_cast<std::size_t>(2 * std::max(savedNvar, 1)), 0);
  for (int v = 1; v <= savedNvar; ++v) {
    savedLoc[static_cast<std::size_t>(2 * (v - 1))] = var.VARLOC(1, v);
    savedLoc[static_cast<std::size_t>(2 * (v - 1) + 1)] = var.VARLOC(2, v);
  }
  const int savedNdep = SYMDEP.NDEP;
  SYMDEP.NDEP = 0;
  var.NVAR = 0;
  int natreal = 0;
  std::vector<double> x(static_cast<std::size_t>(3 * std::max(zm.NATALL, 1) + 3), 0.0);
  for (int i = 1; i <= zm.NATALL; ++i) {
    const int code = zm.ATLAB(i);
    if (code == 99) continue;
    if (i == 1 || code != 107) ++natreal;
    const int count = code == 107 ? 1 : std::min(i - 1, 3);
    for (int m = 1; m <= count; ++m) {
      ++var.NVAR;
      var.VARLOC(1, var.NVAR) = i;
      var.VARLOC(2, var.NVAR) = m;
      x[static_cast<std::size_t>(var.NVAR - 1)] = GEOARR.GEO(m, i);
    }
  }

  // 3. Flags.
  const bool quiet = hasKey(k, "RC=");
  const bool dforce = hasKey(k, "DFORCE");
  const bool large = hasKey(k, "LARGE");
  const bool nllsq = hasKey(k, "NLLSQ");
  const bool restart = hasKey(k, "RESTART");
  double tstart = SECOND();
  double heat = 0.0;
  kept.timscf = kept.timder = -1.0;

  bool optimise = false;
  if (!restart) {
    double t0 = SECOND();
    driverEnergy(x.data(), true, heat, true, gv.GRAD.raw(), false);
    if (!quiet) printHeat(heat);
    kept.timscf = SECOND() - t0;
    t0 = SECOND();
    driverEnergy(x.data(), true, heat, true, gv.GRAD.raw(), true);
    kept.timder = SECOND() - t0;
    if (!quiet) {
      WRITEF(6,
             "(//10X,'INTERNAL COORDINATE DERIVATIVES',//3X, 'NUMBER  ATOM',2X,'BOND',9X,'  ANGLE',10X,"
             "'DIHEDRAL',/)");
      int number = 0, v = 0;
      for (int i = 1; i <= zm.NATALL; ++i) {
        const int code = zm.ATLAB(i);
        if (code == 99) continue;
        ++number;
        FItems items{FItem(number), FItem(ELEMTAB.ELSYM(code))};
        while (v < var.NVAR && var.VARLOC(1, v + 1) == i) items.push_back(FItem(gv.GRAD(++v)));
        WRITEF(6, "(I6,4X,A2,F13.6,2F13.6)", items);
      }
    }
    gv.GNORM = std::sqrt(DOT(gv.GRAD.raw(), gv.GRAD.raw(), var.NVAR));
    if (!quiet) WRITEF(6, "(//10X,'GRADIENT NORM =',F10.5)", gv.GNORM);
    if (gv.GNORM >= 10.0) {
      if (hasKey(k, " LET ")) {
        WRITEF(
            6,
            "(///1X,'** GRADIENT IS VERY LARGE, BUT SINCE \"LET\"',' IS USED, CALCULATION WILL CONTINUE')");
      } else {
        WRITEF(6,
               "(///1X,'** GRADIENT IS TOO LARGE TO ALLOW ',               'FORCE MATRIX TO BE CALCULATED, "
               "(LIMIT=10) **',//)");
        optimise = true;
      }
    }
  } else {
    optimise = nllsq;
  }

  // 5. Preliminary optimisation.
  if (optimise) {
    for (int v = 1; v <= var.NVAR; ++v) PARSYMB(v) = padded("---", 10);
    WRITEF(6, "(//10X,' GEOMETRY WILL BE OPTIMIZED FIRST')");
    if (nllsq) {
      WRITEF(6, "(15X,'USING NLLSQ')");
      NLLSQ(x.data(), var.NVAR);
    } else {
      WRITEF(6, "(15X,'USING FLEPO')");
      FLEPO(x.data(), var.NVAR, heat);
    }
    // Out of time: the optimiser's restart files must survive for the job that resumes it.
    if (ITCOUNT.TERMCODE == -1) return;
    OPTCTL.RAPIDOK = 0;
    driverEnergy(x.data(), true, heat, true, gv.GRAD.raw(), true);
    WRITMO(tstart, heat);
    WRITEF(6, "(//10X,'GRADIENT NORM =',F10.7)", gv.GNORM);
    GMETRY(GEOARR.GEO, XYZREF);
  }

  // 6-7. The molecule without dummy atoms, in internal coordinates of its own choice.
  SavedGeometry saved;
  saved.take();
  int n = 0;
  for (int i = 1; i <= zm.NATALL; ++i)
    if (zm.ATLAB(i) != 99) zm.ATLAB(++n) = zm.ATLAB(i);
  zm.NATALL = natreal;
  XYZINT(XYZREF, natreal, zm.NA, zm.NB, zm.NC, 1.0, GEOARR.GEO);
  GMETRY(GEOARR.GEO, XYZREF);

  if (hasKey(k, "THERMO") && gv.GNORM > 1.0) {
    WRITEF(6,
           "(//30X,'**** WARNING ****',//                       10X,' GRADIENT IS VERY LARGE FOR A THERMO "
           "CALCULATION',/        10X,' RESULTS ARE LIKELY TO BE INACCURATE IF THERE ARE')");
    WRITEF(6, "(10X,' ANY LOW-LYING VIBRATIONS (LESS THAN ABOUT '  ,'400CM-1)')");
    WRITEF(6,
           "(10X,' GRADIENT NORM SHOULD BE LESS THAN ABOUT ',   '0.2 FOR THERMO',/10X,' TO GIVE ACCURATE "
           "RESULTS')");
  }
  if (kept.timscf > 0.0) {
    WRITEF(6, "(//10X,'TIME FOR SCF CALCULATION =',F8.2)", kept.timscf);
    WRITEF(6, "(//10X,'TIME FOR DERIVATIVES     =',F8.2)", kept.timder);
  }
  if (savedNdep > 0) WRITEF(6, "(//10X,'SYMMETRY WAS SPECIFIED, BUT ',              'CANNOT BE USED HERE')");

  // 11. Vibrations: 3N-6, 3N-5 for a linear molecule, 3N-3 with translation vectors.
  double axes[9];
  if (!quiet) AXIS(XYZREF.raw(), natreal, kept.A, kept.B, kept.C, kept.molwt, 2, axes);
  int nvibr = 3 * natreal - 6;
  if (std::abs(kept.C) < 1.0e-20) nvibr = 3 * natreal - 5;
  if (SOLIDS.NTVEC != 0) nvibr = 3 * natreal - 3;

  if (!quiet) {
    WRITEF(6, "(/9X,'ORIENTATION OF MOLECULE IN FORCE CALCULATION')");
    WRITEF(6, "(/,4X,'NO.',7X,'ATOM',9X,'X',                   9X,'Y',9X,'Z',/)");
    int number = 0;
    for (int i = 1; i <= natreal; ++i) {
      if (zm.ATLAB(i) == 99) continue;
      ++number;
      WRITEF(6, "(I6,7X,I3,4X,3F10.4)", number, zm.ATLAB(i), XYZREF(1, i), XYZREF(2, i), XYZREF(3, i));
    }
  }

  // 13. The force-constant matrix.
  const int n3 = 3 * natreal;
  std::vector<double> dipder(static_cast<std::size_t>(3 * std::max(n3, 1)), 0.0);
  double* fc = &OPTHESS.HPACKED(1);
  FMAT(fc, nvibr, kept.timscf, kept.timder, dipder.data(), heat);
  if (nvibr < 0) {
    saved.restore();
    zm.NA(1) = 0;
    SYMDEP.NDEP = savedNdep;
    var.NVAR = 0;
    return;
  }
  const int nvar = var.NVAR;
  const long packed = static_cast<long>(nvar) * (nvar + 1) / 2;

  // 14. Block norms of the atom pairs.
  std::vector<double> norms(static_cast<std::size_t>(natreal) * (natreal + 1) / 2 + 1, 0.0);
  for (int i = 1; i <= natreal; ++i)
    for (int j = 1; j <= i; ++j) {
      double s = 0.0;
      for (int a = 1; a <= 3; ++a)
        for (int b = 1; b <= 3; ++b) {
          const int r = 3 * (i - 1) + a, c = 3 * (j - 1) + b;
          if (i == j && b > a) continue;
          const double f = fc[packedIndex(std::max(r, c), std::min(r, c)) - 1];
          s += (i == j && a != b ? 2.0 : 1.0) * f * f;
        }
      norms[static_cast<std::size_t>(packedIndex(i, j) - 1)] = std::sqrt(s);
    }
  if (dforce) {
    WRITEF(6, "(//10X,' FULL FORCE MATRIX, INVOKED BY \"DFORCE\"')");
    VECPRT(fc, -nvar);
  }
  if (!quiet) {
    WRITEF(6, "(//10X,' FORCE MATRIX IN MILLIDYNES/ANGSTROM')");
    VECPRT(norms.data(), natreal);
  }

  // 16-17. A copy for the eigenvalues of the plain matrix.
  std::vector<double> copy(fc, fc + packed);
  if (!quiet) {
    double a = 0.0, b = 0.0, c = 0.0, wt = 0.0;  // a plain recentring: nothing new comes back
    AXIS(XYZREF.raw(), natreal, a, b, c, wt, 0, axes);
    printHeat(heat);
  }
  if (large) {
    std::vector<double> e(static_cast<std::size_t>(nvar)), vecs(static_cast<std::size_t>(nvar) * nvar);
    double shifts[6];
    FRAME(copy.data(), natreal, 0, shifts);
    RSP(copy.data(), nvar, 1, e.data(), vecs.data());
    for (int i = nvibr + 1; i <= nvar; ++i) {
      double& v = e[static_cast<std::size_t>(i - 1)];
      const int kk = static_cast<int>((v + 50.0) * 0.01);
      v -= 100.0 * kk;
    }
    if (!quiet) {
      WRITEF(6, "(//10X,'TRIVIAL VIBRATIONS, SHOULD BE ZERO')");
      FItems trivial;
      for (int i = nvibr + 1; i <= nvar; ++i) trivial.push_back(FItem(e[static_cast<std::size_t>(i - 1)]));
      WRITEF(6, "(/, F9.4,'=TX',F9.4,'=TY',F9.4,'=TZ',                     F9.4,'=RX',F9.4,'=RY',F9.4,'=RZ')",
             trivial);
      WRITEF(6, "(//10X,'FORCE CONSTANTS IN MILLIDYNES/ANGSTROM'  ,' (= 10**5 DYNES/CM)',/)");
      FItems fcs;
      for (int i = 1; i <= nvibr; ++i) fcs.push_back(FItem(e[static_cast<std::size_t>(i - 1)]));
      WRITEF(6, "(8F10.5)", fcs);
      WRITEF(6, "(//10X,' ASSOCIATED EIGENVECTORS')");
      int rows = nvar;
      MATOUT(vecs.data(), e.data(), nvibr, rows, nvar);
    }
  }

  // 18. Frequencies and Cartesian normal modes, in space of their own: 3N modes of 3N each.
  const std::size_t un = static_cast<std::size_t>(nvar);
  std::vector<double> freq(un), modes(un * un), rmass(un), travel(un);
  FREQCY(fc, freq.data(), modes.data(), rmass.data(), travel.data(), true);
  auto mode = [&](int j, int i) {
    return modes[static_cast<std::size_t>(i - 1) * un + static_cast<std::size_t>(j - 1)];
  };

  // 19. Zero-point energy over every mode, the trivial ones included.
  double sum = 0.0;
  for (double f : freq) sum += f;
  if (!quiet)
    WRITEF(6, "(//10X,' ZERO POINT ENERGY'                            , F12.3,' KILOCALORIES PER MOLE')",
           0.0014295718 * sum);

  // 20. Transition dipoles of the modes.
  std::vector<double> tdip(3 * un), tdipt(un);
  for (int i = 1; i <= nvar; ++i) {
    double ss = 1.0e-20;
    for (int j = 1; j <= nvar; ++j) ss += mode(j, i) * mode(j, i);
    const double sc = 1.0 / std::sqrt(ss);
    double t = 0.0;
    for (int kk = 0; kk < 3; ++kk) {
      double d = 0.0;
      for (int j = 1; j <= nvar; ++j) d += dipder[static_cast<std::size_t>(3 * (j - 1) + kk)] * mode(j, i);
      tdip[static_cast<std::size_t>(3 * (i - 1) + kk)] = sc * d;
      t += sc * d * sc * d;
    }
    tdipt[static_cast<std::size_t>(i - 1)] = std::sqrt(t);
  }

  // 21. The mode table.
  if (!quiet) {
    WRITEF(6, "(//3X,' THE LAST',I2,' VIBRATIONS ARE THE',       ' TRANSLATION AND ROTATION MODES')",
           nvar - nvibr);
    WRITEF(6, "(3X,' THE FIRST THREE OF THESE BEING TRANSLATIONS', ' IN X, Y, AND Z, RESPECTIVELY')");
    if (large) {
      WRITEF(6, "(//10X,' FREQUENCIES, REDUCED MASSES AND ',         'VIBRATIONAL DIPOLES'/)");
      for (int j0 = 1; j0 <= nvar; j0 += 6) {
        const int j1 = std::min(j0 + 5, nvar);
        const bool full = j1 - j0 == 5;
        FItems numbers, f, m, dx, dy, dz, dt;
        for (int j = j0; j <= j1; ++j) {
          const std::size_t q = static_cast<std::size_t>(j - 1);
          numbers.push_back(FItem(j));
          f.push_back(FItem(freq[q]));
          m.push_back(FItem(rmass[q]));
          dx.push_back(FItem(tdip[3 * q]));
          dy.push_back(FItem(tdip[3 * q + 1]));
          dz.push_back(FItem(tdip[3 * q + 2]));
          dt.push_back(FItem(tdipt[q]));
        }
        WRITEF(6, "(A)", std::string());
        WRITEF(6, "(3X,'I',10I10)", numbers);
        if (full) {
          WRITEF(6, "(' FREQ(I)',6F10.4,/)", f);
          WRITEF(6, "(' MASS(I)',6F10.5,/)", m);
          WRITEF(6, "(' DIPX(I)',6F10.5)", dx);
          WRITEF(6, "(' DIPY(I)',6F10.5)", dy);
          WRITEF(6, "(' DIPZ(I)',6F10.5,/)", dz);
          WRITEF(6, "(' DIPT(I)',6F10.5)", dt);
        } else {
          WRITEF(6, "(' FREQ(I)',6F10.4)", f);
          WRITEF(6, "(/' MASS(I)',6F10.5)", m);
          WRITEF(6, "(/' DIPX(I)',6F10.5)", dx);
          WRITEF(6, "(' DIPY(I)',6F10.5)", dy);
          WRITEF(6, "(' DIPZ(I)',6F10.5)", dz);
          WRITEF(6, "(/' DIPT(I)',6F10.5)", dt);
        }
      }
    }
    WRITEF(6, "(//10X,' NORMAL COORDINATE ANALYSIS')");
    int rows = nvar;
    MATOUT(modes.data(), freq.data(), nvar, rows, nvar);
  }

  if (!hasKey(k, "IRC") && !hasKey(k, "DRC")) {
    // 22. Mass-weighted normal coordinates, their description and the thermodynamics.
    std::vector<double> unusedMass(un), unusedTravel(un);
    FREQCY(fc, freq.data(), modes.data(), unusedMass.data(), unusedTravel.data(), false);
    WRITEF(6, "(//10X,' MASS-WEIGHTED COORDINATE ANALYSIS')");
    int rows = nvar;
    MATOUT(modes.data(), freq.data(), nvar, rows, nvar);
    std::vector<double> distances(static_cast<std::size_t>(natreal) * (natreal + 1) / 2 + 1, 0.0);
    int order = nvar;
    ANAVIB(XYZREF.raw(), freq.data(), tdipt.data(), order, modes.data(), distances.data(), fc, travel.data(),
           rmass.data());
    if (hasKey(k, "THERMO")) {
      GMETRY(GEOARR.GEO, XYZREF);
      const int rot = INDEX(k, " ROT");
      const double sym = rot > 0 ? READA(k, rot) : 1.0;
      const int linear = std::abs(kept.A * kept.B * kept.C) < 1.0e-10 ? 1 : 0;
      int firstUsed = 1;
      if (!hasKey(k, " TRANS")) {
        WRITEF(6, "(//10X,'SYSTEM IS A GROUND STATE')");
      } else if (!hasKey(k, " TRANS=")) {
        WRITEF(6, "(//10X,'SYSTEM IS A TRANSITION STATE')");
        firstUsed = 2;
      } else {
        const double lowest = READA(k, INDEX(k, " TRANS="));
        firstUsed = static_cast<int>(lowest + 1.0);
        WRITEF(6, "(//1X,'THE LOWEST',I3,' VIBRATIONS ARE NOT',/,' TO BE USED IN THE THERMO CALCULATION')",
               static_cast<int>(lowest));
      }
      // A count that leaves no vibration at all gives an empty range rather than one past the end.
      firstUsed = std::max(firstUsed, 1);
      const int used = std::max(nvibr - firstUsed + 1, 0);
      THERMO(kept.A, kept.B, kept.C, linear, sym, kept.molwt, freq.data() + std::min(firstUsed - 1, nvar),
             used, heat);
    }
  } else {
    // 23. The trajectory from the normal modes, over the job's own variables.
    var.NVAR = savedNvar;
    for (int v = 1; v <= savedNvar; ++v) {
      var.VARLOC(1, v) = savedLoc[static_cast<std::size_t>(2 * (v - 1))];
      var.VARLOC(2, v) = savedLoc[static_cast<std::size_t>(2 * (v - 1) + 1)];
    }
    saved.restore();
    zm.NA(1) = 0;
    SYMDEP.NDEP = savedNdep;
    runtimeError("The reaction-path trajectory is not available in this version of the program");
  }

  saved.restore();
  zm.NA(1) = 0;
  var.NVAR = 0;
  SYMDEP.NDEP = savedNdep;
}

}  // namespace quelt
