// Job control, input and molecule set-up: the choice of calculation, CPU time and the operator
// stop, the number reader, the keyword and title lines, the keyword check, the job reader, the
// geometry readers, conversions and printers, and the molecule set-up. The main routine and its
// job loop sit above all subsystems, in program/.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "shared/array.h"

namespace quelt {

// The calculation a job's keywords choose, the first match in the main routine's order.
enum class Route { SinglePoint, RefusedSinglePoint, Saddle, Grid, PathK, PathS, Force, Drc, Nllsq, Sigma, Ef, Flepo };
// The main routine's choice of calculation from the keyword line and the path atom (0: no path).
Route chooseCalculation(std::string_view keys, int pathAtom);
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

// Reads one job from unit 5: keyword and title lines, geometry, symmetry relations, path points
// and variables; prints the job header and the input geometry; stops the run on faulty input.
void READMO();

// Geometry conversions and measures.
// Cartesian coordinates (angstrom) of the real atoms from the geometry; applies the bar constraint,
// finds the translation vectors and reports the kind of system once per job.
void GMETRY(Array2<double>& geometry, Array2<double>& coordinates);
// The bar of the two-geometry search: moves the geometry on the line to the reference until
// their distance is the bar length (nothing for a bar of at most 1.0E-4); work takes the
// difference.
void applyBarConstraint(Array2<double>& geometry, int natall, double bar, const Array2<double>& reference,
                        Array2<double>& work);
// Internal coordinates from Cartesian ones, choosing the three reference atoms of every atom.
void XYZINT(const Array2<double>& coordinates, int n, Array1<int>& na, Array1<int>& nb,
            Array1<int>& nc, double factor, Array2<double>& internal);
// Internal coordinates from Cartesian ones for given reference atoms; may change nc.
void XYZGEO(const Array2<double>& coordinates, int n, Array1<int>& na, Array1<int>& nb,
            Array1<int>& nc, double factor, Array2<double>& internal);
// The square of the distance between atoms a and b of a coordinate array.
double squaredAtomDistance(const Array2<double>& coordinates, int a, int b);
// The angle i-j-k at atom j, radians.
void BANGLE(const Array2<double>& coordinates, int i, int j, int k, double& angle);
// The dihedral angle i-j-k-l, radians in [0, 2 pi).
void DIHED(const Array2<double>& coordinates, int i, int j, int k, int l, double& angle);
// The signed angle from the plane vector (a1, a2) to (b1, b2); normalises both in place.
void DANG(double& a1, double& a2, double& b1, double& b2, double& angle);

// Symmetry relations.
// Reads the symmetry lines of the job from unit 5 into SYMDEP and prints them.
void GETSYM();
// Applies every symmetry relation of SYMDEP to GEO, in the order of the list.
void SYMTRY();
// The value of symmetry function 1-18 for a reference atom and the coordinate it sets.
void SYMFUN(double& value, int& coordinate, int function, int referenceAtom, const Array2<double>& geometry);
// Symmetry function 18: the keyword's multiple (DEPVAR=) of the reference bond length.
void DEPVAR(const Array2<double>& geometry, int referenceAtom, double& value, int& coordinate);

// Geometry output.
// The geometry table (mode 1) or geometry lines in data-file layout on unit |mode|.
void GEOUT(int mode);
// The geometry as a Gaussian-style Z-matrix with its block of named variables.
void GEOUTG(int unit);
// A variable name from a letter and up to four atom numbers (r21, a321, d4321).
void XXX(char letter, int i, int j, int k, int l, std::string& name);
// The longest atom label's length, as the geometry printers lay out their columns by it.
int atomLabelWidth();
// Element symbol, label (8) and two blanks of input atom i, as the geometry printers show it.
std::string atomText(int i);

// Matrix printers.
// A packed lower triangle of order |n|, labelled by atom, orbital or number.
void VECPRT(const double* matrix, int n);
void VECPRT(const Array1<double>& matrix, int n);
// Columns 1..ncol of vectors (leading dimension ndim), rows 1..nrow, with their values above.
void MATOUT(const double* vectors, const double* values, int ncol, int& nrow, int ndim);
// A row or column label of the matrix printers: orbital type, element symbol, number.
struct MatrixLabel {
  std::string type;
  std::string symbol;
  int number;
};
// One label per real atom: blanks, its symbol and its number.
std::vector<MatrixLabel> atomLabels();
// One label per orbital: the orbital type, its atom's symbol and the atom's number.
std::vector<MatrixLabel> orbitalLabels();
// Labels 1..n with blank type and symbol.
std::vector<MatrixLabel> plainLabels(int n);

// Sets up the molecule for the job's Hamiltonian: parameters, orbitals, electrons, occupations,
// limits, amide linkages; mode 0 the full set-up, mode 1 a silent repeat after external
// parameters. Stops the run on a molecule it cannot take.
void MOLDAT(int mode);
// Puts the initial data (element table, parameter sets, references) into the shared areas.
void loadInitialData();
// Prints the parameter references for the elements of the molecule; stops when one is missing.
void REFER();
// Recomputes the derived one-centre parameters (isolated-atom energies, multipole charge
// separations and additive terms) from the primary ones; prints the parameter set under DEP.
void CALPAR();
// Reads the parameter file that EXTERNAL= names, stores and echoes its values, repeats the
// molecule set-up and recomputes the derived parameters and the atom-heat sum.
void DATIN();
// Stores one external parameter (type 1-25, element code, value, unused flag, Gaussian term).
void UPDATE(int type, int element, double value, int flag, int term);

// Geometry input.
// Reads a geometry (one atom per line, to a blank line) from a unit: element codes, values in
// angstrom and degrees, flags, reference atoms; count -1 reports a Gaussian-style Z-matrix;
// kind 1 internal, 0 Cartesian (converted to internal coordinates).
void GETGEO(int unit, Array1<int>& labels, Array2<double>& geometry, Array2<int>& flags, Array1<int>& na,
            Array1<int>& nb, Array1<int>& nc, const Array1<double>& masses, int& count, int& kind);
// Reads a Gaussian-style Z-matrix and its blocks of named values from unit 5, making the
// variables and the symmetry relations of the names; kind is always 1.
void GETGEG(int unit, Array1<int>& labels, Array2<double>& geometry, Array2<int>& flags, Array1<int>& na,
            Array1<int>& nb, Array1<int>& nc, const Array1<double>& masses, int& count, int& kind);
// Takes a label in parentheses out of an atom line (the two sides joined) into an 8-column text;
// false when the label has no closing parenthesis.
bool takeAtomLabel(std::string& line, std::string& label);
// The truncated integer value of a number read as a code, flag or atom, held to the int range.
int truncatedNumber(double value);

}  // namespace quelt
