// job_runner - runs one whole job test: NAME.dat becomes the data file FOR005 of a fresh working
// folder, side files NAME.X are copied in as X, the program runs there, and its listing, standard
// output, standard error, exit status and any other files named in NAME.expected are compared
// line by line with the lines wanted. See README.md beside this file for the format.
//
// Usage: job_runner APP_DIR JOBS_DIR WORK_ROOT NAME
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "run_in_folder.h"

namespace fs = std::filesystem;

namespace {

// A job still running after this many seconds ends the test at once through fail(), so none of its
// output is compared.
constexpr int kTimeLimitSeconds = 60;

struct Section {
  std::string what;  // "FOR006", "stdout", "stderr" or a file name
  std::vector<std::string> lines;
  int firstLine = 0;  // line number in the .expected file, for messages
};

// exitStatus is optional so that parseExpected can tell a forgotten @@ exit line from a wanted
// status of 0. Once parseExpected has returned, it is set, and main dereferences it without a
// test.
struct Expectation {
  std::string program = "quelt220";
  std::optional<int> exitStatus;
  std::vector<Section> sections;
  std::vector<std::string> absent;
};

// Exits with 1, the same status as a job whose output differs; only the message tells a broken
// set-up from a failed comparison.
[[noreturn]] void fail(const std::string& message) {
  std::cerr << message << "\n";
  std::exit(1);
}

// Splits at newlines only, so a carriage return stays in its line and must be matched. A last line
// without a newline reads the same as one with it. A file that cannot be opened gives no lines,
// just like an empty one, so existence has to be tested separately.
std::vector<std::string> readLines(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

Expectation parseExpected(const fs::path& p) {
  if (!fs::exists(p)) fail("No expected file " + p.string());
  Expectation e;
  // Points into e.sections, whose elements may move on push_back; it is therefore set again after
  // each push_back and is null outside a section.
  Section* current = nullptr;
  int number = 0;
  for (const std::string& line : readLines(p)) {
    ++number;
    // A line starting with @@ is taken as a directive even inside a section. Wanted output that
    // begins so can be written with a byte mask, as {{\x40}}@.
    if (line.rfind("@@", 0) != 0) {
      // Inside a section blank lines and lines starting with # are wanted output, so a blank line
      // left before the next directive counts. Elsewhere they are skipped as spacing and remarks.
      if (current) current->lines.push_back(line);
      else if (!line.empty() && line[0] != '#')
        fail(p.string() + ":" + std::to_string(number) + ": text before the first @@ section");
      continue;
    }
    std::istringstream words(line.substr(2));
    std::string key, arg;
    words >> key >> arg;
    current = nullptr;
    if (key == "program") {
      e.program = arg;
    } else if (key == "exit") {
      e.exitStatus = std::atoi(arg.c_str());
    } else if (key == "absent") {
      e.absent.push_back(arg);
    } else if (key == "stdout" || key == "stderr" || key == "FOR006") {
      e.sections.push_back({key, {}, number + 1});
      current = &e.sections.back();
    } else if (key == "file" && !arg.empty()) {
      e.sections.push_back({arg, {}, number + 1});
      current = &e.sections.back();
    } else {
      fail(p.string() + ":" + std::to_string(number) + ": unknown directive " + line);
    }
  }
  // The checks from here on keep a test from passing by omission: exit status, listing and
  // standard output must each be spoken for. Standard error may be left out because main then
  // requires it to be empty.
  if (!e.exitStatus) fail(p.string() + ": no @@ exit line");
  bool listing = false, out = false;
  for (const auto& s : e.sections) {
    listing |= s.what == "FOR006";
    out |= s.what == "stdout";
  }
  for (const auto& a : e.absent) listing |= a == "FOR006";
  if (!listing) fail(p.string() + ": neither @@ FOR006 nor @@ absent FOR006");
  if (!out) fail(p.string() + ": no @@ stdout section");
  return e;
}

// One piece of an expected line: literal text or a mask.
struct Token {
  enum Kind { Text, Any, Fixed, Column } kind;
  std::string text;
  int width = 0, decimals = 0;  // Fixed: Fw.d; Column: pad to this column
};

// Splits a wanted line into literals and masks: E={{F8.3}} eV becomes Text "E=", Fixed 8,3 and
// Text " eV". An opening {{ with no closing }} is literal text, while a closed but unknown mask
// ends the test.
std::vector<Token> tokenize(const std::string& line) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  std::string text;
  auto flush = [&] {
    if (!text.empty()) tokens.push_back({Token::Text, text});
    text.clear();
  };
  while (i < line.size()) {
    if (line.compare(i, 2, "{{") == 0) {
      const std::size_t close = line.find("}}", i + 2);
      if (close != std::string::npos) {
        const std::string mask = line.substr(i + 2, close - i - 2);
        int w = 0, d = 0;
        char dot = 0;
        Token t{Token::Text, ""};
        unsigned byte = 0;
        if (mask == "*") {
          t.kind = Token::Any;
        } else if (mask.size() == 4 && std::sscanf(mask.c_str(), "\\x%2x", &byte) == 1) {
          // A byte mask joins the pending literal instead of becoming a token, so no flush happens
          // here.
          text.push_back(static_cast<char>(byte));
          i = close + 2;
          continue;
        } else if (std::sscanf(mask.c_str(), "F%d%c%d", &w, &dot, &d) == 3 && dot == '.' && w > d + 1) {
          // The width must leave room for the point and one more character: F5.3 is accepted, F4.3
          // is not.
          t = {Token::Fixed, "", w, d};
        } else if (std::sscanf(mask.c_str(), "col%d", &w) == 1 && w > 0) {
          t = {Token::Column, "", w, 0};
        } else {
          fail("Unknown mask {{" + mask + "}}");
        }
        flush();
        tokens.push_back(t);
        i = close + 2;
        continue;
      }
    }
    text.push_back(line[i++]);
  }
  flush();
  return tokens;
}

// Whether s is what an Fw.d edit writes: right-justified, an optional minus, digits, a point
// and exactly d digits.
bool isFixedField(const std::string& s, int d) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  if (i < s.size() && s[i] == '-') ++i;
  const std::size_t digitsStart = i;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  if (i >= s.size() || s[i] != '.') return false;
  const std::size_t point = i;
  ++i;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  // Reaching the end of s rules out trailing blanks. Digits before the point may be missing if
  // decimals follow, so " -.50" passes for d = 2.
  return i == s.size() && static_cast<int>(s.size() - point - 1) == d && (point > digitsStart || d > 0);
}

