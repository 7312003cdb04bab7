// The initial data: fills the shared areas from the constant parameter tables, and the lookup of
// the AM1 boron partner class.
#include "control/paramdata.h"

namespace quelt {

const BoronPartnerClass& am1BoronPartner(int partnerCode) {
  const auto classes = am1BoronPartnerClasses();
  for (const BoronPartnerClass& c : classes)
    for (int k = 0; k < c.partnerCount; ++k)
      if (c.partners[k] == partnerCode) return c;
  return classes[0];
}

}  // namespace quelt
