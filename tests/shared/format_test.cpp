/*
 * Checks the Fortran-style format engine in both directions: writes become records that are
 * compared as text, and reads fill variables through references and hand back Ok, End or Error.
 * Misuse of a template is a RuntimeError instead, and its whole message is compared. Many tests
 * keep the records in memory, while a few go through a numbered unit and a scratch file. Expected
 * records come from the table in the oracle header and, when QUELT_FORMAT_ORACLE is defined, also
 * from a file of gfortran output, whose sections are matched to the cases by number, so the order
 * of the lists matters.
 */
#include "shared/format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "oracle/format_cases.h"
#include "shared/stop.h"
#include "shared/text.h"

namespace quelt {
namespace {

// The kind decides which field is passed on; the other two only hold their defaults. The engine
// checks the item's type against the descriptor, so an Int must arrive as an integer and not as a
// real.
FItems toItems(const std::vector<oracle::Item>& items) {
  FItems r;
  for (const auto& it : items) {
    if (it.kind == oracle::Item::Int) r.emplace_back(it.i);
    else if (it.kind == oracle::Item::Real) r.emplace_back(it.r);
    else r.emplace_back(it.s);
  }
  return r;
}

// Records one per line, each closed by '|' so that trailing blanks show.
std::string shown(const std::vector<std::string>& records) {
  // No records give an empty text but one empty record gives "|" and a line end, so the two cannot
  // be mistaken for each other.
  std::string s;
  for (const auto& r : records) s += r + "|\n";
  return s;
}

// Turns the outcome of a call into text, so that a call that wrongly succeeds shows up as "(no
// error)" against the expected message. Exceptions other than RuntimeError are not caught here and
// fail the test by themselves.
std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const RuntimeError& e) {
    return e.what();
  }
  return "(no error)";
}

// Copies the bytes of the double so that the comparison sees the sign of zero: -0.0 == 0.0 holds,
// but their bits differ.
std::uint64_t bitsOf(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// The program's own templates, one a line.
std::vector<std::string> programTemplates() {
  // The order of the file is kept, because the position of a template in this list, counted from
  // 1, is its number in the oracle's output.
  std::vector<std::string> r;
  std::ifstream in(QUELT_FORMAT_TEMPLATES);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) r.push_back(line);
  return r;
}

}  // namespace

TEST(FormatWrite, TableOfTemplatesGivesTheRunTimeRecords) {
  for (const auto& c : oracle::writeCases())
    EXPECT_EQ(shown(formatRecords(c.fmt, toItems(c.items))), shown(c.records)) << "template " << c.fmt;
}

#ifdef QUELT_FORMAT_ORACLE
// The oracle's records by marker ("case N", "template N").
std::map<std::string, std::vector<std::string>> oracleRecords() {
  std::map<std::string, std::vector<std::string>> r;
  std::ifstream in(QUELT_FORMAT_ORACLE);
  // Points into a value of the map. It stays valid while further markers add entries, since
  // std::map does not move its elements.
  std::vector<std::string>* current = nullptr;
  for (std::string line; std::getline(in, line);) {
    // The marker "@@ case 3" opens the section "case 3". A line that starts with "@@ iostat" opens
    // none: it is kept as a record of the current section, so it shows in the comparison. Lines
    // before the first marker are dropped.
    if (line.rfind("@@ ", 0) == 0 && line.rfind("@@ iostat", 0) != 0) current = &r[line.substr(3)];
    else if (current) current->push_back(line);
  }
  return r;
}
#endif

TEST(FormatWrite, TableAgreesWithGfortran) {
#ifdef QUELT_FORMAT_ORACLE
  auto oracle = oracleRecords();
  // Without this check an oracle run that was cut short would give a long list of mismatches,
  // because looking up an absent section yields an empty list of records.
  ASSERT_TRUE(oracle.count("end")) << "incomplete oracle output " << QUELT_FORMAT_ORACLE;
  const auto& cases = oracle::writeCases();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    // The oracle counts from 1 and the vector from 0, so cases[0] is compared with "case 1".
    EXPECT_EQ(shown(formatRecords(c.fmt, toItems(c.items))), shown(oracle["case " + std::to_string(i + 1)]))
        << "template " << c.fmt;
  }
#else
  GTEST_SKIP() << "gfortran was not found when the tests were configured";
#endif
}

