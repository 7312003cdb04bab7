// POWSAV - the restart file of the SIGMA minimiser: its integer record and row counter, the
// variables, the best gradient, the matrices J and K, the packed block and, with AIDER, the
// external-derivative correction go to FOR009, the density matrices to FOR010; a RESTART job
// reads all of them back. A missing or empty file, or records of another layout or variable
// count, are run-time errors, never misread.
// Reads  OPTVAR (NVAR, VARLOC), DERIVS.AIDCOR, DENSMAT, MOLSPEC (NORBTOT, NELALF), KEYLINE
// Writes (reading) the arguments, DERIVS.AIDCOR, DENSMAT; (time-out) GEOARR.GEO and ZMCONN.NA,
//        NB, NC of the printout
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

constexpr int kIntegers = 9;

void putSquare(RecordWriter& w, const Array2<double>& a, int n) {
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) w.put(a(i, j));
}

void writeFiles(Array2<double>& J, const double* grad, const double* x, const double* packedBlock, int row,
                Array2<double>& K, const int* ipow, int n) {
  RecordWriter w;
  for (int k = 0; k < kIntegers; ++k) w.put(static_cast<std::int32_t>(ipow[k]));
  w.put(static_cast<std::int32_t>(row)).writeTo(9);
  w.put(x, n).writeTo(9);
  w.put(grad, n).writeTo(9);
  putSquare(w, J, n);
  w.writeTo(9);
  putSquare(w, K, n);
  w.writeTo(9);
  w.put(packedBlock, static_cast<long>(n) * (n + 1) / 2).writeTo(9);
  if (hasKey(KEYLINE, "AIDER")) w.put(DERIVS.AIDCOR.raw(), n).writeTo(9);
  const long o = MOLSPEC.NORBTOT;
  const long packed = o * (o + 1) / 2;
  w.put(DENSMAT.PALPHA.raw(), packed).writeTo(10);
  if (MOLSPEC.NELALF != 0) w.put(DENSMAT.PBETA.raw(), packed).writeTo(10);
}

void readChecked(RecordReader& r, int unit, std::size_t bytes, const std::string& mismatch) {
  const char* what = unit == 9 ? "the restart file FOR009" : "the density file FOR010";
  if (r.readFrom(unit, what) != ReadResult::Ok)
    runtimeError(std::string(unit == 9 ? "The restart file FOR009" : "The density file FOR010") +
                 " ended before all its records were read");
  if (r.size() != bytes) runtimeError(mismatch);
}

void readSquare(RecordReader& r, Array2<double>& a, int n) {
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) a(i, j) = r.getReal();
}

void readFiles(Array2<double>& J, double* grad, double* x, double* packedBlock, int& row, Array2<double>& K,
               int* ipow, int n) {
  WRITEF(6, "(//10X,' RESTORING DATA FROM DISK'/)");
  RecordReader r;
  // No end-of-file branch: a missing or empty file ends the run as a failed read.
  if (r.readFrom(9, "the restart file FOR009") != ReadResult::Ok)
    runtimeError("The restart file FOR009 is missing, empty or unreadable");
  if (r.size() != 4 * (kIntegers + 1))
    runtimeError("The restart file FOR009 was not written by the SIGMA minimiser: its first record holds " +
                 std::to_string(r.size()) + " bytes, not " + std::to_string(4 * (kIntegers + 1)));
  for (int k = 0; k < kIntegers; ++k) ipow[k] = r.getInt();
  row = r.getInt();
  const std::string nv = std::to_string(n);
  if (r.readFrom(9, "the restart file FOR009") != ReadResult::Ok)
    runtimeError("The restart file FOR009 ended before all its records were read");
  if (r.size() != 8 * static_cast<std::size_t>(n))
    runtimeError("The restart file FOR009 was written for another job: it holds " + std::to_string(r.size() / 8) +
                 " variables, this job has " + nv);
  r.get(x, n);
  const std::string other = "The restart file FOR009 was written for another job: its records do not hold " + nv +
                            " variables";
  readChecked(r, 9, 8 * static_cast<std::size_t>(n), other);
  r.get(grad, n);
  const std::size_t square = 8 * static_cast<std::size_t>(n) * n;
  readChecked(r, 9, square, other);
  readSquare(r, J, n);
  readChecked(r, 9, square, other);
  readSquare(r, K, n);
  double g2 = 0.0;
  for (int i = 0; i < n; ++i) g2 += grad[i] * grad[i];
  WRITEF(6, "(10X,'FUNCTION =',F13.6//)", std::sqrt(g2));
  const long packedBlock2 = static_cast<long>(n) * (n + 1) / 2;
  readChecked(r, 9, 8 * static_cast<std::size_t>(packedBlock2), other);
  r.get(packedBlock, packedBlock2);
  if (hasKey(KEYLINE, "AIDER")) {
    readChecked(r, 9, 8 * static_cast<std::size_t>(n), other);
    r.get(DERIVS.AIDCOR.raw(), n);
  }
  const long o = MOLSPEC.NORBTOT;
  const long packed = o * (o + 1) / 2;
  const std::string density = "The density file FOR010 was written for another molecule: it does not hold " +
                              std::to_string(packed) + " density elements a record";
  readChecked(r, 10, 8 * static_cast<std::size_t>(packed), density);
  r.get(DENSMAT.PALPHA.raw(), packed);
  if (MOLSPEC.NELALF != 0) {
    readChecked(r, 10, 8 * static_cast<std::size_t>(packed), density);
    r.get(DENSMAT.PBETA.raw(), packed);
  }
  ++row;
}

}  // namespace

void POWSAV(Array2<double>& HESS, double* GRAD, double* XPARAM, double* PMAT, int& IHESS, Array2<double>& BMAT,
            int* IPOW) {
  const int n = OPTVAR.NVAR;
  OPEN(9, trimRight(GETNAM("FOR009")), FileStatus::Unknown, FileForm::Unformatted);
  OPEN(10, trimRight(GETNAM("FOR010")), FileStatus::Unknown, FileForm::Unformatted);
  REWIND(9);
  REWIND(10);
  if (IPOW[8] == 0) {
    readFiles(HESS, GRAD, XPARAM, PMAT, IHESS, BMAT, IPOW, n);
    return;  // both units stay open: the SCF cycle reads the density file again
  }
  if (IPOW[8] == 1) {
    WRITEF(6, "(//10X,'- - - - - - - TIME UP - - - - - - -',//)");
    WRITEF(6, "(//10X,' - THE CALCULATION IS BEING DUMPED TO DISK',/10X,'   RESTART IT USING THE KEY-WORD "
              "\"RESTART\"')");
    double g2 = 0.0;
    for (int i = 0; i < n; ++i) g2 += GRAD[i] * GRAD[i];
    WRITEF(6, "(//10X,'CURRENT VALUE OF GRADIENT NORM ='          ,F12.6)", std::sqrt(g2));
    WRITEF(6, "(/10X,'CURRENT VALUE OF GEOMETRY',/)");
    printGeometryAsData(XPARAM, n);
  }
  writeFiles(HESS, GRAD, XPARAM, PMAT, IHESS, BMAT, IPOW, n);
  CLOSE(9);
  CLOSE(10);
}

}  // namespace quelt
