// chooseCalculation - the calculation a job's keywords ask for: exactly one, the first match in
// a fixed order. The main routine runs it; the gradient routine asks for it too, since it lets
// externally supplied derivatives resume only after a least-squares or SIGMA restart.
#include <string_view>

#include "control/control.h"
#include "shared/text.h"

namespace quelt {

Route chooseCalculation(std::string_view keys, int pathAtom) {
  if (!hasKey(keys, "RESTART") && hasKey(keys, "1SCF"))
    return pathAtom != 0 ? Route::RefusedSinglePoint : Route::SinglePoint;
  // With RESTART, 1SCF is left to the resuming driver.
  if (hasKey(keys, "SADDLE")) return Route::Saddle;
  if (hasKey(keys, "STEP1")) return Route::Grid;
  if (pathAtom != 0) return hasKey(keys, "STEP") && hasKey(keys, "POINT") ? Route::PathK : Route::PathS;
  if (hasKey(keys, "FORCE") || hasKey(keys, "IRC=") || hasKey(keys, "THERM")) return Route::Force;
  if (hasKey(keys, " DRC") || hasKey(keys, " IRC")) return Route::Drc;
  if (hasKey(keys, "NLLSQ")) return Route::Nllsq;
  if (hasKey(keys, "SIGMA")) return Route::Sigma;
  if (hasKey(keys, " EF") || hasKey(keys, " TS")) return Route::Ef;
  return Route::Flepo;
}

}  // namespace quelt
