// DEPVAR - symmetry function 18: a bond length that is a fixed multiple of the reference bond
// length, as for a translation vector tied to a bond. The multiple comes from the keyword
// DEPVAR= and is read and reported once per job.
// Reads  KEYLINE, CALCNO
#include "control/control.h"
#include "shared/format.h"
#include "shared/state.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt {
namespace {

// The multiple of this job, read once per job.
struct DepvarState {
  int myCalcno = -1;     // CALCNO of the job the multiple was read for
  double multiple = 0.0;  // bond length over reference bond length
};
DepvarState depvar;
const StateReset depvarReset("DEPVAR", Lifetime::Job, [] { depvar = DepvarState{}; });

}  // namespace

void DEPVAR(const Array2<double>& geometry, int referenceAtom, double& value, int& coordinate) {
  auto& st = depvar;
  if (newJob(st.myCalcno)) {
    const int column = INDEX(KEYLINE, "DEPVAR");
    st.multiple = READA(KEYLINE, column == 0 ? 1 : column);
    WRITEF(6, "('  UNIT CELL LENGTH =',F14.7,                      ' TIMES BOND LENGTH')", st.multiple);
  }
  coordinate = 1;
  value = st.multiple * geometry(1, referenceAtom);
}

}  // namespace quelt
