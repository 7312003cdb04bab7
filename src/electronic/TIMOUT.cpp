// TIMOUT - an elapsed time as one line of days, hours, minutes and seconds on a unit (the
// listing and the summaries of the results report). The split is done in floating point from
// the day fraction down, so a whole number of minutes may show as one minute less and 60.000
// seconds; the layout relies on nothing else.
// Reads  nothing    Writes  the unit given
#include "electronic/electronic.h"
#include "shared/format.h"

namespace quelt {

void TIMOUT(int unit, double t) {
  const double d = t / 86400.0;
  const int days = static_cast<int>(d);
  const double h = (d - days) * 24.0;
  const int hours = static_cast<int>(h);
  const double m = (h - hours) * 60.0;
  const int minutes = static_cast<int>(m);
  const double s = (m - minutes) * 60.0;
  if (days > 1) {
    WRITEF(unit,
           "(10X,'COMPUTATION TIME = ',I2,1X,'DAYS',2X,I2,1X,'HOURS',1X,I2,1X,'MINUTES AND',1X,F7.3,1X,'SECONDS')",
           days, hours, minutes, s);
  } else if (days == 1) {
    WRITEF(unit,
           "(10X,'COMPUTATION TIME = ',I2,1X,'DAY',2X,I2,1X,'HOURS',1X,I2,1X,'MINUTES AND',1X,F7.3,1X,'SECONDS')",
           days, hours, minutes, s);
  } else if (hours > 0) {
    WRITEF(unit, "(10X,'COMPUTATION TIME = ',I2,1X,'HOURS',1X,I2,1X,'MINUTES AND',1X,F7.3,1X,'SECONDS')", hours,
           minutes, s);
  } else if (minutes > 0) {
    WRITEF(unit, "(10X,'COMPUTATION TIME = ',I2,1X,'MINUTES AND',1X,F7.3,1X,'SECONDS')", minutes, s);
  } else {
    WRITEF(unit, "(10X,'COMPUTATION TIME = ',F7.3,1X,'SECONDS')", s);
  }
}

}  // namespace quelt