TEST(FormatWrite, RoundingSweepAgreesWithGfortran) {
#ifdef QUELT_FORMAT_ORACLE
  auto oracle = oracleRecords();
  ASSERT_TRUE(oracle.count("end")) << "incomplete oracle output " << QUELT_FORMAT_ORACLE;
  const auto sweep = oracle::sweepCases();
  for (std::size_t i = 0; i < sweep.size(); ++i) {
    // A sweep case holds the same value eight times, so items[0] is enough to name it. Hexadecimal
    // output shows the exact binary value, which decides how a tie is rounded.
    const auto& c = sweep[i];
    EXPECT_EQ(shown(formatRecords(c.fmt, toItems(c.items))), shown(oracle["sweep " + std::to_string(i + 1)]))
        << "template " << c.fmt << " value " << std::hexfloat << c.items[0].r;
  }
#else
  GTEST_SKIP() << "gfortran was not found when the tests were configured";
#endif
}

TEST(FormatWrite, ProgramTemplatesAgreeWithGfortran) {
#ifdef QUELT_FORMAT_ORACLE
  auto oracle = oracleRecords();
  ASSERT_TRUE(oracle.count("end")) << "incomplete oracle output " << QUELT_FORMAT_ORACLE;
  auto all = programTemplates();
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto& t = all[i];
    auto once = toItems(oracle::syntheticItems(t));
    EXPECT_EQ(shown(formatRecords(t, once)), shown(oracle["template " + std::to_string(i + 1)])) << "template " << t;
    // The longer list drives control back into the template. For "(I4,F8.3)" one pass takes 2
    // items and this list has 2+2+1 = 5, which fill two records and start a third. A template
    // without data descriptors gets no items in either list.
    auto reverting = toItems(oracle::syntheticItems(t, true));
    EXPECT_EQ(shown(formatRecords(t, reverting)), shown(oracle["reverting " + std::to_string(i + 1)]))
        << "template " << t << " with " << reverting.size() << " items";
  }
#else
  GTEST_SKIP() << "gfortran was not found when the tests were configured";
#endif
}

TEST(FormatWrite, CachedTemplateGivesTheSameRecordsAgain) {
  const char* fmt = "(' E=',F10.3,I4)";
  auto first = formatRecords(fmt, {1.25, 7});
  EXPECT_EQ(formatRecords(fmt, {1.25, 7}), first);
  // Other items with the same template must give other records: only the template may be reused
  // between calls, never its output.
  EXPECT_EQ(formatRecords(fmt, {-2.5, 8}), std::vector<std::string>{" E=    -2.500   8"});
}

TEST(FormatWrite, TakesItemsOfEveryIntegerAndRealType) {
  std::vector<int> v(3);
  float third = 1.0f / 3.0f;
  // The float is widened before it is written, so its own rounding shows: the last digit is 4,
  // where the double 1.0/3.0 would end in 3.
  EXPECT_EQ(formatText("(I3,I3,I3,I3,F11.8)", {v.size(), 4u, 5L, 6LL, third}), "  3  4  5  6 0.33333334");
}

TEST(FormatWrite, ScaleFactorEndsWithTheStatement) {
  EXPECT_EQ(formatText("(1P,E12.4)", {1.0}), "  1.0000E+00");
  // Here 1P comes after F8.2 and is too late to scale it. If it outlived the statement, the next
  // line would print 1.0000E+00 instead of 0.1000E+01.
  EXPECT_EQ(formatText("(F8.2,1P)", {1.0}), "    1.00");
  EXPECT_EQ(formatText("(E12.4)", {1.0}), "  0.1000E+01");
}

TEST(FormatWrite, WriteGoesToTheUnitRecordByRecord) {
  // A run that stopped midway may have left this file behind; removing it first keeps the old text
  // out of the comparison.
  std::remove("format_test_write.txt");
  OPEN(41, "format_test_write.txt");
  WRITEF(41, "(' A',I2,/,' B')", 5);
  WRITEF(41, "(1X,A)", std::string("text"));
  // List output puts a blank in front of the record, so this text, which has one of its own,
  // appears after two blanks.
  WRITELIST(41, {std::string(" RAPID EXIT"), 3});
  WRITEF(41, "(' END')");
  // The unit must be closed before the file is read back, since records may still wait in the
  // stream's buffer.
  CLOSE(41);
  std::ifstream in("format_test_write.txt");
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), " A 5\n B\n text\n  RAPID EXIT 3\n END\n");
  std::remove("format_test_write.txt");
}