// Matches tokens from k on against s from pos, and succeeds only if both run out together. Callers
// keep pos <= s.size(), as std::string::compare throws beyond that.
bool matchFrom(const std::vector<Token>& t, std::size_t k, const std::string& s, std::size_t pos) {
  if (k == t.size()) return pos == s.size();
  const Token& tok = t[k];
  switch (tok.kind) {
    case Token::Text:
      return s.compare(pos, tok.text.size(), tok.text) == 0 && matchFrom(t, k + 1, s, pos + tok.text.size());
    case Token::Any:
      // Tries the shortest stretch first and lengthens it until the remaining tokens fit, so
      // literal text after the mask may also occur inside the stretch. Each further {{*}} in a
      // line multiplies the work.
      for (std::size_t p = pos; p <= s.size(); ++p)
        if (matchFrom(t, k + 1, s, p)) return true;
      return false;
    case Token::Fixed:
      // The length test comes first because substr would quietly return a shorter field at the end
      // of the line.
      return pos + tok.width <= s.size() && isFixedField(s.substr(pos, tok.width), tok.decimals) &&
             matchFrom(t, k + 1, s, pos + tok.width);
    case Token::Column: {
      // From pos 12, {{col20}} needs exactly 8 blanks; at pos 20 it matches nothing and succeeds,
      // and past 20 it fails.
      if (pos > static_cast<std::size_t>(tok.width)) return false;
      const std::size_t n = tok.width - pos;
      return s.compare(pos, n, std::string(n, ' ')) == 0 && matchFrom(t, k + 1, s, pos + n);
    }
  }
  return false;
}

bool lineMatches(const std::string& wanted, const std::string& got) {
  return matchFrom(tokenize(wanted), 0, got, 0);
}

// Makes control bytes and trailing blanks visible in messages, with the \xNN notation that byte
// masks use. The unsigned loop variable keeps byte 0xe9 from being widened to a negative int and
// printed with leading f digits.
std::string quoted(const std::string& s) {
  std::string r = "\"";
  for (unsigned char c : s) {
    if (c < 32 || c >= 127) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      r += buf;
    } else {
      r.push_back(static_cast<char>(c));
    }
  }
  return r + "\"";
}

