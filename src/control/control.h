// Job control, input and molecule set-up: the main routine and its job loop, CPU time and the
// operator stop, the number reader, the keyword and title lines, the keyword check, the job
// reader, the geometry readers, conversions and printers, and the molecule set-up.
#pragma once
#include <array>
#include <string>
#include <string_view>

namespace quelt {

// The main routine: copies the data file, opens the listing and runs the jobs; returns 0.
int QUELT();
// The calculation a job's keywords choose, the first match in the main routine's order.
enum class Route { SinglePoint, RefusedSinglePoint, Saddle, Grid, PathK, PathS, Force, Drc, Nllsq, Sigma, Ef, Flepo };
// The main routine's choice of calculation from the keyword line and the path atom (0: no path).
Route chooseCalculation(std::string_view keys, int pathAtom);
// Copies the data file FOR005, 80 columns a line, into quelt6.tmp, left open on unit 5.
void GETDA1();
// File-name hook: the name under which a routine opens a file, blank-padded to 80 columns.
std::string GETNAM(const std::string& defaultName);

// CPU seconds of the process plus the operator-stop offset (1.0E6 s once SHUTDOWN holds a line).
double SECOND();
// Timing line for the keyword TIMES: interval and running total, or the time lost outside.
void TIMER(std::string_view text);

// The first number in text at or after column start (1-based); 0.0 when there is none.
double READA(std::string_view text, int start);
// The value of the characters of a number from column start to the end of text.
double DIGIT(std::string_view text, int start);
// Splits the first 80 columns of line into blank-separated fields (tabs and commas become
// blanks in line) and reads a number for each; count is the number of fields.
void NUCHAR(std::string& line, std::array<double, 40>& values, int& count);
// One field of a Z-matrix line: a number (name blank) or a variable name (value -999.0).
void GETVAL(std::string_view field, double& value, std::string& name);
// Upper-cases the letters a-z among the first 80 characters of text.
void UPCASE(std::string& text);

// Reads one job's keyword lines and title lines into KEYLINE and JOBTEXT; stops the run at the
// end of the data file.
void GETTXT();
// Writes the keyword lines in use and the title lines that are not "NULL" to a unit.
void WRTTXT(int unit);

// Keyword check: echoes the job's keywords, refuses conflicts and unknown words, sets TIMELIM.
void WRTKEY(const std::string& keys);
// Word striking: true when key occurs in text; every occurrence, its word and "=value" blanked.
bool MYWORD(std::string& text, const std::string& key);

// Reads one job from unit 5.
void READMO();

// Puts the initial data (element table, parameter sets, references) into the shared areas.
void loadInitialData();
// Prints the parameter references for the elements of the molecule; stops when one is missing.
void REFER();

}  // namespace quelt