TEST(FormatWrite, ItemOfTheWrongTypeIsARunTimeErrorNamingTemplateAndItem) {
  // Items are counted from 1 over the whole statement, and a descriptor is named with its repeat
  // count. In the third case "a" goes to A and 1.0 to the first G11.3, so the logical is item 3
  // and meets the second use of 3G11.3. No item is converted to fit: the integer 3 is refused by
  // F8.2.
  struct Case {
    const char* fmt;
    FItems items;
    const char* message;
  } cases[] = {
      {"(F8.2)", {3}, "Format (F8.2) gives item 1, an integer, to edit descriptor F8.2, which needs a real"},
      {"(I3,2X,I5)", {1, 2.0}, "Format (I3,2X,I5) gives item 2, a real, to edit descriptor I5, which needs an integer"},
      {"(A,3G11.3)", {"a", 1.0, true}, "Format (A,3G11.3) gives item 3, a logical, to edit descriptor 3G11.3, which needs a real"},
      {"(A8)", {8}, "Format (A8) gives item 1, an integer, to edit descriptor A8, which needs a text"},
      {"(I4)", {"x"}, "Format (I4) gives item 1, a text, to edit descriptor I4, which needs an integer"},
  };
  for (const auto& c : cases) EXPECT_EQ(errorOf([&] { formatRecords(c.fmt, c.items); }), c.message);
}

TEST(FormatWrite, ItemsNoDescriptorCanTakeAreARunTimeError) {
  EXPECT_EQ(errorOf([] { formatRecords("(' NO DATA')", {1}); }), "Format (' NO DATA') has no data edit descriptor for item 1");
  // The part the template reverts to must hold a data descriptor, else the write would never end.
  EXPECT_EQ(formatRecords("(I3,2('x'))", {1}), std::vector<std::string>{"  1xx"});
  // After item 1 control returns to the last top-level group, 2('x'), and not to I3, so no
  // descriptor is left for item 2.
  EXPECT_EQ(errorOf([] { formatRecords("(I3,2('x'))", {1, 2}); }), "Format (I3,2('x')) has no data edit descriptor for item 2");
}

TEST(FormatWrite, ScaleFactorThatLeavesNoDigitIsARunTimeError) {
  // For E with d digits the scale factor k must satisfy -d < k < d+2. With d = 3 both -3 and 5 are
  // just outside, while 4 still works: it puts four digits before the point and none after it.
  EXPECT_EQ(errorOf([] { formatRecords("(-3P,E10.3)", {1.0}); }),
            "Format (-3P,E10.3) has scale factor -3 out of range for edit descriptor E10.3");
  EXPECT_EQ(errorOf([] { formatRecords("(5P,E12.3)", {1.0}); }),
            "Format (5P,E12.3) has scale factor 5 out of range for edit descriptor E12.3");
  EXPECT_EQ(formatText("(4P,E12.3)", {1.0}), "   1000.E-03");
}

TEST(checkFormat, AcceptsWhatTheWriterUses) {
  // The check takes the template alone, so it says nothing about whether the items of a later
  // write will fit.
  for (const auto& c : oracle::writeCases()) EXPECT_NO_THROW(checkFormat(c.fmt)) << c.fmt;
}

TEST(checkFormat, AcceptsEveryTemplateOfTheProgram) {
  auto all = programTemplates();
  // An unreadable or empty list would let the loop below pass without checking anything.
  ASSERT_GT(all.size(), 0u) << "no templates in " << QUELT_FORMAT_TEMPLATES;
  for (const auto& t : all) EXPECT_EQ(errorOf([&] { checkFormat(t); }), "(no error)");
}

