// The p-p terms of the multipole model's local two-centre integrals, written once for any scalar
// type: plain reals for the integrals themselves, dual numbers for their derivatives with
// respect to the distance. Both callers get the same arithmetic in the same order.
#pragma once

namespace quelt {

// From the inverse distances t[14..69] and the s-p terms, sets local integrals 6-10 and 13-22
// through ri(k), which returns a reference to integral k.
template <class T, class Sink>
void ppMultipoleTerms(const T* t, const T& EE, const T& EDZ, const T& DZE, const T& EQXX, const T& EQZZ,
                      const T& QXXE, const T& QZZE, Sink& ri) {
  // The hartree's halvings as the model was fitted with them.
  constexpr double ev1 = 13.605, ev2 = 6.8025, ev3 = 3.40125, ev4 = 1.700625;
  const T DXDX = ev1 * (t[14] - t[15]);
  const T DZDZ = ev2 * (t[16] + t[17] - t[18] - t[19]);
  const T DZQXX = ev2 * (t[20] - t[21] - t[22] + t[23]);
  const T QXXDZ = ev2 * (t[24] - t[25] - t[26] + t[27]);
  const T DZQZZ = ev3 * (-t[28] + t[29] - t[30] + t[31]) - ev2 * t[22] + ev2 * t[20];
  const T QZZDZ = ev3 * (-t[32] + t[33] - t[34] + t[35]) + ev2 * t[24] - ev2 * t[26];
  const T QXXQXX = ev3 * (t[37] + t[38]) - ev2 * (t[39] + t[40]) + ev2 * t[36];
  const T QXXQYY = ev2 * (t[41] - t[39] - t[40] + t[36]);
  const T QXXQZZ = ev3 * (t[43] + t[45] - t[42] - t[44]) - ev2 * t[39] + ev2 * t[36];
  const T QZZQXX = ev3 * (t[47] + t[49] - t[46] - t[48]) - ev2 * t[40] + ev2 * t[36];
  const T QZZQZZ = ev4 * (t[50] + t[51] + t[52] + t[53]) - ev3 * (t[48] + t[46] + t[42] + t[44]) + ev2 * t[36];
  const T DXQXZ = ev2 * (-t[54] + t[55] + t[56] - t[57]);
  const T QXZDX = ev2 * (-t[58] + t[59] + t[60] - t[61]);
  const T QXZQXZ = ev3 * (t[62] - t[64] - t[66] + t[68] - t[63] + t[65] + t[67] - t[69]);
  ri(6) = DZDZ;
  ri(7) = DXDX;
  ri(8) = -EDZ - QZZDZ;
  ri(9) = -EDZ - QXXDZ;
  ri(10) = -QXZDX;
  ri(13) = -DZE - DZQZZ;
  ri(14) = -DZE - DZQXX;
  ri(15) = -DXQXZ;
  ri(16) = EE + EQZZ + QZZE + QZZQZZ;
  ri(17) = EE + EQZZ + QXXE + QXXQZZ;
  ri(18) = EE + EQXX + QZZE + QZZQXX;
  ri(19) = EE + EQXX + QXXE + QXXQXX;
  ri(20) = QXZQXZ;
  ri(21) = EE + EQXX + QXXE + QXXQYY;
  ri(22) = 0.5 * (QXXQXX - QXXQYY);
}

}  // namespace quelt
