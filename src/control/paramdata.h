// The stored parameter data: the MNDO, AM1 and PM3 sets, their Gaussian core-core terms, the
// MINDO/3 tables, the starting content of the per-element working tables, the AM1 boron partner
// table, the literature-reference texts and the three-Gaussian expansions of the ESP charges.
// Constant tables generated at build time from data/parameters/*.tsv by tools/paramgen.cpp;
// nothing is read from a file at run time.
// loadInitialData copies them into the shared areas; only the boron partner table is read
// directly (by the core-core repulsion). A code missing from a table has no values (all zero).
#pragma once
#include <span>

#include "shared/constants.h"

namespace quelt {

// One element of a stored method set; member k is MethodMember k (shared/constants.h).
struct MethodSetRow {
  int code;                         // element code
  double member[kMethodSetTables];  // member[k - 1] is member k of MethodMember
  double operator()(MethodMember k) const { return member[k - 1]; }
};
std::span<const MethodSetRow> mndoSetRows();
std::span<const MethodSetRow> am1SetRows();
std::span<const MethodSetRow> pm3SetRows();

// One Gaussian core-core term of an element; terms not listed are zero.
struct GaussianTermRow {
  int code;           // element code
  int term;           // 1..4 (AM1), 1..2 (PM3)
  double multiplier;  // eV x angstrom
  double exponent;    // angstrom^-2
  double centre;      // angstrom
};
std::span<const GaussianTermRow> am1GaussianRows();
std::span<const GaussianTermRow> pm3GaussianRows();

// MINDO/3 per-element values. USS, UPP, EISOL, HEAT, ZS and ZP are tables over codes 1-18;
// M3GSS covers all codes and is written as a decimal literal (the loader rounds it to single
// precision). The one-centre two-electron integrals of MINDO/3 are those of the stored MNDO set.
struct Mindo3ElementRow {
  int code;
  double USS, UPP;  // eV
  double M3GSS;     // one-centre repulsion of the core-core term, eV
  double EISOL;     // eV
  double HEAT;      // heat of formation of the atom, kcal/mol
  double ZS, ZP;    // bohr^-1
};
std::span<const Mindo3ElementRow> mindo3ElementRows();

// MINDO/3 pair values of codes i >= j (1..17), at position i(i-1)/2 + j of the packed tables.
struct Mindo3PairRow {
  int i, j, position;
  double BETA;   // resonance factor
  double ALPHA;  // core-core exponent, angstrom^-1 (a plain multiplier for N-H and O-H)
};
std::span<const Mindo3PairRow> mindo3PairRows();

// Starting content of the per-element working tables that are not zero at start.
struct CurtwoStartRow {
  int code;
  double VALENS, VALENP;  // valence-state energies, eV (VALENS of H as a decimal literal)
  double GSD, GPD, GDD;   // one-centre integrals with d orbitals, eV
};
std::span<const CurtwoStartRow> curtwoStartRows();  // 107 rows, code order

// Literature reference of one element's parameters: an 80-character text beginning with a blank.
struct ReferenceRow {
  int table;         // 1 MNDO, 2 MINDO/3, 3 AM1, 4 PM3
  int code;          // element code
  const char* text;  // exactly 80 characters
};
std::span<const ReferenceRow> referenceRows();

// AM1 boron: for a pair with boron, boron's first three Gaussian terms are those of the class of
// the partner element. Class 1 holds for every partner not named by classes 2-4 (boron included).
struct BoronPartnerClass {
  int cls;          // 1..4
  int partners[4];  // partner element codes of this class (none for class 1)
  int partnerCount;
  double multiplier[3];  // terms 1..3: eV x angstrom
  double exponent[3];    // angstrom^-2
  double centre[3];      // angstrom
};
std::span<const BoronPartnerClass> am1BoronPartnerClasses();  // classes 1..4 in order
// The class whose terms boron takes in a pair with the element of this code.
const BoronPartnerClass& am1BoronPartner(int partnerCode);

// Least-squares fit of three Gaussians to a Slater function of unit exponent (s and p fitted
// separately); the exponents are scaled by the square of the orbital exponent in use.
struct Sto3gRow {
  int n;              // principal quantum number 1..5
  int l;              // 1 s, 2 p
  double coef[3];     // contraction coefficients of normalised primitives
  double exponent[3]; // bohr^-2
};
std::span<const Sto3gRow> sto3gRows();  // 1s, 2s, 2p, 3s, 3p, 4s, 4p, 5s, 5p

}  // namespace quelt