TEST(checkFormat, RejectsMalformedTemplatesNamingTheColumn) {
  // Columns count from 1 and include the opening parenthesis. An error at the end is placed one
  // past the last character, so "(I3" reports column 4. In "(E10.3E2)" the first descriptor is
  // complete after E10.3, and the E at column 7 is read as a new one that lacks its point and
  // digits.
  struct Case {
    const char* fmt;
    const char* message;
  } cases[] = {
      {"(I3,Q4)", "Format (I3,Q4) has an unknown edit descriptor at column 5"},
      {"(I3", "Format (I3 has no closing parenthesis at column 4"},
      {"I3)", "Format I3) does not start with a parenthesis at column 1"},
      {"", "Format  does not start with a parenthesis at column 1"},
      {"(I3)X", "Format (I3)X has text after its closing parenthesis at column 5"},
      {"(1X,'abc)", "Format (1X,'abc) has a literal without its closing quote at column 5"},
      {"(5Habc)", "Format (5Habc) has an H literal that runs past the end at column 2"},
      {"(H)", "Format (H) has an H literal without a positive character count at column 2"},
      {"(3'a')", "Format (3'a') has a repeat count before a literal at column 2"},
      {"(F8)", "Format (F8) has F without a point and digit count at column 2"},
      {"(F8.)", "Format (F8.) has F without a digit count after the point at column 2"},
      {"(I)", "Format (I) has I without a width at column 2"},
      {"(I0)", "Format (I0) has a zero width for I at column 2"},
      {"(I3.4)", "Format (I3.4) has I with more minimum digits than its width at column 2"},
      {"(I3.)", "Format (I3.) has I with a point but no minimum digit count at column 2"},
      {"(G10.0)", "Format (G10.0) has G with no digits after the point at column 2"},
      {"(X)", "Format (X) has X without a count at column 2"},
      {"(0X)", "Format (0X) has a zero count at column 2"},
      {"(0(I3))", "Format (0(I3)) has a zero repeat count at column 2"},
      {"(T)", "Format (T) has T without a positive column at column 2"},
      {"(3T5)", "Format (3T5) has a repeat count before T at column 2"},
      {"(TL3)", "Format (TL3) has an edit descriptor the program does not use at column 2"},
      {"(P)", "Format (P) has P without a scale factor at column 2"},
      {"(-1X)", "Format (-1X) has a sign that is not part of a scale factor at column 2"},
      {"(L2)", "Format (L2) has an unknown edit descriptor at column 2"},
      {"(E10.3E2)", "Format (E10.3E2) has E without a point and digit count at column 7"},
      {"(I3,,I4)", "Format (I3,,I4) has an empty item at column 5"},
      {"(,I4)", "Format (,I4) has an empty item at column 2"},
      {"(I3,)", "Format (I3,) has a comma before a closing parenthesis at column 5"},
      {"(5)", "Format (5) has a count with no edit descriptor after it at column 3"},
      {"(\"A\")", "Format (\"A\") has an unknown edit descriptor at column 2"},
      {"(I123456)", "Format (I123456) has a number too large at column 3"},
      {"(((((((((((I3)))))))))))", "Format (((((((((((I3))))))))))) nests groups deeper than 10 levels at column 11"},
  };
  for (const auto& c : cases) EXPECT_EQ(errorOf([&] { checkFormat(c.fmt); }), c.message);
  // Ten levels are allowed, and a rejected template stays rejected.
  EXPECT_EQ(formatText("((((((((((I3))))))))))", {5}), "  5");
  // The first entry of the table has already been refused by checkFormat; a write with the same
  // template must refuse it again with the same message.
  EXPECT_EQ(errorOf([] { formatRecords("(I3,Q4)", {1}); }), "Format (I3,Q4) has an unknown edit descriptor at column 5");
}

TEST(formatText, WritesOneRecordIntoATextOfGivenLength) {
  EXPECT_EQ(formatText("(F12.6)", {-1.5}), "   -1.500000");
  // The nine characters of the date are padded with three blanks to the length of 12 asked for.
  EXPECT_EQ(formatText("(I2.2,'-',A3,'-',I2.2)", {7, "JAN", 99}, 12), "07-JAN-99   ");
  EXPECT_EQ(errorOf([] { formatText("(I3,/,I3)", {1, 2}); }), "Format (I3,/,I3) writes more than one record into a text");
  // The second item makes control go back to I3, which starts a second record just as the slash
  // does above.
  EXPECT_EQ(errorOf([] { formatText("(I3)", {1, 2}); }), "Format (I3) writes more than one record into a text");
  // A record longer than the text is an error and is not cut.
  EXPECT_EQ(errorOf([] { formatText("(F12.6)", {1.0}, 8); }), "Format (F12.6) writes 12 characters into a text of 8");
}

