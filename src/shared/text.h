// Fixed-length blank-padded texts, as the keyword line (241), titles (81) and data lines (80)
// are held, with 1-based column helpers.
#pragma once
#include <string>
#include <string_view>

namespace quelt {

// s cut or blank-padded to exactly n characters.
inline std::string padded(std::string_view s, std::size_t n) {
  std::string r(s.substr(0, n < s.size() ? n : s.size()));
  r.resize(n, ' ');
  return r;
}

// Columns first..last (1-based, inclusive) of s; columns past the end read as blanks.
inline std::string columns(std::string_view s, std::size_t first, std::size_t last) {
  std::string r;
  for (std::size_t c = first; c <= last; ++c) r.push_back(c >= 1 && c <= s.size() ? s[c - 1] : ' ');
  return r;
}

// 1-based position of the first occurrence of key in s, 0 when absent (Fortran INDEX).
inline int INDEX(std::string_view s, std::string_view key) {
  auto p = s.find(key);
  return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

// Whether a keyword literal occurs in the text; leading blanks of the literal are part of the test.
inline bool hasKey(std::string_view keys, std::string_view literal) { return keys.find(literal) != std::string_view::npos; }

inline std::string upperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

// s without its trailing blanks.
inline std::string trimRight(std::string_view s) {
  auto e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

// The single-precision value of x widened back to double.
inline double f32(double x) { return static_cast<double>(static_cast<float>(x)); }

}  // namespace quelt
