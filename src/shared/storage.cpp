// The shared storage areas: definitions and their sizing from the size set.
#include "shared/storage.h"

#include <algorithm>

namespace quelt {

SizeSet SIZES = kSize220;

// Job input and control
int CALCNO = 0;
std::string KEYLINE(241, ' ');
JobtextArea JOBTEXT;
RstflgArea RSTFLG;
TimelimArea TIMELIM;
OptctlArea OPTCTL;
ItcountArea ITCOUNT;

// Geometry
ZmconnArea ZMCONN;
GeoarrArea GEOARR;
AtlabtxArea ATLABTX;
Array1<double> ISOMASS{"ISOMASS"};
OptvarArea OPTVAR;
Array1<std::string> PARSYMB{"PARSYMB"};
SymdepArea SYMDEP;
PathctArea PATHCT;
GriddmArea GRIDDM;
int XYZFLG = 0;
SolidsArea SOLIDS;
Array2<double> XYZREF{"XYZREF"};

// Molecule and parameters
MolspecArea MOLSPEC;
MethpepArea METHPEP;
ElemtabArea ELEMTAB;
Array1<double> ELMASS{"ELMASS"};
CurtwoArea CURTWO;
OnecenArea ONECEN;
ResintArea RESINT;
ZetasArea ZETAS;
MpolparArea MPOLPAR;
CorecoreArea CORECORE;
AtparmArea ATPARM;
OrbdiagArea ORBDIAG;
MethodSetArea MNDOSET{"MNDOSET.PAR"};
MethodSetArea AM1SET{"AM1SET.PAR"};
MethodSetArea PM3SET{"PM3SET.PAR"};
GaussSetArea AM1GAUS{"AM1GAUS.GAUSS1", "AM1GAUS.GAUSS2", "AM1GAUS.GAUSS3"};
GaussSetArea PM3GAUS{"PM3GAUS.GAUSS1", "PM3GAUS.GAUSS2", "PM3GAUS.GAUSS3"};
Min3setArea MIN3SET;
ReftextArea REFTEXT;
Array1<double> EFIELD{"EFIELD"};

// Electronic structure
Array1<double> HCOREM{"HCOREM"};
Array1<double> TWOEL{"TWOEL"};
Array1<double> TWOEL2{"TWOEL2"};
CorenrgArea CORENRG;
ElenrgArea ELENRG;
DensmatArea DENSMAT;
FockmArea FOCKM;
EigvecArea EIGVEC;
GradvecArea GRADVEC;

namespace {

// Gaussian core-core terms per element.
constexpr int kGaussTerms = 10;
// Path points and the end mark after the last.
constexpr int kPathValues = kPathPoints + 1;

void sizeControl() {
  CALCNO = 0;
  KEYLINE.assign(241, ' ');
  JOBTEXT = JobtextArea{};
  RSTFLG = RstflgArea{};
  TIMELIM = TimelimArea{};
  OPTCTL = OptctlArea{};
  ITCOUNT = ItcountArea{};
}

void sizeGeometry(int N, int V) {
  ZMCONN = ZmconnArea{};
  ZMCONN.ATLAB.resize(N);
  ZMCONN.NA.resize(N);
  ZMCONN.NB.resize(N);
  ZMCONN.NC.resize(N);
  GEOARR.GEO.resize(3, N);
  ATLABTX = AtlabtxArea{};
  ATLABTX.LABELS.resize(N, std::string(8, ' '));
  ISOMASS.resize(N);
  OPTVAR = OptvarArea{};
  OPTVAR.VARLOC.resize(2, V);
  OPTVAR.XPARAM.resize(V);
  PARSYMB.resize(V, std::string(10, ' '));
  SYMDEP = SymdepArea{};
  SYMDEP.LOCPAR.resize(V);
  SYMDEP.IDEPFN.resize(V);
  SYMDEP.LOCDEP.resize(V);
  PATHCT = PathctArea{};
  // Both meanings must fit: 200 path values and their end mark, or three velocities per atom.
  PATHCT.PATHVAL.resize(std::max(kPathValues, 3 * N));
  GRIDDM = GriddmArea{};
  XYZFLG = 0;
  SOLIDS = SolidsArea{};
  SOLIDS.CELLRNG.resize(2, 3);
  SOLIDS.TVEC.resize(3, 3);
  XYZREF.resize(3, N);
}

void sizeMolecule(int N, int O) {
  const int E = kElements;
  MOLSPEC = MolspecArea{};
  MOLSPEC.ATNUM.resize(N);
  MOLSPEC.ORBFST.resize(N);
  MOLSPEC.ORBMID.resize(N);
  MOLSPEC.ORBLST.resize(N);
  METHPEP = MethpepArea{};
  METHPEP.PEPK.resize(4);
  METHPEP.PEPDIH.resize(4, 20);
  METHPEP.ELTYPIX.resize(E);
  METHPEP.ELTYPES.resize(30);
  ELEMTAB.ELNORB.resize(E);
  ELEMTAB.ELSYM.resize(E, std::string(2, ' '));
  ELEMTAB.ELCORE.resize(E);
  ELMASS.resize(E);
  for (Array1<double>* t : {&CURTWO.GSS, &CURTWO.GSP, &CURTWO.GPP, &CURTWO.GP2, &CURTWO.HSP,
                            &CURTWO.GSD, &CURTWO.GPD, &CURTWO.GDD, &CURTWO.ATEISOL, &CURTWO.ATHEAT,
                            &CURTWO.VALENS, &CURTWO.VALENP, &ONECEN.USS, &ONECEN.UPP, &ONECEN.UDD,
                            &RESINT.BETAS, &RESINT.BETAP, &RESINT.BETAD, &ZETAS.ZS, &ZETAS.ZP,
                            &ZETAS.ZD, &MPOLPAR.MPDD, &MPOLPAR.MPQQ, &MPOLPAR.MPAM, &MPOLPAR.MPAD,
                            &MPOLPAR.MPAQ, &CORECORE.FN1, &CORECORE.FN2, &CORECORE.ALP,
                            &ATPARM.ATPOL, &MIN3SET.M3GSS})
    t->resize(E);
  for (Array2<double>* t : {&CORECORE.GAUSS1, &CORECORE.GAUSS2, &CORECORE.GAUSS3, &AM1GAUS.GAUSS1,
                            &AM1GAUS.GAUSS2, &AM1GAUS.GAUSS3, &PM3GAUS.GAUSS1, &PM3GAUS.GAUSS2,
                            &PM3GAUS.GAUSS3})
    t->resize(E, kGaussTerms);
  ATPARM.ATHSUM = 0.0;
  ORBDIAG.ORBU.resize(O);
  ORBDIAG.ORBP0.resize(O);
  for (MethodSetArea* s : {&MNDOSET, &AM1SET, &PM3SET}) s->PAR.resize(E, kMethodSetTables);
  for (Array1<double>* t : {&MIN3SET.M3USS, &MIN3SET.M3UPP, &MIN3SET.M3EISOL, &MIN3SET.M3HEAT,
                            &MIN3SET.M3ZS, &MIN3SET.M3ZP})
    t->resize(kMindo3Elements);
  MIN3SET.M3BETA.resize(kMindo3Pairs);
  MIN3SET.M3ALPHA.resize(kMindo3Pairs);
  REFTEXT.TEXT.resize(kReferenceTables, E, std::string(80, '\0'));
  EFIELD.resize(3);
}

void sizeElectronic(int O, int P, int V, int W) {
  HCOREM.resize(P);
  TWOEL.resize(W);
  TWOEL2.resize(W);
  CORENRG = CorenrgArea{};
  ELENRG = ElenrgArea{};
  for (Array1<double>* t : {&DENSMAT.PTOT, &DENSMAT.PALPHA, &DENSMAT.PBETA, &FOCKM.FALPHA, &FOCKM.FBETA})
    t->resize(P);
  EIGVEC.CALPHA.resize(O * O);
  EIGVEC.EALPHA.resize(O);
  EIGVEC.CBETAV.resize(O * O);
  EIGVEC.EBETAV.resize(O);
  GRADVEC = GradvecArea{};
  GRADVEC.GRAD.resize(V);
}

}  // namespace

void initialiseStorage(const SizeSet& sizes) {
  SIZES = sizes;
  const int N = sizes.atoms, O = sizes.orbitals, V = sizes.variables;
  const int P = static_cast<int>(sizes.packed()), W = static_cast<int>(sizes.integrals);
  sizeControl();
  sizeGeometry(N, V);
  sizeMolecule(N, O);
  sizeElectronic(O, P, V, W);
}

}  // namespace quelt
