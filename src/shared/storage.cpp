// The shared storage areas: definitions and their sizing from the size set.
#include "shared/storage.h"

#include <algorithm>

#include "shared/constants.h"

namespace quelt {

// Defines the global storage areas that the routines share and gives their arrays their extents
// from one size set. initialiseStorage records the set in SIZES, derives the atom, orbital,
// variable, packed-triangle and integral counts from it, and passes them to one sizing helper per
// group of areas. Many areas are first replaced by a fresh value and then resized, so a repeated
// call also puts their defaults back. Until that call SIZES already holds the smallest set
// although no array has been sized from it, so the call must come before a routine indexes an
// area.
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
// These sets share one type, so each object is given its own array name here; the Gaussian sets
// below need three names each for the same reason.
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

// Configuration interaction
CidimsArea CIDIMS;
Array4<double> CIINTS{"CIINTS"};
CienerArea CIENER;
CimatArea CIMAT;
MeciwArea MECIW;
CiwrkArea CIWRK;
RotmatArea ROTMAT;

// Derivatives
DerivxArea DERIVX;
DerivwArea DERIVW;
DerivsArea DERIVS;
double LSTEP = 0.0;

// Driver state
OpthessArea OPTHESS;
Array2<double> HESS1{"HESS1"};
Array2<double> HESS2{"HESS2"};
Array2<double> HESS3{"HESS3"};
NllsqsArea NLLSQS;
SrchvArea SRCHV;
ReactwArea REACTW;
PathksArea PATHKS;
PathsvArea PATHSV;
GridwArea GRIDW;
DrckeepArea DRCKEEP;

// Work areas
BlockArea SCFOLD{"SCFOLD"};
BlockArea SCFOLD1{"SCFOLD1"};
BlockArea SCFSCR{"SCFSCR"};
SrcheArea SRCHE;
SplinwArea SPLINW;
SwapwArea SWAPW;
Fock2wArea FOCK2W;
GausstbArea GAUSSTB;
RotatwArea ROTATW;
DcartiArea DCARTI;
DerconArea DERCON;
DrvtmpArea DRVTMP;
RawArea D22WRK{"D22WRK"};
RawArea DNVWRK{"DNVWRK"};
RawArea DNVIDX{"DNVIDX"};
DipchgArea DIPCHG;
Array1<double> MULLW{"MULLW"};
RawArea SCRAREA{"SCRAREA"};
EspgeoArea ESPGEO;
EspworkArea ESPWORK;
EspfwArea ESPFW;
RawArea ESPFS{"ESPFS"};
RawArea ESPORB{"ESPORB"};
NaicwArea NAICW;
EspinitArea ESPINIT;

namespace {

// Gaussian core-core terms per element.
constexpr int kGaussTerms = 10;
// Path points and the end mark after the last.
constexpr int kPathValues = kPathPoints + 1;

// Takes no counts because nothing here depends on the size set; it only puts back the values these
// objects have at program start, including the 241 blanks of KEYLINE.
void sizeControl() {
  CALCNO = 0;
  KEYLINE.assign(241, ' ');
  JOBTEXT = JobtextArea{};
  RSTFLG = RstflgArea{};
  TIMELIM = TimelimArea{};
  OPTCTL = OptctlArea{};
  ITCOUNT = ItcountArea{};
}

// In each area the fresh value has to come before the resizes: assigned afterwards, it would
// replace the arrays just sized with default ones. Arrays indexed by atom take N, those indexed by
// optimisation variable take V, which is 3N in the size sets.
void sizeGeometry(int N, int V) {
  ZMCONN = ZmconnArea{};
  ZMCONN.ATLAB.resize(N);
  ZMCONN.NA.resize(N);
  ZMCONN.NB.resize(N);
  ZMCONN.NC.resize(N);
  GEOARR.GEO.resize(3, N);
  ATLABTX = AtlabtxArea{};
  // The fill value fixes the text length as well as the content: each label starts as 8 blanks,
  // and each PARSYMB entry below as 10.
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
  // With N = 220 the velocities need 660 values and decide the length; the 201 path values would
  // decide it only for N below 67.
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

// Mixes three kinds of extent: N for tables per atom, O for tables per orbital, and the fixed E =
// 107 for tables per element, which stay the same size in every set.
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
  // The list holds addresses so that the loop resizes the shared arrays themselves and not copies.
  // A new per-element table must be added here, or it keeps no extent.
  for (Array1<double>* t : {&CURTWO.GSS, &CURTWO.GSP, &CURTWO.GPP, &CURTWO.GP2, &CURTWO.HSP,
                            &CURTWO.GSD, &CURTWO.GPD, &CURTWO.GDD, &CURTWO.ATEISOL, &CURTWO.ATHEAT,
                            &CURTWO.VALENS, &CURTWO.VALENP, &ONECEN.USS, &ONECEN.UPP, &ONECEN.UDD,
                            &RESINT.BETAS, &RESINT.BETAP, &RESINT.BETAD, &ZETAS.ZS, &ZETAS.ZP,
                            &ZETAS.ZD, &MPOLPAR.MPDD, &MPOLPAR.MPQQ, &MPOLPAR.MPAM, &MPOLPAR.MPAD,
                            &MPOLPAR.MPAQ, &CORECORE.FN1, &CORECORE.FN2, &CORECORE.ALP,
                            &ATPARM.ATPOL, &MIN3SET.M3GSS})
    t->resize(E);
  // The working tables in CORECORE and the AM1GAUS and PM3GAUS sets get the same shape, 107
  // elements by 10 terms.
  for (Array2<double>* t : {&CORECORE.GAUSS1, &CORECORE.GAUSS2, &CORECORE.GAUSS3, &AM1GAUS.GAUSS1,
                            &AM1GAUS.GAUSS2, &AM1GAUS.GAUSS3, &PM3GAUS.GAUSS1, &PM3GAUS.GAUSS2,
                            &PM3GAUS.GAUSS3})
    t->resize(E, kGaussTerms);
  // Cleared by hand because ATPARM, unlike MOLSPEC or METHPEP, is not replaced by a fresh value
  // here.
  ATPARM.ATHSUM = 0.0;
  ORBDIAG.ORBU.resize(O);
  ORBDIAG.ORBP0.resize(O);
  for (MethodSetArea* s : {&MNDOSET, &AM1SET, &PM3SET}) s->PAR.resize(E, kMethodSetTables);
  // These tables are shorter than the per-element ones, so an element code valid for M3GSS, which
  // has E entries, is not necessarily valid here.
  for (Array1<double>* t : {&MIN3SET.M3USS, &MIN3SET.M3UPP, &MIN3SET.M3EISOL, &MIN3SET.M3HEAT,
                            &MIN3SET.M3ZS, &MIN3SET.M3ZP})
    t->resize(kMindo3Elements);
  // Indexed by pair of elements and not by element, hence a length of its own.
  MIN3SET.M3BETA.resize(kMindo3Pairs);
  MIN3SET.M3ALPHA.resize(kMindo3Pairs);
  // The entries are filled with 80 null characters, not blanks. Such a string still has length 80,
  // so testing it for emptiness or comparing it with blanks does not detect an unset text.
  REFTEXT.TEXT.resize(kReferenceTables, E, std::string(80, '\0'));
  EFIELD.resize(3);
}

// P is the length of one triangle of a symmetric O by O matrix with its diagonal, O(O+1)/2: for O
// = 520 that is 135460 values, against 270400 for the full square.
void sizeElectronic(int O, int P, int V, int W) {
  HCOREM.resize(P);
  TWOEL.resize(W);
  TWOEL2.resize(W);
  CORENRG = CorenrgArea{};
  ELENRG = ElenrgArea{};
  for (Array1<double>* t : {&DENSMAT.PTOT, &DENSMAT.PALPHA, &DENSMAT.PBETA, &FOCKM.FALPHA, &FOCKM.FBETA})
    t->resize(P);
  // The eigenvectors need the full square, held as one run of O * O values, so a caller works out
  // the position of a coefficient itself.
  EIGVEC.CALPHA.resize(O * O);
  EIGVEC.EALPHA.resize(O);
  EIGVEC.CBETAV.resize(O * O);
  EIGVEC.EBETAV.resize(O);
  GRADVEC = GradvecArea{};
  GRADVEC.GRAD.resize(V);
}

// Needs no counts from the size set: the active space is fixed at 10 orbitals, so CIINTS has 10 x
// 10 x 10 x 10 = 10000 values in every program.
void sizeConfigurationInteraction() {
  const int A = kActiveOrbitals, M = kCiMicrostates;
  CIDIMS = CidimsArea{};
  CIINTS.resize(A, A, A, A);
  CIENER.XJ.resize(A, A);
  CIENER.XK.resize(A, A);
  CIMAT.CIMATX.resize(M * M);
  for (Array1<double>* t : {&CIMAT.CIEIG, &CIMAT.CIDIAG, &CIMAT.CIWORK, &CIMAT.CIVEC}) t->resize(M);
  CIMAT.CIVECS.resize(M, M);
  MECIW = MeciwArea{};
  MECIW.NALMIC.resize(M);
  MECIW.NPART.resize(M);
  MECIW.IPART.resize(M, kCiPartners);
  CIWRK.OCCREF.resize(A);
  ROTMAT.FRAME.resize(3, 3);
  ROTMAT.MSALPH.resize(A, kCiGenerated);
  ROTMAT.MSBETA.resize(A, kCiGenerated);
}

void sizeDerivatives(int N, int V) {
  DERIVX.CARTXYZ.resize(3, N);
  DERIVX.GPREV.resize(V);
  DERIVX.VARVAL.resize(V);
  DERIVX.CARTDER.resize(3, V);
  DERIVW.SCFERR.resize(V);
  DERIVS.AIDCOR.resize(V);
  LSTEP = 0.0;
}

void sizeDrivers(int N, int V) {
  // For V = 660 the three candidate lengths are 437580, 218130 and 12540. The first stays the
  // largest down to V = 16, where it equals 19V; below that 19V would win.
  OPTHESS = OpthessArea{};
  // The eigenvector-following view is the largest: three vectors and a square matrix.
  OPTHESS.RAW.resize(std::max({3 * V + V * V, V * (V + 1) / 2, 19 * V}));
  // Three full squares grow fastest with the set: at V = 1260 each has 1587600 values, about 38
  // million bytes for the three together.
  HESS1.resize(V, V);
  HESS2.resize(V, V);
  HESS3.resize(V, V);
  NLLSQS.NLREAL.resize(6);
  NLLSQS.NLRESID.resize(V);
  NLLSQS.NLXSAV.resize(V);
  NLLSQS.NLINT.resize(7);
  SRCHV.GNEXT1.resize(V);
  SRCHV.GMIN1.resize(V);
  REACTW = ReactwArea{};
  REACTW.REFGEO.resize(3, N);
  REACTW.WORK.resize(3, N);
  PATHKS = PathksArea{};
  PATHKS.PKHEAT.resize(kPathPoints);
  PATHSV = PathsvArea{};
  PATHSV.PSVARS.resize(3, V);
  GRIDW = GridwArea{};
  GRIDW.GWHEAT.resize(kGridPoints);
  DRCKEEP = DrckeepArea{};
  DRCKEEP.DKVARS.resize(2, V);
}

// Lays out count blocks of equal length in one array and records the length of a single block, not
// the total. The product is formed in long and then narrowed to int, so it must stay below 2**31.
void sizeBlock(BlockArea& b, long length, int count) {
  b.length = length;
  b.RAW.resize(static_cast<int>(length * count));
}

void sizeWorkAreas(int N, int O, int P, int V) {
  sizeBlock(SCFOLD, P, 4);
  sizeBlock(SCFOLD1, 2L * P, 1);
  // Three blocks of 2P values, the largest of these areas: 812760 values for P = 135460 and
  // 3124260 for P = 520710.
  sizeBlock(SCFSCR, 2L * P, 3);
  SRCHE = SrcheArea{};
  SPLINW = SplinwArea{};
  for (Array1<double>* t : {&SPLINW.X, &SPLINW.F, &SPLINW.DF}) t->resize(kSplinePoints);
  SWAPW.SWAPV1.resize(O);
  SWAPW.SWAPV2.resize(O);
  FOCK2W = Fock2wArea{};
  FOCK2W.TRIOFF.resize(O);
  FOCK2W.TRIOFF1.resize(O);
  FOCK2W.JINDEX.resize(256);
  FOCK2W.KINDEX.resize(256);
  FOCK2W.JLIST.resize(16, 10);
  GAUSSTB.GTCOEF.resize(60);
  GAUSSTB.GTEXPN.resize(60);
  for (Array1<double>* t : {&ROTATW.XAXIS, &ROTATW.YAXIS, &ROTATW.ZAXIS}) t->resize(3);
  ROTATW.CORE.resize(4, 2);
  ROTATW.CREXP.resize(kElements);
  DCARTI.SAVRNG.resize(2, 3);
  DERCON.RI.resize(22);
  DRVTMP.DG.resize(22);
  DRVTMP.DW.resize(100);
  DRVTMP.DFRAME.resize(3, 3);
  // Each gets a full orbital square, although the areas themselves carry no shape.
  for (RawArea* r : {&D22WRK, &DNVWRK, &DNVIDX}) r->RAW.resize(O * O);
  DIPCHG.DIPVEC.resize(3);
  DIPCHG.CHARGE.resize(N);
  MULLW.resize(N);
  SCRAREA.RAW.resize(V * V);
  ESPGEO = EspgeoArea{};
  ESPGEO.ESPXYZ.resize(3, N);
  ESPGEO.ESPZ.resize(N);
  ESPWORK.PTXYZ.resize(3, kEspPoints);
  ESPWORK.PTACC.resize(kEspPoints);
  ESPWORK.PTPOT.resize(kEspPoints);
  ESPWORK.ATRAD.resize(N);
  ESPWORK.ATSURF.resize(N);
  const int F = N + 4;  // ESP atoms and the four constraints of the fit
  // For N = 220, F is 224. FITA holds the square in two dimensions and FITACP the same 50176
  // values in one.
  ESPFW.FITA.resize(F, F);
  ESPFW.FITACP.resize(F * F);
  ESPFW.FITB.resize(F);
  ESPFW.FITQ.resize(F);
  ESPFS.RAW.resize(F);
  ESPORB.RAW.resize(O);
  NAICW.IWORK.resize(N);
  const int G = 6 * O;  // up to six primitives per orbital
  // G counts primitives, not orbitals: O = 520 gives 3120 entries in each of these tables, and
  // PRXYZ has three values for each.
  ESPINIT.PRCOEF.resize(G);
  ESPINIT.PREXPN.resize(G);
  ESPINIT.PRXYZ.resize(3, G);
  ESPINIT.PRTYPE.resize(G);
  ESPINIT.PRDIR.resize(G);
  ESPINIT.PRATOM.resize(G);
  ESPINIT.BOYS.resize(9, 821);
  ESPINIT.RFACT.resize(8);
  ESPINIT.DFACT.resize(12);
}

}  // namespace

// The helpers read only their arguments and fixed constants, not what another helper has sized, so
// their order is free. P and W are narrowed to int for the array extents; the largest set gives
// 520710 and 4908180, well within range, but a larger set must be checked against this.
void initialiseStorage(const SizeSet& sizes) {
  SIZES = sizes;
  const int N = sizes.atoms, O = sizes.orbitals, V = sizes.variables;
  const int P = static_cast<int>(sizes.packed()), W = static_cast<int>(sizes.integrals);
  sizeControl();
  sizeGeometry(N, V);
  sizeMolecule(N, O);
  sizeElectronic(O, P, V, W);
  sizeConfigurationInteraction();
  sizeDerivatives(N, V);
  sizeDrivers(N, V);
  sizeWorkAreas(N, O, P, V);
}

}  // namespace quelt
