// BKRSAV - the restart file of the eigenvector follower: its state, the Hessian, the vectors of
// the last step and two blocks the follower carries along go to FOR009, the density matrices to
// FOR010; a RESTART job (or one that takes its Hessian from disk) reads them back. Every record
// is checked for its size when read, so a file left by another saver or by a job with another
// variable count is refused, never misread.
// Reads  OPTVAR.NVAR, OPTHESS (EF members), DENSMAT, MOLSPEC (NORBTOT, NELALF), ITCOUNT.NSCF
// Writes (reading) the arguments, OPTHESS (EF members), DENSMAT, ITCOUNT.NSCF
#include <cmath>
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

constexpr int kStateIntegers = 9;
constexpr std::size_t kFirstRecordBytes = 4 * kStateIntegers + 4 + 4 + 8 + 8;

void putSquare(RecordWriter& w, const Array2<double>& a, int n) {
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) w.put(a(i, j));
}

void readRecord(RecordReader& r, int unit, std::size_t bytes, const std::string& mismatch) {
  const char* what = unit == 9 ? "the restart file FOR009" : "the density file FOR010";
  if (r.readFrom(unit, what) != ReadResult::Ok)
    runtimeError(std::string(unit == 9 ? "The restart file FOR009" : "The density file FOR010") +
                 " ended before all its records were read");
  if (r.size() != bytes) runtimeError(mismatch);
}

}  // namespace

void BKRSAV(double& TIME, Array2<double>& HESS, double& FUNCT, double* GRAD, double* XPARAM, double* PMAT,
            int& IHESS, int& NSTEP, Array2<double>& BMAT, int* IPOW) {
  auto& o = OPTHESS;
  const int n = OPTVAR.NVAR;
  const long packedHessian = static_cast<long>(n) * (n + 1) / 2;
  const long norb = MOLSPEC.NORBTOT;
  const long packedDensity = norb * (norb + 1) / 2;
  const bool uhf = MOLSPEC.NELALF != 0;

  OPEN(9, trimRight(GETNAM("FOR009")), FileStatus::Unknown, FileForm::Unformatted);
  OPEN(10, trimRight(GETNAM("FOR010")), FileStatus::Unknown, FileForm::Unformatted);
  REWIND(9);
  REWIND(10);

  if (IPOW[8] != 0) {
    if (IPOW[8] == 1) {
      double g2 = 0.0;
      for (int i = 0; i < n; ++i) g2 += GRAD[i] * GRAD[i];
      WRITEF(6, "(//10X,'CURRENT VALUE OF GRADIENT NORM ='          ,F12.6)", std::sqrt(g2));
      WRITEF(6, "(/10X,'CURRENT VALUE OF GEOMETRY',/)");
      GEOUT(6);
    }
    IPOW[7] = ITCOUNT.NSCF;
    RecordWriter w;
    for (int k = 0; k < kStateIntegers; ++k) w.put(static_cast<std::int32_t>(IPOW[k]));
    w.put(static_cast<std::int32_t>(IHESS)).put(static_cast<std::int32_t>(NSTEP)).put(FUNCT).put(TIME).writeTo(9);
    w.put(XPARAM, n).writeTo(9);
    w.put(GRAD, n).writeTo(9);
    putSquare(w, HESS, n);
    w.writeTo(9);
    putSquare(w, BMAT, n);
    w.writeTo(9);
    for (int i = 1; i <= n; ++i) w.put(o.EFOLDG(i));
    for (int i = 1; i <= n; ++i) w.put(o.EFSTEP(i));
    for (int i = 1; i <= n; ++i) w.put(o.EFMODV(i));
    w.writeTo(9);
    w.put(o.EFSTLN).put(static_cast<std::int32_t>(o.EFMODE)).put(static_cast<std::int32_t>(o.EFCYCL));
    w.put(static_cast<std::int32_t>(o.EFTSFL)).writeTo(9);
    w.put(PMAT, packedHessian).writeTo(9);
    w.put(DENSMAT.PALPHA.raw(), packedDensity).writeTo(10);
    if (uhf) w.put(DENSMAT.PBETA.raw(), packedDensity).writeTo(10);
    flushAllUnits();
    return;
  }

  RecordReader r;
  if (r.readFrom(9, "the restart file FOR009") != ReadResult::Ok) {
    WRITEF(6, "(//10X,'NO RESTART FILE EXISTS!')");
    STOP("no restart file");
  }
  if (r.size() != kFirstRecordBytes)
    runtimeError("The restart file FOR009 was not written by the eigenvector follower: its first record holds " +
                 std::to_string(r.size()) + " bytes, not " + std::to_string(kFirstRecordBytes));
  for (int k = 0; k < kStateIntegers; ++k) IPOW[k] = r.getInt();
  IHESS = r.getInt();
  NSTEP = r.getInt();
  FUNCT = r.getReal();
  TIME = r.getReal();
  // Whole millions are the operator-stop offset of the run that wrote the file.
  TIME -= 1.0e6 * std::trunc(TIME / 1.0e6);
  WRITEF(6, "(//10X,'TOTAL TIME USED SO FAR:',                       F13.2,' SECONDS')", TIME);
  WRITEF(6, "(  10X,'              FUNCTION:',F17.6)", FUNCT);
  ITCOUNT.NSCF = IPOW[7];

  const std::string nv = std::to_string(n);
  if (r.readFrom(9, "the restart file FOR009") != ReadResult::Ok)
    runtimeError("The restart file FOR009 ended before all its records were read");
  if (r.size() != static_cast<std::size_t>(8) * n)
    runtimeError("The restart file FOR009 was written for another job: it holds " + std::to_string(r.size() / 8) +
                 " variables, this job has " + nv);
  r.get(XPARAM, n);
  const std::string other = "The restart file FOR009 was written for another job: its records do not hold " + nv +
                            " variables";
  readRecord(r, 9, 8 * static_cast<std::size_t>(n), other);
  r.get(GRAD, n);
  const std::size_t square = 8 * static_cast<std::size_t>(n) * n;
  readRecord(r, 9, square, other);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) HESS(i, j) = r.getReal();
  readRecord(r, 9, square, other);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) BMAT(i, j) = r.getReal();
  readRecord(r, 9, 24 * static_cast<std::size_t>(n), other);
  for (int i = 1; i <= n; ++i) o.EFOLDG(i) = r.getReal();
  for (int i = 1; i <= n; ++i) o.EFSTEP(i) = r.getReal();
  for (int i = 1; i <= n; ++i) o.EFMODV(i) = r.getReal();
  readRecord(r, 9, 8 + 12, other);
  o.EFSTLN = r.getReal();
  o.EFMODE = r.getInt();
  o.EFCYCL = r.getInt();
  o.EFTSFL = r.getInt();
  readRecord(r, 9, 8 * static_cast<std::size_t>(packedHessian), other);
  r.get(PMAT, packedHessian);

  const std::string densityMismatch = "The density file FOR010 was written for another molecule: it does not hold " +
                                      std::to_string(packedDensity) + " density elements a record";
  readRecord(r, 10, 8 * static_cast<std::size_t>(packedDensity), densityMismatch);
  r.get(DENSMAT.PALPHA.raw(), packedDensity);
  if (uhf) {
    readRecord(r, 10, 8 * static_cast<std::size_t>(packedDensity), densityMismatch);
    r.get(DENSMAT.PBETA.raw(), packedDensity);
  }
  // Both units stay open: the SCF cycle reads the density file again.
}

}  // namespace quelt
