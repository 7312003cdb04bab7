// paramgen - turns the parameter data files (data/parameters/*.tsv) into one C++ source with the
// constant tables of the element table, the MNDO, AM1, PM3 and MINDO/3 sets, the Gaussian
// core-core terms, the AM1 boron partner table, the literature references and the three-Gaussian
// expansions of Slater functions of the ESP charges.
//
//   paramgen <folder of the .tsv files> <output .cpp>
//
// Every number is copied as the decimal literal the file writes, so the compiler rounds it to the
// nearest double exactly once, as for a literal in the source. The files are checked while they
// are read (header, column count, numbers, element codes, text widths); a fault stops the build
// with the file, line and reason.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Row = std::vector<std::string>;

struct Table {
  std::string file;
  std::vector<Row> rows;
  std::vector<int> lines;  // line number of each row, for messages
};

[[noreturn]] void fail(const std::string& file, int line, const std::string& why) {
  std::cerr << "paramgen: " << file << ":" << line << ": " << why << "\n";
  std::exit(1);
}

Row splitTabs(const std::string& s) {
  Row r;
  std::string cell;
  for (char c : s) {
    if (c == '\t') {
      r.push_back(cell);
      cell.clear();
    } else {
      cell.push_back(c);
    }
  }
  r.push_back(cell);
  return r;
}

// Reads a file with its header line; the header must be exactly the expected column names.
Table readTable(const std::string& folder, const std::string& name, const std::string& header) {
  Table t;
  t.file = name;
  std::ifstream in(folder + "/" + name);
  if (!in) fail(name, 0, "cannot be opened");
  std::string line;
  int n = 0;
  if (!std::getline(in, line)) fail(name, 1, "is empty");
  ++n;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line != header) fail(name, 1, "header is not \"" + header + "\"");
  const std::size_t columns = splitTabs(header).size();
  while (std::getline(in, line)) {
    ++n;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    Row r = splitTabs(line);
    if (r.size() != columns)
      fail(name, n, "has " + std::to_string(r.size()) + " columns, not " + std::to_string(columns));
    t.rows.push_back(r);
    t.lines.push_back(n);
  }
  return t;
}

// A decimal literal, checked to be a whole number; written so that it is a double literal.
std::string number(const Table& t, std::size_t row, std::size_t col) {
  const std::string& s = t.rows[row][col];
  char* end = nullptr;
  std::strtod(s.c_str(), &end);
  if (s.empty() || end != s.c_str() + s.size()) fail(t.file, t.lines[row], "\"" + s + "\" is not a number");
  if (s.find_first_of(".eE") == std::string::npos) return s + ".0";
  return s;
}

int integer(const Table& t, std::size_t row, std::size_t col, int lo, int hi) {
  const std::string& s = t.rows[row][col];
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || end != s.c_str() + s.size()) fail(t.file, t.lines[row], "\"" + s + "\" is not an integer");
  if (v < lo || v > hi)
    fail(t.file, t.lines[row], s + " is outside " + std::to_string(lo) + " to " + std::to_string(hi));
  return static_cast<int>(v);
}

std::string cString(const std::string& s) {
  std::string r = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') r.push_back('\\');
    r.push_back(c);
  }
  return r + "\"";
}

const char* kMethodHeader =
    "code\tsymbol\tUSS\tUPP\tUDD\tZS\tZP\tZD\tBETAS\tBETAP\tBETAD\tALP\tEISOL\tDD\tQQ\tAM\tAD\tAQ\tGSS\tGSP\t"
    "GPP\t"
    "GP2\tHSP\tPOL";

