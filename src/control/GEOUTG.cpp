// GEOUTG - the geometry as a Z-matrix in the Gaussian style: atom lines that name the
// reference atoms before the values, a value being a number or a variable name, then the
// values of the named variables (bond lengths, then angles, then dihedrals). Coordinates tied to
// others by a symmetry relation of function 1, 2, 3 or 14 repeat the reference's text.
// Reads  ZMCONN, GEOARR.GEO, OPTVAR, SYMDEP, PARSYMB, ATLABTX, ELEMTAB
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "control/control.h"
#include "shared/constants.h"
#include "shared/format.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt {
namespace {

constexpr int kNumber = -1;
constexpr int kName = -2;

// The texts of the coordinates, 15 characters each: a number in F12.6 and three blanks, or a
// variable name in columns 4-15 (column 3 a minus sign for a negated dihedral).
struct Texts {
  std::vector<int> code;        // per (coordinate, atom): kNumber, kName, +r copy r, -r negate r
  std::vector<std::string> t;   // the texts
  std::vector<char> done;
  std::vector<char> named;      // the text is a variable name, not a number
  int natall = 0;
  int at(int j, int i) const { return (i - 1) * 3 + (j - 1); }
};

std::string numberText(double v) { return formatText("(F12.6)", {v}) + "   "; }

// The text of coordinate j of atom i once references are followed. A relation may name a later
// atom, so references are followed here rather than in atom order; a loop of relations (which
// no sound input has) ends in the coordinate's own value.
const std::string& resolve(Texts& x, int j, int i, int depth) {
  const int p = x.at(j, i);
  if (x.done[p]) return x.t[p];
  const int c = x.code[p];
  const double f = 90.0 / std::asin(1.0);
  if (depth > x.natall) {
    x.t[p] = numberText(j == 1 ? GEOARR.GEO(1, i) : GEOARR.GEO(j, i) * f);
  } else if (c > 0) {
    x.t[p] = resolve(x, j, c, depth + 1);
    x.named[p] = x.named[x.at(j, c)];
  } else {
    const int r = -c;
    const std::string ref = resolve(x, 3, r, depth + 1);
    if (!x.named[x.at(3, r)]) {
      // The reference is written as a number: the negated number, not a sign over a digit.
      x.t[p] = numberText(-GEOARR.GEO(3, r) * f);
    } else {
      // A minus sign in column 3 negates the name; negating a negated name removes it.
      x.t[p] = ref;
      x.t[p][2] = ref[2] == '-' ? ' ' : '-';
      x.named[p] = 1;
    }
  }
  x.done[p] = 1;
  return x.t[p];
}

}  // namespace

void GEOUTG(int unit) {
  const auto& zm = ZMCONN;
  const auto& geo = GEOARR.GEO;
  const auto& opt = OPTVAR;
  const auto& sym = SYMDEP;
  const int natall = zm.NATALL;
  const double f = 90.0 / std::asin(1.0);

  Texts x;
  x.natall = natall;
  x.code.assign(static_cast<std::size_t>(3 * natall), kNumber);
  x.t.assign(x.code.size(), std::string(15, ' '));
  x.done.assign(x.code.size(), 0);
  x.named.assign(x.code.size(), 0);
  for (int k = 1; k <= opt.NVAR; ++k) x.code[x.at(opt.VARLOC(2, k), opt.VARLOC(1, k))] = kName;
  for (int k = 1; k <= sym.NDEP; ++k) {
    const int fn = sym.IDEPFN(k);
    if (fn >= 1 && fn <= 3) x.code[x.at(fn, sym.LOCDEP(k))] = sym.LOCPAR(k);
    if (fn == 14) x.code[x.at(3, sym.LOCDEP(k))] = -sym.LOCPAR(k);
  }

  std::vector<std::string> names;
  for (int i = 1; i <= natall; ++i) {
    for (int j = 1; j <= 3; ++j) {
      const int p = x.at(j, i);
      if (x.code[p] == kNumber) {
        x.t[p] = numberText(j == 1 ? geo(1, i) : geo(j, i) * f);
        x.done[p] = 1;
      } else if (x.code[p] == kName) {
        const int nv = static_cast<int>(names.size()) + 1;
        std::string name;
        const std::string given = nv <= PARSYMB.size() ? PARSYMB(nv) : std::string("---");
        if (trimRight(given) != "---") {
          name = given[0] == '-' ? given.substr(1) : given;
        } else {
          static const char letters[3] = {'r', 'a', 'd'};
          XXX(letters[j - 1], i, zm.NA(i), j == 1 ? 0 : zm.NB(i), j == 3 ? zm.NC(i) : 0, name);
        }
        x.t[p] = "   " + padded(name, 12);
        x.done[p] = 1;
        x.named[p] = 1;
        names.push_back(x.t[p].substr(0, 14));
      }
    }
  }
  for (int i = 1; i <= natall; ++i)
    for (int j = 1; j <= 3; ++j) resolve(x, j, i, 0);

  const int width = std::max(atomLabelWidth() + 2, 4);
  for (int i = 1; i <= natall; ++i) {
    std::string text = columns(atomText(i), 1, width);
    if (zm.ATLAB(i) == kDummyAtom) text[0] = ' ';
    const auto& t1 = x.t[x.at(1, i)];
    const auto& t2 = x.t[x.at(2, i)];
    const auto& t3 = x.t[x.at(3, i)];
    const char* const fmt = "(1X,A,I4,A,I4,A,I4,A,I4)";
    if (i == 1) {
      WRITEF(unit, fmt, text);
    } else if (i == 2) {
      WRITEF(unit, fmt, text, zm.NA(2), t1);
    } else if (i == 3) {
      WRITEF(unit, fmt, text, zm.NA(3), t1, zm.NB(3), t2);
    } else {
      WRITEF(unit, fmt, text, zm.NA(i), t1, zm.NB(i), t2, zm.NC(i), t3, 0);
    }
  }

  WRITEF(unit, "(A)", "");
  const int nv = static_cast<int>(names.size());
  for (int pass = 1; pass <= 3; ++pass) {
    for (int k = 1; k <= nv; ++k) {
      if (opt.VARLOC(2, k) != pass) continue;
      const double v = geo(pass, opt.VARLOC(1, k));
      WRITEF(unit, "(A,F12.6)", names[static_cast<std::size_t>(k - 1)], pass == 1 ? v : v * f);
    }
  }
}

}  // namespace quelt
