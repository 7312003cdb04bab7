// PARSAV - the restart file of the least-squares minimiser: its state in NLLSQS, the factors Q
// and R of its Jacobian, its search direction and, with AIDER, the external-derivative
// correction go to FOR009, the density matrices to FOR010; a RESTART job reads FOR009 back (the
// SCF cycle reads the densities itself). Every record is checked for its size when read, so a
// file of another saver, another variable count or another program size is refused, never
// misread.
// printGeometryAsData - the geometry of a time-out printout as data lines.
// Reads  NLLSQS, HESS1, HESS2, PATHSV.PSVARS (row 3), DERIVS.AIDCOR, DENSMAT, MOLSPEC (NORBTOT,
//        NELALF, NATREAL), OPTVAR.VARLOC, KEYLINE, SIZES.variables
// Writes (reading) NLLSQS, HESS1, HESS2, PATHSV.PSVARS (row 3), DERIVS.AIDCOR;
//        (time-out) GEOARR.GEO and ZMCONN.NA, NB, NC of the printout
#include <algorithm>
#include <string>

#include "control/control.h"
#include "drivers/drivers.h"
#include "shared/format.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"
#include "shared/units.h"

namespace quelt {
namespace {

constexpr int kIntegers = 7, kReals = 6;

std::size_t firstRecordBytes(int nvar) {
  return 4 * kIntegers + 8 * kReals + 8 * static_cast<std::size_t>(SIZES.variables) + 4 + 8 * nvar + 4;
}

void writeFiles(int nvar, int m) {
  auto& s = NLLSQS;
  RecordWriter w;
  for (int k = 1; k <= kIntegers; ++k) w.put(static_cast<std::int32_t>(s.NLINT(k)));
  for (int k = 1; k <= kReals; ++k) w.put(s.NLREAL(k));
  // The residuals fill the whole capacity, so a file is tied to the program size that wrote it.
  w.put(s.NLRESID.raw(), SIZES.variables).put(static_cast<std::int32_t>(nvar)).put(s.NLXSAV.raw(), nvar);
  w.put(static_cast<std::int32_t>(m)).writeTo(9);
  for (int j = 1; j <= m; ++j)
    for (int i = 1; i <= m; ++i) w.put(HESS1(i, j));
  w.writeTo(9);
  for (int j = 1; j <= nvar; ++j)
    for (int i = 1; i <= nvar; ++i) w.put(HESS2(i, j));
  w.writeTo(9);
  for (int i = 1; i <= nvar; ++i) w.put(PATHSV.PSVARS(3, i));
  w.writeTo(9);
  if (hasKey(KEYLINE, "AIDER")) w.put(DERIVS.AIDCOR.raw(), nvar).writeTo(9);
  const long o = MOLSPEC.NORBTOT;
  const long packed = o * (o + 1) / 2;
  w.put(DENSMAT.PALPHA.raw(), packed).writeTo(10);
  if (MOLSPEC.NELALF != 0) w.put(DENSMAT.PBETA.raw(), packed).writeTo(10);
}

void readChecked(RecordReader& r, std::size_t bytes, const std::string& mismatch) {
  if (r.readFrom(9, "the restart file FOR009") != ReadResult::Ok)
    runtimeError("The restart file FOR009 ended before all its records were read");
  if (r.size() != bytes) runtimeError(mismatch);
}

void readFiles(int nvar, int m) {
  auto& s = NLLSQS;
  RecordReader r;
  if (r.readFrom(9, "the restart file FOR009") != ReadResult::Ok) {
    WRITEF(6, "(//10X,'NO RESTART FILE EXISTS!')");
    STOP("no restart file");
  }
  const std::string nv = std::to_string(nvar);
  if (r.size() != firstRecordBytes(nvar))
    runtimeError("The restart file FOR009 was not written by the least-squares minimiser for this job and program "
                 "size: its first record holds " + std::to_string(r.size()) + " bytes, not " +
                 std::to_string(firstRecordBytes(nvar)));
  for (int k = 1; k <= kIntegers; ++k) s.NLINT(k) = r.getInt();
  for (int k = 1; k <= kReals; ++k) s.NLREAL(k) = r.getReal();
  r.get(s.NLRESID.raw(), SIZES.variables);
  const int written = r.getInt();
  r.get(s.NLXSAV.raw(), nvar);
  const int count = r.getInt();
  if (written != nvar || count != m)
    runtimeError("The restart file FOR009 was written for another job: it holds " + std::to_string(written) +
                 " variables, this job has " + nv);
  const std::string other = "The restart file FOR009 was written for another job: its records do not hold " + nv +
                            " variables";
  const std::size_t square = 8 * static_cast<std::size_t>(nvar) * nvar;
  readChecked(r, 8 * static_cast<std::size_t>(m) * m, other);
  for (int j = 1; j <= m; ++j)
    for (int i = 1; i <= m; ++i) HESS1(i, j) = r.getReal();
  readChecked(r, square, other);
  for (int j = 1; j <= nvar; ++j)
    for (int i = 1; i <= nvar; ++i) HESS2(i, j) = r.getReal();
  readChecked(r, 8 * static_cast<std::size_t>(nvar), other);
  for (int i = 1; i <= nvar; ++i) PATHSV.PSVARS(3, i) = r.getReal();
  if (hasKey(KEYLINE, "AIDER")) {
    readChecked(r, 8 * static_cast<std::size_t>(nvar), other);
    r.get(DERIVS.AIDCOR.raw(), nvar);
  }
}

}  // namespace

void PARSAV(int MODE, int NVAR, int M) {
  OPEN(9, trimRight(GETNAM("FOR009")), FileStatus::Unknown, FileForm::Unformatted);
  OPEN(10, trimRight(GETNAM("FOR010")), FileStatus::Unknown, FileForm::Unformatted);
  REWIND(9);
  REWIND(10);
  if (MODE == 0) {
    readFiles(NVAR, M);
    return;  // both units stay open: the SCF cycle reads the density file
  }
  if (MODE == 1) {
    WRITEF(6, "(//10X,' **** TIME UP ****')");
    WRITEF(6, "(//10X,' CURRENT VALUES OF GEOMETRIC VARIABLES',//)");
    printGeometryAsData(NLLSQS.NLXSAV.raw(), NVAR);
    WRITEF(6, "(//10X,                                               'TO RESTART CALCULATION USE THE KEYWORD "
              "\"RESTART\".')");
  }
  writeFiles(NVAR, M);
  CLOSE(9);
  CLOSE(10);
}

void printGeometryAsData(const double* XPARAM, int NVAR) {
  auto& zm = ZMCONN;
  auto& geo = GEOARR.GEO;
  for (int i = 1; i <= NVAR; ++i) geo(OPTVAR.VARLOC(2, i), OPTVAR.VARLOC(1, i)) = XPARAM[i - 1];
  if (zm.NA(1) == 99) {
    const int n = MOLSPEC.NATREAL;
    Array2<double> cartesian("printGeometryAsData.cartesian", 3, std::max(n, 1));
    for (int i = 1; i <= n; ++i)
      for (int m = 1; m <= 3; ++m) cartesian(m, i) = geo(m, i);
    XYZINT(cartesian, n, zm.NA, zm.NB, zm.NC, 1.0, geo);
    zm.NA(1) = 0;
  }
  GEOUT(6);
}

}  // namespace quelt