TEST(WRITELIST, LeadingBlankBlanksBetweenItemsAndAdjacentTextsJoined) {
  EXPECT_EQ(listRecord({1, 2.5, true, false, "ab", "cd", -7}), " 1 2.5000000000000000 T F abcd -7");
  // Adjacent texts get no blank between them, so the quotes stand directly against the line they
  // enclose. The first of the two leading blanks belongs to the record, the second to the text.
  EXPECT_EQ(listRecord({" FAULTY LINE: ", "\"", "C 1.0", "\""}), "  FAULTY LINE: \"C 1.0\"");
  // Reals carry 17 significant digits: 123.456 has 3 before the point and 14 after it. Values as
  // small as 1e-5 or as large as 1e20 change to exponent form.
  EXPECT_EQ(listRecord({-0.1, 1e-5, 1e20, 0.0, 123.456, 0.5}),
            " -0.10000000000000001 1.0000000000000001E-05 1.0000000000000000E+20 0.0000000000000000 "
            "123.45600000000000 0.50000000000000000");
  // With no items even the leading blank is left out.
  EXPECT_EQ(listRecord({}), "");
}

TEST(WRITELIST, RealsReadBackToTheSameBits) {
  // Seventeen significant digits are enough to identify any double. The list includes the smallest
  // subnormal, the largest finite value and both zeros.
  const double values[] = {0.1, 1.0 / 3.0, -2.0 / 3.0, 1e-300, 5e-324, 1.7976931348623157e308, -2.5e17,
                           123456789012345678.0, 9.999999999999999e-2, 0.0, -0.0, 6.02214076e23};
  FItems items(std::begin(values), std::end(values));
  // The start value 42 is not among the values, so an item that the read skipped would be found.
  std::vector<double> back(std::size(values), 42.0);
  FRefs refs(back.begin(), back.end());
  ASSERT_EQ(readListRecords({listRecord(items)}, refs), ReadResult::Ok) << listRecord(items);
  for (std::size_t i = 0; i < std::size(values); ++i) EXPECT_EQ(bitsOf(back[i]), bitsOf(values[i])) << values[i];
}

TEST(READF, TextIsPaddedOrCutToItsLength) {
  // The question marks would remain visible if the read failed to pad the text with blanks.
  std::string t(10, '?');
  ASSERT_EQ(readRecords({"abc"}, "(A)", {FRef(t)}), ReadResult::Ok);
  EXPECT_EQ(t, "abc       ");
  ASSERT_EQ(readRecords({"abcdefghijklmno"}, "(A)", {FRef(t)}), ReadResult::Ok);
  EXPECT_EQ(t, "abcdefghij");
  std::string s3(3, ' '), s4(4, ' ');
  ASSERT_EQ(readRecords({"abcdefg"}, "(A5)", {FRef(s3)}), ReadResult::Ok);
  EXPECT_EQ(s3, "cde");  // w beyond the text's length: the rightmost characters of the field
  ASSERT_EQ(readRecords({"abcd"}, "(A2)", {FRef(s4)}), ReadResult::Ok);
  EXPECT_EQ(s4, "ab  ");
  std::string line;
  // An empty string gives no length to read into, so the reference is told to take 7 characters.
  ASSERT_EQ(readRecords({"HESSIAN MATRIX"}, "(A7)", {FRef(line, 7)}), ReadResult::Ok);
  EXPECT_EQ(line, "HESSIAN");
  std::string a, b;
  // A without a width takes the length of its target. The single descriptor is used again for the
  // second item, which moves on to the next record; the third record is not read.
  ASSERT_EQ(readRecords({"first", "second", "third"}, "(A)", {FRef(a, 6), FRef(b, 6)}), ReadResult::Ok);
  EXPECT_EQ(a + b, "first second");
}

TEST(READF, FixedFieldsIgnoreBlanksAndImplyTheDecimalPoint) {
  // Blanks are dropped, and without a point the last d digits are decimals: "3 4" is 34 and gives
  // 0.34. An exponent may lack its letter, so "15-1" is 0.15 times 0.1. A scale factor divides
  // only a field without an exponent: under 2P "100." gives 1.0 but "1.0E2" stays 100.
  struct Case {
    const char* fmt;
    const char* record;
    double value;
  } cases[] = {
      {"(F10.2)", "      2500", 25.0},   {"(F10.2)", "7", 0.07},          {"(F10.2)", "3 4", 0.34},
      {"(F10.2)", "", 0.0},             {"(F10.2)", "   -1.5", -1.5},    {"(F10.2)", "  1.5E2", 150.0},
      {"(F10.2)", "1.5d-1", 0.15},      {"(F10.2)", "15-1", 0.015},     {"(F10.2)", "1.5+3", 1500.0},
      {"(F10.2)", "  +.5  ", 0.5},      {"(F10.2)", "25e1", 2.5},       {"(F19.13)", "  -0.1234567890123", -0.1234567890123},
      {"(E10.3)", "1234", 1.234},       {"(2P,F10.2)", "100.", 1.0},     {"(2P,F10.2)", "1.0E2", 100.0},
      {"(G10.3)", "1.E-3", 0.001},      {"(D15.8)", "0.12345000D+02", 12.345},
  };
  for (const auto& c : cases) {
    double v = -99;
    EXPECT_EQ(readRecords({c.record}, c.fmt, {FRef(v)}), ReadResult::Ok) << c.fmt << " " << c.record;
    // The comparison is exact, so the result must be the very double that the C++ literal gives.
    EXPECT_EQ(v, c.value) << c.fmt << " '" << c.record << "'";
  }
}