void methodSet(std::ostream& out, const std::string& folder, const std::string& file, const std::string& fn) {
  Table t = readTable(folder, file, kMethodHeader);
  std::set<int> seen;
  out << "const MethodSetRow k" << fn << "[] = {\n";
  for (std::size_t i = 0; i < t.rows.size(); ++i) {
    int code = integer(t, i, 0, 1, 107);
    if (!seen.insert(code).second) fail(file, t.lines[i], "element code " + std::to_string(code) + " twice");
    out << "    {" << code << ", {";
    for (std::size_t c = 2; c < 24; ++c) out << (c > 2 ? ", " : "") << number(t, i, c);
    out << "}},\n";
  }
  out << "};\n";
  out << "}  // namespace\nstd::span<const MethodSetRow> " << fn << "() { return k" << fn
      << "; }\nnamespace {\n\n";
}

void gaussians(std::ostream& out, const std::string& folder, const std::string& file, const std::string& fn,
               int maxTerm) {
  Table t = readTable(folder, file, "code\tsymbol\tterm\tmultiplier\texponent\tcentre");
  std::set<std::pair<int, int>> seen;
  out << "const GaussianTermRow k" << fn << "[] = {\n";
  for (std::size_t i = 0; i < t.rows.size(); ++i) {
    int code = integer(t, i, 0, 1, 107);
    int term = integer(t, i, 2, 1, maxTerm);
    if (!seen.insert({code, term}).second) fail(file, t.lines[i], "term given twice");
    out << "    {" << code << ", " << term << ", " << number(t, i, 3) << ", " << number(t, i, 4) << ", "
        << number(t, i, 5) << "},\n";
  }
  out << "};\n";
  out << "}  // namespace\nstd::span<const GaussianTermRow> " << fn << "() { return k" << fn
      << "; }\nnamespace {\n\n";
}

}  // namespace

// The element table, all 107 codes in order.
void elementTable(std::ostringstream& out, const std::string& folder) {
  Table t = readTable(
      folder, "elements.tsv",
      "code\tsymbol\torbitals\tcore_charge\tmass\theat_of_formation\tVALENS\tVALENP\tGSD\tGPD\tGDD");
  if (t.rows.size() != 107) fail("elements.tsv", 0, "must have 107 rows");
  out << "const ElementRow kElementRows[] = {\n";
  std::ostringstream start;
  start << "const CurtwoStartRow kCurtwoStartRows[] = {\n";
  for (std::size_t i = 0; i < t.rows.size(); ++i) {
    int code = integer(t, i, 0, 1, 107);
    if (code != static_cast<int>(i) + 1)
      fail("elements.tsv", t.lines[i], "codes must run 1 to 107 in order");
    const std::string& sym = t.rows[i][1];
    if (sym.size() != 4 || sym.front() != '"' || sym.back() != '"')
      fail("elements.tsv", t.lines[i], "symbol must be two characters in double quotes");
    out << "    {" << code << ", " << sym << ", " << integer(t, i, 2, 0, 9) << ", " << number(t, i, 3)
        << ", " << number(t, i, 4) << ", " << number(t, i, 5) << "},\n";
    start << "    {" << code << ", " << number(t, i, 6) << ", " << number(t, i, 7) << ", "
          << number(t, i, 8) << ", " << number(t, i, 9) << ", " << number(t, i, 10) << "},\n";
  }
  out << "};\n" << start.str() << "};\n";
  out << "}  // namespace\n"
         "std::span<const ElementRow> elementRows() { return kElementRows; }\n"
         "std::span<const CurtwoStartRow> curtwoStartRows() { return kCurtwoStartRows; }\n"
         "namespace {\n\n";
}