// Compares one output with its section; returns the message of the first difference, or "".
std::string compare(const Section& want, const std::vector<std::string>& got) {
  // Running to the longer length lets both surplus and missing lines show up; the two bounds tests
  // in the loop must precede the indexing in lineMatches.
  const std::size_t n = std::max(want.lines.size(), got.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::string where = want.what + " line " + std::to_string(i + 1) + " (expected file line " +
                              std::to_string(want.firstLine + static_cast<int>(i)) + ")";
    if (i >= want.lines.size()) return where + ": an extra line\n  got:    " + quoted(got[i]);
    if (i >= got.size()) return where + ": missing\n  wanted: " + quoted(want.lines[i]);
    if (!lineMatches(want.lines[i], got[i]))
      return where + " differs\n  wanted: " + quoted(want.lines[i]) + "\n  got:    " + quoted(got[i]);
  }
  return "";
}

// Runs the program in the working folder; returns the wait status.
int run(const fs::path& program, const fs::path& work) {
  const quelt::testing::Finish r = quelt::testing::runInFolder(program, work, kTimeLimitSeconds);
  if (!r.started) fail("fork failed");
  if (!r.ended) fail("The program did not finish within " + std::to_string(kTimeLimitSeconds) + " s");
  return r.status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) fail("Usage: job_runner APP_DIR JOBS_DIR WORK_ROOT NAME");
  const fs::path appDir = fs::absolute(argv[1]), jobsDir = fs::absolute(argv[2]), workRoot = fs::absolute(argv[3]);
  const std::string name = argv[4];
  // Parsed before the working folder is touched, so a mistake in the expected file leaves the
  // previous run's output in place.
  const Expectation e = parseExpected(jobsDir / (name + ".expected"));
  const fs::path program = appDir / e.program;
  if (!fs::exists(program)) fail("No program " + program.string());

  const fs::path work = workRoot / name;
  // Leftovers of an earlier run could otherwise satisfy a section or break an @@ absent line. The
  // folder is not removed afterwards, so a failure can be inspected.
  fs::remove_all(work);
  fs::create_directories(work);
  fs::copy_file(jobsDir / (name + ".dat"), work / "FOR005");
  for (const auto& entry : fs::directory_iterator(jobsDir)) {
    const std::string file = entry.path().filename().string();
    // The dot in the prefix keeps job h2 from picking up h2o.FOR010, while h2.FOR010 is copied in
    // as FOR010.
    if (file.rfind(name + ".", 0) != 0) continue;
    const std::string side = file.substr(name.size() + 1);
    if (side == "dat" || side == "expected") continue;
    fs::copy_file(entry.path(), work / side);
  }

  const int status = run(program, work);
  // Problems are collected rather than ending the test, so outputs are compared even after a
  // signal or a wrong exit status. Each section adds one entry at most.
  std::vector<std::string> problems;
  // The signal test must come first, since WEXITSTATUS has a meaning only for a process that
  // exited normally.
  if (WIFSIGNALED(status)) {
    problems.push_back("The program was killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
                       strsignal(WTERMSIG(status)) + ")");
  } else if (WEXITSTATUS(status) != *e.exitStatus) {
    problems.push_back("Exit status " + std::to_string(WEXITSTATUS(status)) + ", wanted " +
                       std::to_string(*e.exitStatus));
  }
  bool stderrChecked = false;
  for (const Section& s : e.sections) {
    fs::path file = s.what == "stdout" ? work / ".stdout" : s.what == "stderr" ? work / ".stderr" : work / s.what;
    stderrChecked |= s.what == "stderr";
    if (!fs::exists(file)) {
      problems.push_back(s.what + ": no such file");
      continue;
    }
    const std::string diff = compare(s, readLines(file));
    if (!diff.empty()) problems.push_back(diff);
  }
  // Without a stderr section any line on standard error fails the job; only the first is shown.
  if (!stderrChecked) {
    const auto err = readLines(work / ".stderr");
    if (!err.empty()) problems.push_back("Standard error was not empty:\n  got:    " + quoted(err.front()));
  }
  for (const auto& a : e.absent)
    if (fs::exists(work / a)) problems.push_back(a + ": exists, wanted absent");

  if (problems.empty()) {
    std::cout << "job " << name << ": passed\n";
    return 0;
  }
  std::cerr << "job " << name << ": FAILED (working folder " << work.string() << ")\n";
  for (const auto& p : problems) std::cerr << p << "\n";
  return 1;
}