TEST(READF, HessianRowContinuesOverRecordsWithShortOnesReadAsZeros) {
  // Eight fields fit one record, so items 9 and 10 come from the second. The first record ends
  // after three fields, and the start value -1.0 proves that the five missing ones are stored as
  // zeros rather than left alone.
  std::vector<double> row(10, -1.0);
  FRefs refs(row.begin(), row.end());
  ASSERT_EQ(readRecords({"    2500.0     900.0    1000.0", "       1.5       2.5"}, "(8F10.2)", refs), ReadResult::Ok);
  EXPECT_EQ(row, (std::vector<double>{2500.0, 900.0, 1000.0, 0, 0, 0, 0, 0, 1.5, 2.5}));
}

TEST(READF, IntegersPositionsAndSlashes) {
  int a = -1, b = -1, c = -1;
  long long big = 0;
  // I5 takes "  -12" and I4 takes " 1 2", which is 12 once the blank is dropped. The slash then
  // moves to the second record, where 2X skips "xx".
  ASSERT_EQ(readRecords({"  -12 1 2     ", "xx  7"}, "(I5,I4,/,2X,I3)", {FRef(a), FRef(b), FRef(c)}), ReadResult::Ok);
  EXPECT_EQ(a, -12);
  EXPECT_EQ(b, 12);
  EXPECT_EQ(c, 7);
  // T4 goes back to column 4, so the same 42 is read twice. The last field holds the largest
  // signed 64-bit integer.
  ASSERT_EQ(readRecords({"abc  42  9223372036854775807"}, "(3X,I4,T4,I5,I21)", {FRef(a), FRef(b), FRef(big)}), ReadResult::Ok);
  EXPECT_EQ(a, 42);
  EXPECT_EQ(b, 42);
  EXPECT_EQ(big, 9223372036854775807LL);
}

TEST(READF, EndAndErrorGoBackToTheCaller) {
  double x = 5, y = 6;
  int i = 0;
  std::string t(4, ' ');
  EXPECT_EQ(readRecords({}, "(A)", {FRef(t)}), ReadResult::End);
  // The slash asks for a second record that does not exist.
  EXPECT_EQ(readRecords({"1.0"}, "(F10.2,/,F10.2)", {FRef(x), FRef(y)}), ReadResult::End);
  EXPECT_EQ(x, 1.0);  // items read before the end keep their values
  // Here it is the reversion for the third item that runs out of records.
  EXPECT_EQ(readRecords({"1.0", "2.0"}, "(F10.2)", {FRef(x), FRef(y), FRef(y)}), ReadResult::End);
  // The number must be complete, in range and fill the field apart from blanks; a valid start such
  // as "1.5" in "1.5x" is not enough.
  const char* bad[] = {"abc", "1.2.3", "1.5E", "1-", "+", ".", "1e99999", "1.5x", "1.5Q2"};
  for (const char* b : bad) EXPECT_EQ(readRecords({b}, "(F10.2)", {FRef(x)}), ReadResult::Error) << b;
  EXPECT_EQ(readRecords({" 1.5"}, "(I4)", {FRef(i)}), ReadResult::Error);
  // The value has a valid form but does not fit an int, so it is reported and not wrapped.
  EXPECT_EQ(readRecords({"99999999999"}, "(I11)", {FRef(i)}), ReadResult::Error);
  // Bad data is returned to the caller as a result, but a template that cannot serve the read is
  // thrown as an error.
  EXPECT_EQ(errorOf([&] { readRecords({"1"}, "(' X',I3)", {FRef(i)}); }), "Format (' X',I3) has a literal, which a read cannot use");
  EXPECT_EQ(errorOf([&] { readRecords({"1"}, "(F4.1)", {FRef(i)}); }),
            "Format (F4.1) gives item 1, an integer, to edit descriptor F4.1, which reads a real");
}

