// Lists every format template of the program's sources, one a line, for the listing engine's
// tests (the template check and the gfortran oracle). Run at build time, so the list follows
// the sources and cannot drift from them.
//   format_templates OUT.txt SOURCE...
//
// A template is a string literal of the code whose text starts with "(" and ends with ")":
// the program passes templates as literals to WRITEF, READF, formatText and the like, keeps
// them in named constants and tables beside the writes that use them, or hands them through a
// helper; in every case the literal itself sits in the source, so the literals are what is
// collected, not the calls. Adjacent literals are joined as the compiler joins them, escapes
// are decoded, comments, character literals and raw strings are read as C++ reads them.
// Each template is listed once, in the order of its first appearance over the sources sorted
// by path. OUT.txt is rewritten only when the list changes, so the oracle is rebuilt only then.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Failure {
  std::string message;
};

// The string literals of one source in order, adjacent ones joined.
class LiteralScanner {
 public:
  LiteralScanner(const std::string& path, const std::string& text) : path_(path), s_(text) {}

  std::vector<std::string> literals() {
    std::vector<std::string> out;
    bool joining = false;  // the last token was a string literal: a next one joins it
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (std::isspace(static_cast<unsigned char>(c))) {
        if (c == '\n') ++line_;
        ++i_;
      } else if (c == '/' && peek(1) == '/') {
        while (i_ < s_.size() && s_[i_] != '\n') ++i_;
      } else if (c == '/' && peek(1) == '*') {
        skipBlockComment();
      } else if (c == '"') {
        add(out, joining, stringBody());
        joining = true;
        continue;
      } else if (c == '\'') {
        charBody();
        joining = false;
      } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                 (c == '.' && std::isdigit(static_cast<unsigned char>(peek(1))))) {
        number();  // takes digit separators (1'000) with it
        joining = false;
      } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
        const std::string word = identifier();
        if (peek(0) == '"' && isStringPrefix(word)) {
          add(out, joining, word.back() == 'R' ? rawBody() : stringBody());
          joining = true;
          continue;
        }
        if (peek(0) == '\'' && isCharPrefix(word)) charBody();
        joining = false;
      } else {
        ++i_;
        joining = false;
      }
    }
    return out;
  }

 private:
  char peek(std::size_t k) const { return i_ + k < s_.size() ? s_[i_ + k] : '\0'; }

  [[noreturn]] void fail(const std::string& what) const {
    throw Failure{path_ + ":" + std::to_string(line_) + ": " + what};
  }

  static bool isStringPrefix(const std::string& w) {
    return w == "u8" || w == "u" || w == "U" || w == "L" || w == "R" || w == "u8R" || w == "uR" || w == "UR" ||
           w == "LR";
  }
  static bool isCharPrefix(const std::string& w) { return w == "u8" || w == "u" || w == "U" || w == "L"; }

  static void add(std::vector<std::string>& out, bool joining, const std::string& text) {
    if (joining && !out.empty()) out.back() += text;
    else out.push_back(text);
  }

  void skipBlockComment() {
    i_ += 2;
    while (i_ < s_.size() && !(s_[i_] == '*' && peek(1) == '/')) {
      if (s_[i_] == '\n') ++line_;
      ++i_;
    }
    if (i_ >= s_.size()) fail("comment without its end");
    i_ += 2;
  }

  std::string identifier() {
    const std::size_t start = i_;
    while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_')) ++i_;
    return s_.substr(start, i_ - start);
  }

  void number() {
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if ((c == '+' || c == '-') && i_ > 0 && std::string("eEpP").find(s_[i_ - 1]) != std::string::npos) ++i_;
      else if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_') ++i_;
      else if (c == '\'' && std::isalnum(static_cast<unsigned char>(peek(1)))) ++i_;
      else break;
    }
  }

  // One escape sequence after its backslash, decoded.
  std::string escape() {
    const char c = peek(0);
    ++i_;
    switch (c) {
      case 'n': return "\n";
      case 't': return "\t";
      case 'r': return "\r";
      case 'a': return "\a";
      case 'b': return "\b";
      case 'f': return "\f";
      case 'v': return "\v";
      case '\\': return "\\";
      case '"': return "\"";
      case '\'': return "'";
      case '?': return "?";
      case 'x': {
        int v = 0, n = 0;
        while (std::isxdigit(static_cast<unsigned char>(peek(0)))) {
          v = v * 16 + std::stoi(std::string(1, s_[i_++]), nullptr, 16);
          ++n;
        }
        if (n == 0) fail("\\x without hexadecimal digits");
        return std::string(1, static_cast<char>(v));
      }
      default:
        if (c >= '0' && c <= '7') {
          int v = c - '0';
          for (int n = 1; n < 3 && peek(0) >= '0' && peek(0) <= '7'; ++n) v = v * 8 + (s_[i_++] - '0');
          return std::string(1, static_cast<char>(v));
        }
        fail(std::string("unknown escape \\") + c);
    }
  }

  std::string stringBody() {
    ++i_;  // the opening quote
    std::string text;
    while (true) {
      if (i_ >= s_.size() || s_[i_] == '\n') fail("string literal without its closing quote");
      const char c = s_[i_++];
      if (c == '"') return text;
      if (c == '\\') text += escape();
      else text.push_back(c);
    }
  }

  std::string rawBody() {
    ++i_;  // the opening quote
    const std::size_t open = s_.find('(', i_);
    if (open == std::string::npos) fail("raw string without its opening parenthesis");
    const std::string close = ")" + s_.substr(i_, open - i_) + "\"";
    const std::size_t end = s_.find(close, open + 1);
    if (end == std::string::npos) fail("raw string without its end");
    std::string text = s_.substr(open + 1, end - open - 1);
    line_ += static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    i_ = end + close.size();
    return text;
  }

  void charBody() {
    ++i_;  // the opening quote
    while (true) {
      if (i_ >= s_.size() || s_[i_] == '\n') fail("character literal without its closing quote");
      const char c = s_[i_++];
      if (c == '\'') return;
      if (c == '\\') escape();
    }
  }

  std::string path_;
  const std::string& s_;
  std::size_t i_ = 0;
  int line_ = 1;
};

bool isTemplate(const std::string& t) { return t.size() >= 2 && t.front() == '(' && t.back() == ')'; }

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure{path + ": cannot be read"};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: format_templates OUT.txt SOURCE...\n";
    return 2;
  }
  try {
    std::vector<std::string> sources(argv + 2, argv + argc);
    std::sort(sources.begin(), sources.end());
    std::set<std::string> seen;
    std::ostringstream list;
    for (const std::string& path : sources) {
      const std::string text = readFile(path);
      for (const std::string& t : LiteralScanner(path, text).literals()) {
        if (!isTemplate(t) || !seen.insert(t).second) continue;
        if (t.find_first_of("\n\r") != std::string::npos) throw Failure{path + ": template holds a line end: " + t};
        list << t << '\n';
      }
    }
    const std::string out = list.str();
    std::ifstream old(argv[1], std::ios::binary);
    if (old && std::string(std::istreambuf_iterator<char>(old), std::istreambuf_iterator<char>()) == out) return 0;
    old.close();
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << out;
    if (!file) throw Failure{std::string(argv[1]) + ": cannot be written"};
  } catch (const Failure& f) {
    std::cerr << "format_templates: " << f.message << "\n";
    return 1;
  }
  return 0;
}
