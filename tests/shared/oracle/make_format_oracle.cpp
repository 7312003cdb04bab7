// Writes the Fortran program that serves as the listing engine's oracle: one formatted write
// per case of the shared table and of its rounding sweep, and per template of the program (with items made to match its
// data descriptors). Compiled with gfortran, the program writes each case's records after a
// marker line into the file named by its first argument; the format test compares them with
// the engine's records line by line.
//   make_format_oracle OUT.f90 TEMPLATES.txt
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "format_cases.h"

namespace {

using quelt::oracle::Item;

std::string fortranText(const std::string& s) {
  std::string r = "'";
  for (char c : s) {
    r.push_back(c);
    if (c == '\'') r.push_back('\'');
  }
  return r + "'";
}

std::string fortranInt64(long long v) {
  if (v == INT64_MIN) return "(-9223372036854775807_8-1_8)";
  return "(" + std::to_string(v) + "_8)";
}

std::string fortranItem(const Item& it) {
  switch (it.kind) {
    case Item::Int:
      if (it.i >= INT32_MIN && it.i <= INT32_MAX) return "(" + std::to_string(it.i) + ")";
      return fortranInt64(it.i);
    case Item::Real: {
      std::int64_t bits;
      std::memcpy(&bits, &it.r, sizeof bits);
      return "transfer(" + fortranInt64(bits) + ", 0d0)";
    }
    case Item::Text: return fortranText(it.s);
  }
  return "";
}

void emitCase(std::ostream& out, const std::string& marker, const std::string& fmt, const std::vector<Item>& items) {
  out << "  write(u, '(A)') " << fortranText(marker) << "\n";
  out << "  f = " << fortranText(fmt) << "\n";
  out << "  write(u, f, iostat=ios)";
  for (std::size_t i = 0; i < items.size(); ++i) out << (i ? ", " : " ") << fortranItem(items[i]);
  out << "\n  if (ios /= 0) write(u, '(A,I0)') '@@ iostat ', ios\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_format_oracle OUT.f90 TEMPLATES.txt\n";
    return 2;
  }
  std::ofstream out(argv[1]);
  out << "program format_oracle\n"
         "  implicit none\n"
         "  character(len=:), allocatable :: f\n"
         "  character(len=4096) :: path\n"
         "  integer :: u, ios\n"
         "  call get_command_argument(1, path)\n"
         "  open(newunit=u, file=trim(path), status='replace', action='write')\n";
  const auto& cases = quelt::oracle::writeCases();
  for (std::size_t i = 0; i < cases.size(); ++i)
    emitCase(out, "@@ case " + std::to_string(i + 1), cases[i].fmt, cases[i].items);
  const auto sweep = quelt::oracle::sweepCases();
  for (std::size_t i = 0; i < sweep.size(); ++i)
    emitCase(out, "@@ sweep " + std::to_string(i + 1), sweep[i].fmt, sweep[i].items);
  std::ifstream in(argv[2]);
  if (!in) {
    std::cerr << "make_format_oracle: cannot read " << argv[2] << "\n";
    return 1;
  }
  std::size_t n = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    ++n;
    emitCase(out, "@@ template " + std::to_string(n), line, quelt::oracle::syntheticItems(line));
    emitCase(out, "@@ reverting " + std::to_string(n), line, quelt::oracle::syntheticItems(line, true));
  }
  out << "  write(u, '(A)') '@@ end'\n"
         "  close(u)\n"
         "end program format_oracle\n";
  return out ? 0 : 1;
}