TEST(READF, ReadsRecordsFromAUnit) {
  std::remove("format_test_read.txt");
  OPEN(42, "format_test_read.txt");
  WRITEF(42, "(3F19.13)", -0.1234567890123, 1.0, 2.0);
  WRITEF(42, "(A)", "TITLE LINE");
  // Goes back to the first record, so that the reads meet the lines in the order they were
  // written.
  REWIND(42);
  double x = 0, y = 0, z = 0;
  std::string title(80, ' ');
  ASSERT_EQ(READF(42, "(3F19.13)", x, y, z), ReadResult::Ok);
  EXPECT_EQ(x, -0.1234567890123);
  EXPECT_EQ(z, 2.0);
  ASSERT_EQ(READF(42, "(A80)", title), ReadResult::Ok);
  EXPECT_EQ(title, padded("TITLE LINE", 80));
  EXPECT_EQ(READF(42, "(A80)", title), ReadResult::End);
  CLOSE(42, true);
}

TEST(READLIST, ValuesSeparatedByBlanksCommasAndRecordEnds) {
  double a = 0, b = 0, c = 0, d = 0;
  int n = 0;
  bool flag = false, other = true;
  // The empty record is passed over like a blank, and a D exponent counts as an E. Reading stops
  // once the last item has its value, so the words after it cannot cause an error.
  ASSERT_EQ(readListRecords({"  1.5, 2 ,3e2", "", "-4.0D-1   7 T  .false. rest ignored"},
                            {FRef(a), FRef(b), FRef(c), FRef(d), FRef(n), FRef(flag), FRef(other)}),
            ReadResult::Ok);
  EXPECT_EQ(a, 1.5);
  EXPECT_EQ(b, 2.0);
  EXPECT_EQ(c, 300.0);
  EXPECT_EQ(d, -0.4);
  EXPECT_EQ(n, 7);
  EXPECT_TRUE(flag);
  EXPECT_FALSE(other);
  // A comma with no value before it leaves its item as it was.
  a = 9, b = 9;
  ASSERT_EQ(readListRecords({" , 5"}, {FRef(a), FRef(b)}), ReadResult::Ok);
  EXPECT_EQ(a, 9);
  EXPECT_EQ(b, 5);
  // Each read starts at a new record.
  std::vector<std::string> recs = {"1 2 3", "4"};
  ASSERT_EQ(readListRecords(recs, {FRef(a)}), ReadResult::Ok);
  EXPECT_EQ(a, 1);
}

TEST(READLIST, EndAndErrorGoBackToTheCaller) {
  double a = 0, b = 0;
  int n = 0;
  bool f = false;
  // The first item keeps its value although the read as a whole ends early.
  EXPECT_EQ(readListRecords({"1.0"}, {FRef(a), FRef(b)}), ReadResult::End);
  EXPECT_EQ(a, 1.0);
  EXPECT_EQ(readListRecords({"1.0 abc"}, {FRef(a), FRef(b)}), ReadResult::Error);
  // A real is not truncated to fit an integer item.
  EXPECT_EQ(readListRecords({"1.5"}, {FRef(n)}), ReadResult::Error);
  EXPECT_EQ(readListRecords({"yes"}, {FRef(f)}), ReadResult::Error);
  // A value beyond the range of a double is an error and does not become infinity.
  EXPECT_EQ(readListRecords({"1e400"}, {FRef(a)}), ReadResult::Error);
}

TEST(READLIST, ReadsFromAUnitWhatWRITELISTWrote) {
  std::remove("format_test_list.txt");
  OPEN(43, "format_test_list.txt");
  WRITELIST(43, {-1234.5678901234567, 0.1, 12, true});
  REWIND(43);
  double a = 0, b = 0;
  int n = 0;
  bool f = false;
  ASSERT_EQ(READLIST(43, a, b, n, f), ReadResult::Ok);
  EXPECT_EQ(a, -1234.5678901234567);
  EXPECT_EQ(b, 0.1);
  EXPECT_EQ(n, 12);
  EXPECT_TRUE(f);
  // The four values used up the only record, so a further read meets the end of the file.
  EXPECT_EQ(READLIST(43, a), ReadResult::End);
  CLOSE(43, true);
}

}  // namespace quelt