// AM1 boron partner classes: class 1 is every element not named by another class.
void boronPartners(std::ostringstream& out, const std::string& folder) {
  Table t =
      readTable(folder, "am1-boron-pairs.tsv", "class\tpartner_codes\tterm\tmultiplier\texponent\tcentre");
  if (t.rows.size() != 12) fail("am1-boron-pairs.tsv", 0, "must have 4 classes x 3 terms");
  out << "const BoronPartnerClass kBoronClasses[] = {\n";
  for (std::size_t c = 0; c < 4; ++c) {
    std::string partners;
    int count = 0;
    std::string mult, expo, cent;
    for (std::size_t k = 0; k < 3; ++k) {
      std::size_t i = 3 * c + k;
      if (integer(t, i, 0, 1, 4) != static_cast<int>(c) + 1 ||
          integer(t, i, 2, 1, 3) != static_cast<int>(k) + 1)
        fail("am1-boron-pairs.tsv", t.lines[i], "rows must run class 1-4, term 1-3 in order");
      mult += (k ? ", " : "") + number(t, i, 3);
      expo += (k ? ", " : "") + number(t, i, 4);
      cent += (k ? ", " : "") + number(t, i, 5);
    }
    if (c > 0) {
      std::stringstream ss(t.rows[3 * c][1]);
      std::string code;
      while (std::getline(ss, code, ',')) {
        Table one{t.file, {{code}}, {t.lines[3 * c]}};
        partners += (count ? ", " : "") + std::to_string(integer(one, 0, 0, 1, 107));
        ++count;
      }
      if (count > 4) fail("am1-boron-pairs.tsv", t.lines[3 * c], "more than 4 partner codes");
    }
    out << "    {" << static_cast<int>(c) + 1 << ", {" << partners << "}, " << count << ", {" << mult
        << "}, {" << expo << "}, {" << cent << "}},\n";
  }
  out << "};\n}  // namespace\n"
         "std::span<const BoronPartnerClass> am1BoronPartnerClasses() { return kBoronClasses; }\n"
         "namespace {\n\n";
}

// MINDO/3. The one-centre integral columns of mindo3.tsv repeat the stored MNDO set, which the
// molecule set-up copies from there, so they are not tables of their own.
void mindo3Elements(std::ostringstream& out, const std::string& folder) {
  Table t = readTable(folder, "mindo3.tsv",
                      "code\tsymbol\tUSS\tUPP\tM3GSS\tEISOL\tHEAT\tZS\tZP\tGSS\tGSP\tGPP\tGP2\tHSP");
  out << "const Mindo3ElementRow kMindo3Rows[] = {\n";
  std::set<int> seen;
  for (std::size_t i = 0; i < t.rows.size(); ++i) {
    int code = integer(t, i, 0, 1, 107);
    if (!seen.insert(code).second) fail("mindo3.tsv", t.lines[i], "element code twice");
    out << "    {" << code;
    for (std::size_t c = 2; c <= 8; ++c) out << ", " << number(t, i, c);
    out << "},\n";
  }
  out << "};\n}  // namespace\n"
         "std::span<const Mindo3ElementRow> mindo3ElementRows() { return kMindo3Rows; }\n"
         "namespace {\n\n";
}

// The MINDO/3 pair parameters, at their packed positions.
void mindo3Pairs(std::ostringstream& out, const std::string& folder) {
  Table t = readTable(folder, "mindo3-pairs.tsv", "i\tj\tsymbol_i\tsymbol_j\tposition\tBETA\tALPHA");
  out << "const Mindo3PairRow kMindo3Pairs[] = {\n";
  std::set<int> seen;
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    int i = integer(t, r, 0, 1, 17);
    int j = integer(t, r, 1, 1, i);
    int p = integer(t, r, 4, 1, 153);
    if (p != i * (i - 1) / 2 + j) fail("mindo3-pairs.tsv", t.lines[r], "position is not i(i-1)/2 + j");
    if (!seen.insert(p).second) fail("mindo3-pairs.tsv", t.lines[r], "pair given twice");
    out << "    {" << i << ", " << j << ", " << p << ", " << number(t, r, 5) << ", " << number(t, r, 6)
        << "},\n";
  }
  out << "};\n}  // namespace\n"
         "std::span<const Mindo3PairRow> mindo3PairRows() { return kMindo3Pairs; }\n"
         "namespace {\n\n";
}

