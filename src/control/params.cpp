// loadInitialData - puts the initial data into the shared areas: the element table and masses,
// the starting content of the working integral tables, the stored MNDO, AM1 and PM3 sets with
// their Gaussian terms, the MINDO/3 tables, the literature references and the applied field.
// Reads  the constant tables of control/paramdata.h and shared/elements.h
// Writes ELEMTAB, ELMASS, CURTWO, MNDOSET, AM1SET, PM3SET, AM1GAUS, PM3GAUS, MIN3SET, REFTEXT,
//        EFIELD
#include <string>

#include "control/control.h"
#include "control/paramdata.h"
#include "shared/elements.h"
#include "shared/sizes.h"
#include "shared/storage.h"
#include "shared/text.h"

namespace quelt {

namespace {

// Terms per element in the Gaussian tables.
constexpr int kGaussTerms = 10;
// Width of a reference text; an element without one holds zero bytes.
constexpr std::size_t kReferenceWidth = 80;

void loadMethodSet(MethodSetArea& set, std::span<const MethodSetRow> rows) {
  set.PAR.resize(kElements, kMethodSetTables, 0.0);
  for (const MethodSetRow& r : rows)
    for (int k = 1; k <= kMethodSetTables; ++k) set.PAR(r.code, k) = r.member[k - 1];
}

void loadGaussians(GaussSetArea& set, std::span<const GaussianTermRow> rows) {
  set.GAUSS1.resize(kElements, kGaussTerms, 0.0);
  set.GAUSS2.resize(kElements, kGaussTerms, 0.0);
  set.GAUSS3.resize(kElements, kGaussTerms, 0.0);
  for (const GaussianTermRow& g : rows) {
    set.GAUSS1(g.code, g.term) = g.multiplier;
    set.GAUSS2(g.code, g.term) = g.exponent;
    set.GAUSS3(g.code, g.term) = g.centre;
  }
}

void loadElementTable() {
  auto& el = ELEMTAB;
  el.ELNORB.resize(kElements, 0);
  el.ELSYM.resize(kElements, "  ");
  el.ELCORE.resize(kElements, 0.0);
  ELMASS.resize(kElements, 0.0);
  for (const ElementRow& e : elementRows()) {
    el.ELNORB(e.code) = e.orbitals;
    el.ELSYM(e.code) = std::string(elementSymbol(e.code));
    el.ELCORE(e.code) = e.coreCharge;
    ELMASS(e.code) = e.mass;
  }
}

void loadWorkingTables() {
  auto& two = CURTWO;
  for (Array1<double>* t : {&two.GSS, &two.GSP, &two.GPP, &two.GP2, &two.HSP, &two.GSD, &two.GPD, &two.GDD,
                            &two.ATEISOL, &two.ATHEAT, &two.VALENS, &two.VALENP})
    t->resize(kElements, 0.0);
  for (const ElementRow& e : elementRows()) two.ATHEAT(e.code) = e.heat;
  for (const CurtwoStartRow& r : curtwoStartRows()) {
    two.GSD(r.code) = r.GSD;
    two.GPD(r.code) = r.GPD;
    two.GDD(r.code) = r.GDD;
    two.VALENS(r.code) = r.VALENS;
    two.VALENP(r.code) = r.VALENP;
  }
  // Hydrogen's s valence-state energy is a single-precision value.
  two.VALENS(1) = f32(two.VALENS(1));
}

void loadMindo3() {
  auto& m3 = MIN3SET;
  for (Array1<double>* t : {&m3.M3USS, &m3.M3UPP, &m3.M3EISOL, &m3.M3HEAT, &m3.M3ZS, &m3.M3ZP})
    t->resize(kMindo3Elements, 0.0);
  m3.M3GSS.resize(kElements, 0.0);
  m3.M3BETA.resize(kMindo3Pairs, 0.0);
  m3.M3ALPHA.resize(kMindo3Pairs, 0.0);
  for (const Mindo3ElementRow& r : mindo3ElementRows()) {
    // The one-centre repulsions are single-precision values.
    m3.M3GSS(r.code) = f32(r.M3GSS);
    if (r.code > kMindo3Elements) continue;
    m3.M3USS(r.code) = r.USS;
    m3.M3UPP(r.code) = r.UPP;
    m3.M3EISOL(r.code) = r.EISOL;
    m3.M3HEAT(r.code) = r.HEAT;
    m3.M3ZS(r.code) = r.ZS;
    m3.M3ZP(r.code) = r.ZP;
  }
  for (const Mindo3PairRow& p : mindo3PairRows()) {
    m3.M3BETA(static_cast<int>(packedIndex(p.i, p.j))) = p.BETA;
    m3.M3ALPHA(static_cast<int>(packedIndex(p.i, p.j))) = p.ALPHA;
  }
}

void loadReferences() {
  auto& ref = REFTEXT;
  ref.TEXT.resize(kReferenceTables, kElements, std::string(kReferenceWidth, '\0'));
  for (const ReferenceRow& r : referenceRows()) ref.TEXT(r.table, r.code) = padded(r.text, kReferenceWidth);
}

}  // namespace

void loadInitialData() {
  loadElementTable();
  loadWorkingTables();
  // Stored in the order MNDO, PM3, AM1; each is reached by its name.
  loadMethodSet(MNDOSET, mndoSetRows());
  loadMethodSet(PM3SET, pm3SetRows());
  loadMethodSet(AM1SET, am1SetRows());
  loadGaussians(AM1GAUS, am1GaussianRows());
  loadGaussians(PM3GAUS, pm3GaussianRows());
  loadMindo3();
  loadReferences();
  EFIELD.resize(3, 0.0);
}

const BoronPartnerClass& am1BoronPartner(int partnerCode) {
  const auto classes = am1BoronPartnerClasses();
  for (const BoronPartnerClass& c : classes)
    for (int k = 0; k < c.partnerCount; ++k)
      if (c.partners[k] == partnerCode) return c;
  return classes[0];
}

}  // namespace quelt
