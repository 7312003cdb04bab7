// The collector of the program's format templates (tools/format_templates.cpp), which the
// template check and the gfortran oracle read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string fileText(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int collect(const std::string& out, const std::vector<std::string>& sources) {
  std::string cmd = std::string("\"") + QUELT_TEMPLATE_TOOL + "\" " + out;
  for (const auto& s : sources) cmd += " " + s;
  return std::system((cmd + " 2> collect_errors.txt").c_str());
}

// What C++ reads as a template literal, and only that: joined adjacent literals, escapes, named
// constants, tables and raw strings; not comments, character literals or digit separators.
TEST(FormatTemplates, CollectsEveryTemplateLiteralAsTheCompilerReadsIt) {
  std::ofstream("b_source.cpp") << R"src(
// WRITEF(6, "(' IN A COMMENT')");
/* "(' IN A BLOCK COMMENT')" */
constexpr const char* kTable = "(I4,"
                               "F8.3)";  // joined
const char quote = '"';  const long big = 1'000'000;  const char* s = "(A)";
WRITEF(6, "('  SAYS \"LET\"',A,'IT''S')", x);
const char* pick = flag ? "(A)" : "(2X,A)";
auto raw = R"x((' RAW "QUOTED" ',I3))x";
const char* rows[] = {"(10X,A)", "NOT A TEMPLATE", "(UNCLOSED", "()"};
)src";
  std::ofstream("a_source.h") << "inline constexpr const char* kFirst = \"(//,A)\";\n";
  ASSERT_EQ(collect("templates.txt", {"b_source.cpp", "a_source.h"}), 0) << fileText("collect_errors.txt");
  EXPECT_EQ(fileText("templates.txt"),
            "(//,A)\n"
            "(I4,F8.3)\n"
            "(A)\n"
            "('  SAYS \"LET\"',A,'IT''S')\n"
            "(2X,A)\n"
            "(' RAW \"QUOTED\" ',I3)\n"
            "(10X,A)\n"
            "()\n");
}

TEST(FormatTemplates, RefusesASourceItCannotReadWithFileAndLine) {
  std::ofstream("broken.cpp") << "const char* a = \"(A)\";\nconst char* b = \"(I3)\n";
  EXPECT_NE(collect("broken.txt", {"broken.cpp"}), 0);
  EXPECT_EQ(fileText("collect_errors.txt"),
            "format_templates: broken.cpp:2: string literal without its closing quote\n");
}

// The list the tests read is the one collected from the program's own sources: it holds
// templates written at a call, kept in a named constant of a header, and read by READF.
TEST(FormatTemplates, ProgramListHoldsTemplatesOfEveryKind) {
  std::vector<std::string> lines;
  std::ifstream in(QUELT_FORMAT_TEMPLATES);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  auto has = [&](const std::string& t) { return std::find(lines.begin(), lines.end(), t) != lines.end(); };
  EXPECT_TRUE(has("(/,' == QUELT DONE ==')"));
  EXPECT_TRUE(has("(10X,' QUELT - A GENERAL MOLECULAR ORBITAL PACKAGE',/,10X,'   FIRST VERSION 2025')"));
  EXPECT_TRUE(has("(A80)"));
  EXPECT_TRUE(has("('    LAGRANGIAN MULTIPLIER (ERROR) =',F13.6)"));
  std::vector<std::string> sorted = lines;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a template is listed twice";
}

}  // namespace
