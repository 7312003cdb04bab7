// TIMER - the timing lines of the keyword TIMES: the time of the step just ended and the
// running total, or, at the start of a step, the time lost outside the timed steps since the
// previous call. Each call charges itself a fixed cost.
// Reads  SECOND    Writes  the listing
#include <string>

#include "control/control.h"
#include "shared/constants.h"
#include "shared/format.h"
#include "shared/state.h"
#include "shared/text.h"

namespace quelt {
namespace {

// The clock readings of the timing lines last the run.
struct TimerState {
  bool firstCall = true;
  double totalStart = 0.0;     // start of the running total
  double intervalStart = 0.0;  // start of the current interval
};
TimerState timer;
const StateReset timerReset("TIMER", Lifetime::Run, [] { timer = TimerState{}; });

// What one call of this routine is taken to cost, a single-precision constant.
const double kCallCost = f32(0.026);

}  // namespace

void TIMER(std::string_view text) {
  auto& st = timer;
  if (st.firstCall) {
    const double t = SECOND();
    st.totalStart = t;
    st.intervalStart = t;
    st.firstCall = false;
  }
  st.totalStart += kCallCost;
  const double now = SECOND();
  const bool blank = text.find_first_not_of(' ') == std::string_view::npos;
  if (!blank && text.find("BEF") == std::string_view::npos)
    WRITEF(6, "(2X,A,A,F7.2,A,F8.2)", std::string(text), " INTERVAL:", now - st.intervalStart, " INTEGRAL:",
           now - st.totalStart);
  else
    WRITEF(6, "(40X,'TIME LOST:',F7.2)", now - st.intervalStart);
  flushProgress();
  st.intervalStart = now + kCallCost;
}

}  // namespace quelt
