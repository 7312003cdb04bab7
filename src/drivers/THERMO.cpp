// THERMO - ideal-gas thermodynamic quantities of a rigid rotor with harmonic vibrations over a
// range of temperatures: partition function, enthalpy, heat capacity and entropy, split into
// vibrational, rotational, internal and translational parts, and the heat of formation at each
// temperature relative to the one at 298 K.
// Reads  KEYLINE, JOBTEXT    Writes  the listing
#include <cmath>
#include <string>

#include "control/control.h"
#include "drivers/drivers.h"
#include "shared/format.h"
#include "shared/stop.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt {
namespace {

// CGS and calorie units
constexpr double kPlanck = 6.626E-27;      // erg s
constexpr double kLight = 2.99776E10;      // cm/s
constexpr double kBoltzmann = 1.3807E-16;  // erg/K
constexpr double kGas = 1.98726;           // cal/(K mol)
constexpr double kPi = 3.14159;
constexpr double kMassTerm = 3.3212E-24;   // 2 x grams per amu
constexpr double kReference = 298.0;       // K
constexpr int kLowest = 100;               // K, lowest first temperature
constexpr int kMostRows = 1000;            // temperatures one table may hold

struct Range {
  int first = 200, last = 400, step = 10;
};

// A step of about a twentieth of the range, rounded down to 1, 2 or 5 times a power of ten.
int roundStep(int step) {
  if (step <= 1) return 1;
  if (step < 5) return 2;
  if (step < 10) return 5;
  if (step < 20) return 10;
  if (step < 50) return 20;
  if (step < 100) return 50;
  return 100;
}

// A range whose table would not fit a listing (or whose values no integer holds) ends the job
// with a message rather than print without end.
[[noreturn]] void rangeTooLarge() {
  WRITEF(6, "(//10X,'THE TEMPERATURE RANGE OF THERMO GIVES MORE THAN',I5,' TEMPERATURES')", kMostRows);
  STOP("temperature range too large");
}

int kelvin(double value) {
  if (!(std::fabs(value) < 1.0e8)) rangeTooLarge();
  return static_cast<int>(value);
}

void checkRows(const Range& r) {
  if ((static_cast<double>(r.last) - r.first) / r.step + 1.0 > kMostRows) rangeTooLarge();
}

// "THERMO(t1,t2,step)": only the parenthesised text is read. Without the closing ")" the
// parenthesised text ends where the keyword word ends, at the next blank.
Range readRange() {
  Range r;
  std::string line = KEYLINE;
  const int at = INDEX(line, "THERMO(");
  if (at == 0) return r;
  for (int i = 1; i < at; ++i) line[i - 1] = ' ';
  std::size_t close = line.find(')', static_cast<std::size_t>(at - 1));
  if (close == std::string::npos) close = line.find(' ', static_cast<std::size_t>(at - 1));
  if (close != std::string::npos) line.replace(close, std::string::npos, line.size() - close, ' ');

  r.first = kelvin(READA(line, at));
  if (r.first < kLowest) {
    // At lower temperatures the classical rotation and translation above stop being good.
    WRITEF(6, "(//10X,'TEMPERATURE RANGE STARTS TOO LOW,',      ' LOWER BOUND IS RESET TO 100K')");
    r.first = kLowest;
  }
  const int comma = INDEX(line, ",");
  if (comma == 0) {
    r.last = r.first + 200;
    r.step = 10;
    return r;
  }
  line[comma - 1] = ' ';
  r.last = kelvin(READA(line, comma));
  if (r.last < r.first) {
    r.last = r.first + 200;
    r.step = 10;
  }
  const int comma2 = INDEX(line, ",");
  if (comma2 != 0) {
    line[comma2 - 1] = ' ';
    r.step = kelvin(READA(line, comma2));
    if (r.step < 1) r.step = 1;
  } else {
    r.step = roundStep((r.last - r.first) / 20);
  }
  checkRows(r);
  return r;
}

struct Parts {
  double q, h, cp, s;
};

}  // namespace

