// Names for the cases of a parameterised test, so that a case reads as
// `Cases/XYZGEOPartner.ReplacesADihedralPartnerInLineWithTheOthers/120DegreesKept` in the list
// and in a failure, not as a number with a byte dump of its parameter.
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace quelt::testing {

// A case's description as a test-name part: each word capitalised, the words joined, every
// character that is not a letter or digit dropped ("lone H" -> "LoneH").
inline std::string caseName(std::string_view what) {
  std::string name;
  bool wordStart = true;
  for (char c : what) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      name.push_back(wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c);
      wordStart = false;
    } else {
      wordStart = true;
    }
  }
  return name;
}

// The name generator for a parameter with a `what` description.
struct NamedByWhat {
  template <class Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
    return caseName(info.param.what);
  }
};

}  // namespace quelt::testing
