// GEOUT - the current geometry, either as the table of the listing (mode 1) or as geometry
// lines in the layout of the data file (any other mode, on unit |mode|), which the geometry
// reader takes back. A Cartesian geometry is shown in internal coordinates, with reference
// atoms chosen for the purpose; every coordinate that has a meaning is then flagged variable.
// Reads  ZMCONN, GEOARR.GEO, OPTVAR, SYMDEP, PATHCT, ATLABTX, ELEMTAB
// Writes ZMCONN.NA, NB, NC of a Cartesian geometry (the reference atoms chosen for the print)
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "control/control.h"
#include "shared/constants.h"
#include "shared/format.h"
#include "shared/sizes.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt {
namespace {

// Angle into 0..180 (folding the dihedral by 180 when the angle passes 180), dihedral into
// -180..180; both in degrees.
void foldAngles(double& a, double& d) {
  a = a - 360.0 * std::trunc(a / 360.0);
  if (a < 0.0) a = a + 360.0;
  if (a > 180.0) {
    a = 360.0 - a;
    d = d + 180.0;
  }
  const double s = d < 0.0 ? -0.499999999 : 0.499999999;
  d = d - 360.0 * std::trunc(d / 360.0 + s - 1.0e-9);
}

// The net charge of real atom k for the eleventh field, which the geometry reader ignores: the
// charges of the latest results report (0 before the first report of a run).
double netCharge(int k) { return MULLW(k); }

}  // namespace

void GEOUT(int mode) {
  auto& zm = ZMCONN;
  const auto& geo = GEOARR.GEO;
  const auto& opt = OPTVAR;
  const auto& sym = SYMDEP;
  const int natall = zm.NATALL;
  const bool table = mode == 1;
  const int unit = table ? 6 : std::abs(mode);
  const char* const variableFlag = table ? " *" : " 1";
  const char* const fixedFlag = table ? "  " : " 0";
  const char* const pathFlag = table ? " +" : "-1";

  Array2<double> values("GEOUT.values", 3, std::max(natall, 1));
  std::vector<std::pair<int, int>> variables;
  const bool cartesian = zm.NA(1) != 0;
  if (!cartesian) {
    for (int i = 1; i <= natall; ++i)
      for (int m = 1; m <= 3; ++m) values(m, i) = geo(m, i);
    for (int k = 1; k <= opt.NVAR; ++k) variables.emplace_back(opt.VARLOC(1, k), opt.VARLOC(2, k));
  } else {
    XYZINT(geo, natall, zm.NA, zm.NB, zm.NC, 1.0, values);
    variables = {{2, 1}, {3, 1}, {3, 2}};
    for (int i = 4; i <= natall; ++i)
      for (int m = 1; m <= 3; ++m) variables.emplace_back(i, m);
  }

  const int w = atomLabelWidth();
  const int tableWidth = std::max(w + 3, 9);
  const int lineWidth = std::max(w + 2, 4);
  if (table) {
    WRITEF(6,
           "(/,4X,'ATOM',3X,'CHEMICAL',A,'BOND LENGTH',4X,'BOND ANGLE',4X,' TWIST ANGLE',/,3X,'NUMBER',2X,"
           "'SYMBOL',A,'(ANGSTROMS)',5X,'(DEGREES)',5X,' (DEGREES)',/,4X,'(I)',A,'NA:I',10X,'NB:NA:I',5X,"
           "' NC:NB:NA:I',5X,'NA',3X,'NB',3X,'NC',/)",
           std::string(std::max(w - 4, 2), ' '), std::string(std::max(w - 2, 4), ' '),
           std::string(std::max(w + 12, 18), ' '));
  } else if (mode > 1) {
    WRTTXT(unit);
  }

  const std::size_t listLength = variables.size();
  std::size_t pointer = 0;
  int real = 0;
  for (int i = 1; i <= natall; ++i) {
    std::string flag[3];
    for (int j = 1; j <= 3; ++j) {
      flag[j - 1] = fixedFlag;
      if (pointer < listLength && variables[pointer] == std::make_pair(i, j)) {
        flag[j - 1] = variableFlag;
        ++pointer;
      }
    }
    if (PATHCT.PATHAT == i && PATHCT.PATHTYP >= 1 && PATHCT.PATHTYP <= 3) flag[PATHCT.PATHTYP - 1] = pathFlag;

    const int code = zm.ATLAB(i);
    if (code == 0) continue;
    double a = values(2, i) * 57.29577951;
    double d = values(3, i) * 57.29577951;
    foldAngles(a, d);
    const double bond = values(1, i);
    const std::string text = atomText(i);

    if (table) {
      const std::string t = columns(text, 1, tableWidth);
      if (i == 1) {
        WRITEF(6, "('      1',5X,A)", t);
      } else if (i == 2) {
        WRITEF(6, "('      2',5X,A,F9.5,1X,A2,30X,I5)", t, bond, flag[0], zm.NA(2));
      } else if (i == 3) {
        WRITEF(6, "('      3',5X,A,F9.5,1X,A2,F14.5,1X,A2,13X,  2I5)", t, bond, flag[0], a, flag[1], zm.NA(3),
               zm.NB(3));
      } else {
        WRITEF(6, "(3X,I4 ,5X,A,F9.5,1X,A2,F14.5,1X,A2,F11.5,1X,  A2,I4,2I5)", i, t, bond, flag[0], a, flag[1],
               d, flag[2], zm.NA(i), zm.NB(i), zm.NC(i));
      }
    } else {
      const std::string t = columns(text, 1, lineWidth);
      if (code == kDummyAtom || code == kTranslationVector) {
        WRITEF(unit, "(1X,A,F11.7,1X,A2,F14.6,1X,A2,F14.6,1X,  A2,3I5)", t, bond, flag[0], a, flag[1], d, flag[2],
               zm.NA(i), zm.NB(i), zm.NC(i));
      } else {
        ++real;
        WRITEF(unit, "(1X,A,F11.7,1X,A2,F14.6,1X,A2,F14.6,1X,  A2,3I5,A,F7.4)", t, bond, flag[0], a, flag[1], d,
               flag[2], zm.NA(i), zm.NB(i), zm.NC(i), std::string(std::max(8 - lineWidth, 0) + 1, ' '),
               netCharge(real));
      }
    }
  }

  if (!table) {
    WRITEF(unit, "(A)", "");
    int k = 1;
    while (k <= sym.NDEP) {
      FItems line{sym.LOCPAR(k), sym.IDEPFN(k)};
      int m = k;
      while (m <= sym.NDEP && m - k < 16 && sym.LOCPAR(m) == sym.LOCPAR(k) && sym.IDEPFN(m) == sym.IDEPFN(k)) {
        line.emplace_back(sym.LOCDEP(m));
        ++m;
      }
      WRITEF(unit, "(I4,I3,I5,15I4)", line);
      k = m;
    }
  }
  if (cartesian) zm.NA(1) = kCartesianInput;
}

}  // namespace quelt

namespace quelt {

int atomLabelWidth() { return ATLABTX.LABLEN; }

std::string atomText(int i) {
  const int code = ZMCONN.ATLAB(i);
  const std::string symbol = code >= 1 && code <= kElements ? ELEMTAB.ELSYM(code) : std::string("  ");
  return padded(symbol, 2) + padded(ATLABTX.LABELS(i), 8) + "  ";
}

}  // namespace quelt