void THERMO(double A, double B, double C, int LINEAR, double SYM, double WT, double* FREQ, int NVIBR, double HEAT) {
  const Range range = readRange();

  WRITEF(6, "(//,A)", JOBTEXT.JOBTITLE);
  WRITEF(6, "(A)", JOBTEXT.JOBCOMMENT);
  if (LINEAR != 0)
    WRITEF(6, "(//10X,'MOLECULE IS LINEAR')");
  else
    WRITEF(6, "(//10X,'MOLECULE IS NOT LINEAR')");
  WRITEF(6, "(/10X,'THERE ARE',I3,' GENUINE VIBRATIONS IN THIS ', 'SYSTEM')", NVIBR);
  WRITEF(6, "(10X,'THIS THERMODYNAMICS CALCULATION IS LIMITED TO',/,10X,'MOLECULES WHICH HAVE NO INTERNAL ROTATIONS',/,/)");
  WRITEF(6, "(//20X,'CALCULATED THERMODYNAMIC PROPERTIES')");
  WRITEF(6, "(42X,'*')");
  WRITEF(6, "('   TEMP. (K)   PARTITION FUNCTION   H.O.F.',         '    ENTHALPY   HEAT CAPACITY  ENTROPY')");
  WRITEF(6, "(  '                                    KCAL/MOL',     '   CAL/MOLE    CAL/K/MOL   CAL/K/MOL',/)");

  // Imaginary modes count as real ones.
  for (int i = 0; i < NVIBR; ++i) FREQ[i] = std::fabs(FREQ[i]);

  const double hck = kPlanck * kLight / kBoltzmann;  // cm K
  double h298 = 0.0;
  const int count = (range.last + range.step - range.first) / range.step;
  for (int pass = 0; pass <= count; ++pass) {
    const double t = pass == 0 ? std::trunc(kReference) : static_cast<double>(range.first + (pass - 1) * range.step);
    const double u = kPlanck * kLight / (kBoltzmann * t);

    Parts vib{1.0, 0.0, 0.0, 0.0};
    double sumH = 0.0, sumCp = 0.0, sumLn = 0.0;
    for (int i = 0; i < NVIBR; ++i) {
      const double ewj = std::exp(-FREQ[i] * u);
      const double d = 1.0 - ewj;
      vib.q /= d;
      sumH += FREQ[i] * ewj / d;
      sumCp += ewj * (FREQ[i] / d) * (FREQ[i] / d);
      sumLn += std::log(d);
    }
    vib.h = kGas * hck * sumH;
    vib.cp = kGas * u * u * sumCp;
    vib.s = kGas * (u * sumH - sumLn);

    Parts rot{};
    if (LINEAR == 0) {
      rot.q = std::sqrt(kPi / (u * u * u * A * B * C)) / SYM;
      rot.h = 1.5 * kGas * t;
      rot.cp = 1.5 * kGas;
      rot.s = 0.5 * kGas * (std::log(kPi / (A * B * C)) + 3.0 * std::log(kBoltzmann * t / (kPlanck * kLight)) -
                            2.0 * std::log(SYM) + 3.0);
    } else {
      rot.q = 1.0 / (u * A * SYM);
      rot.h = kGas * t;
      rot.cp = kGas;
      rot.s = kGas * (std::log(kBoltzmann * t / (kPlanck * kLight * A * SYM)) + 1.0);
    }
    const Parts in{vib.q * rot.q, vib.h + rot.h, vib.cp + rot.cp, vib.s + rot.s};

    const double root = std::sqrt(WT * kPi * kBoltzmann * t * kMassTerm) / kPlanck;
    const Parts tra{root * root * root, 2.5 * kGas * t, 2.5 * kGas,
                    (5.0 * std::log10(t) + 3.0 * std::log10(WT)) * 2.2868 - 2.3135};
    const double h = in.h + tra.h, cp = in.cp + tra.cp, s = in.s + tra.s;

    if (pass == 0) {
      h298 = h;
      continue;
    }
    WRITEF(6, "(/,I7,'  VIB.',G18.4                                        ,13X,3F11.5        )", static_cast<int>(t),
           vib.q, vib.h, vib.cp, vib.s);
    WRITEF(6, "(7X,'  ROT.',G13.3                                          ,16X,3F11.3        )", rot.q, rot.h, rot.cp,
           rot.s);
    WRITEF(6, "(7X,'  INT.',G13.3                                          ,16X,3F11.3        )", in.q, in.h, in.cp,
           in.s);
    WRITEF(6, "(7X,'  TRA.',G13.3                                          ,16X,3F11.3)", tra.q, tra.h, tra.cp, tra.s);
    WRITEF(6, "(7X,'  TOT.',13X,F17.3,F11.4,2F11.4)", HEAT + (h - h298) * 0.001, h, cp, s);
  }
  WRITEF(6, "(/3X,' * NOTE: HEATS OF FORMATION ARE RELATIVE TO THE',/12X,' ELEMENTS IN THEIR STANDARD STATE AT 298K')");
}

}  // namespace quelt