// Three-Gaussian expansions of Slater functions of unit exponent: 1s, then ns and np for n 2-5,
// in that order.
void sto3g(std::ostringstream& out, const std::string& folder) {
  Table t = readTable(folder, "sto3g.tsv", "n\tshell\tc1\tc2\tc3\ta1\ta2\ta3");
  if (t.rows.size() != 9) fail("sto3g.tsv", 0, "must have 9 shells (1s, then 2s 2p to 5s 5p)");
  out << "const Sto3gRow kSto3g[] = {\n";
  for (std::size_t i = 0; i < t.rows.size(); ++i) {
    const int n = integer(t, i, 0, 1, 5);
    const std::string& shell = t.rows[i][1];
    const int wantN = i == 0 ? 1 : static_cast<int>(i + 3) / 2;
    const std::string wantShell = i == 0 || i % 2 == 1 ? "s" : "p";
    if (n != wantN || shell != wantShell)
      fail("sto3g.tsv", t.lines[i], "shells must run 1s, 2s, 2p, ... 5s, 5p in order");
    out << "    {" << n << ", " << (shell == "s" ? 1 : 2) << ", {" << number(t, i, 2) << ", " << number(t, i, 3)
        << ", " << number(t, i, 4) << "}, {" << number(t, i, 5) << ", " << number(t, i, 6) << ", "
        << number(t, i, 7) << "}},\n";
  }
  out << "};\n}  // namespace\n"
         "std::span<const Sto3gRow> sto3gRows() { return kSto3g; }\nnamespace {\n\n";
}

// Reference texts: exactly 80 characters each (padded if a tool stripped trailing blanks).
void references(std::ostringstream& out, const std::string& folder) {
  Table t = readTable(folder, "references.tsv", "method\tcode\ttext");
  out << "const ReferenceRow kReferences[] = {\n";
  std::set<std::pair<int, int>> seen;
  for (std::size_t i = 0; i < t.rows.size(); ++i) {
    const std::string& m = t.rows[i][0];
    int table = m == "MNDO" ? 1 : m == "MINDO/3" ? 2 : m == "AM1" ? 3 : m == "PM3" ? 4 : 0;
    if (table == 0) fail("references.tsv", t.lines[i], "unknown method \"" + m + "\"");
    int code = integer(t, i, 1, 1, 107);
    if (!seen.insert({table, code}).second) fail("references.tsv", t.lines[i], "text given twice");
    std::string text = t.rows[i][2];
    if (text.size() > 80) fail("references.tsv", t.lines[i], "text longer than 80 characters");
    if (text.empty() || text[0] != ' ') fail("references.tsv", t.lines[i], "text must begin with a blank");
    text.resize(80, ' ');
    out << "    {" << table << ", " << code << ", " << cString(text) << "},\n";
  }
  out << "};\n}  // namespace\n"
         "std::span<const ReferenceRow> referenceRows() { return kReferences; }\n\n"
         "}  // namespace quelt\n";
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: paramgen <folder of the .tsv files> <output .cpp>\n";
    return 2;
  }
  const std::string folder = argv[1];
  std::ostringstream out;
  out << "// Generated by tools/paramgen.cpp from data/parameters/*.tsv; do not edit.\n"
         "#include \"control/paramdata.h\"\n"
         "#include \"shared/elements.h\"\n\n"
         "namespace quelt {\nnamespace {\n\n";

  elementTable(out, folder);
  methodSet(out, folder, "mndo.tsv", "mndoSetRows");
  methodSet(out, folder, "am1.tsv", "am1SetRows");
  methodSet(out, folder, "pm3.tsv", "pm3SetRows");
  gaussians(out, folder, "am1-gauss.tsv", "am1GaussianRows", 4);
  gaussians(out, folder, "pm3-gauss.tsv", "pm3GaussianRows", 2);
  boronPartners(out, folder);
  mindo3Elements(out, folder);
  mindo3Pairs(out, folder);
  sto3g(out, folder);
  references(out, folder);

  const std::string text = out.str();
  std::ofstream f(argv[2]);
  f << text;
  if (!f) {
    std::cerr << "paramgen: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
