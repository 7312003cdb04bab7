// The element table: for each element code 1-107 (1-98 the chemical elements, 99 the dummy atom,
// 100 and 101 symbols without parameters, 102 the capped-bond atom, 103-106 point charges, 107 the
// translation vector) its printed two-character symbol, orbital count, core charge, mass and the
// heat of formation of the gaseous atom. The readers compare upper-cased input with the
// upper-case forms below; the printed form is the one listings show.
#pragma once
#include <span>
#include <string>
#include <string_view>

namespace quelt {

struct ElementRow {
  int code;           // element code, 1..107
  char symbol[3];     // printed form, a one-letter symbol after a blank (" H", "He", " +", "Tv")
  int orbitals;       // atomic orbitals: 0, 1, 2, 4, 8 or 9
  double coreCharge;  // electrons contributed by the core
  double mass;        // atomic mass units; 0.0 where the element has none
  double heat;        // heat of formation of the gaseous atom, kcal/mol; 0.0 where none
};

// The 107 rows in code order (generated from data/parameters/elements.tsv).
std::span<const ElementRow> elementRows();

// Printed symbol of element code 1..107: " H", "He", "Cb", " +", "Tv".
std::string_view elementSymbol(int code);
// Upper-case copy of the printed symbol, a one-letter symbol after a blank: " H", "HE", "CB", " +".
std::string_view upperSymbol(int code);
// Upper-case symbol left-justified, a one-letter symbol followed by a blank: "H ", "HE", "+ ", "TV".
std::string_view upperSymbolLeft(int code);

}  // namespace quelt
