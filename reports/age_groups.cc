/*
 * Age limits are coded numbers in which days, months and years take separate stretches, and
 * successor() bridges the jumps between them. BandSet writes each change to the table at once and
 * then reloads its cached bands, so positions and references taken from bands() before a change
 * must not be reused afterwards. BandEditor turns typed text back into coded limits, while
 * AgeGroupSets keeps the chosen set and the set names in the report settings.
 */
#include "reports/age_groups.h"

#include <cstdio>

#include "core/text.h"
#include "dbf/index.h"
#include "lookups/coded_age.h"

namespace reports {
namespace {

const char kUndefined[] = "<no definido>";

// The number is padded to two places, so 5 days gives " 5 D" or " 5D"; parseLimit trims the
// leading blank when the editor's text comes back.
std::string shown(int limit, const char* between) {
    lookups::AgeParts p = lookups::ageParts(limit);
    char b[32];
    std::snprintf(b, sizeof b, "%2ld%s%c", p.number, between, p.unit);
    return b;
}

int whole(double v) { return static_cast<int>(v); }

}  // namespace

// Days end at 29 and months run from 51 to 61, so 29 leads to 51 and 61 to 101; inside a stretch
// the next code is one higher, as 51 to 52.
int successor(int limit) {
    if (limit == 29) return 51;
    if (limit == 61) return 101;
    return limit + 1;
}

std::string gridLimit(int limit) { return shown(limit, " "); }
std::string editorLimit(int limit) { return shown(limit, ""); }

std::optional<int> parseLimit(std::string_view text) {
    std::string t = core::upper(core::trim(text));
    // Without this return, size() - 1 would wrap around on empty text. Otherwise the last
    // character is the unit: " 12m" is read as "12" and "M".
    if (t.empty()) return std::nullopt;
    return lookups::codedAge(std::string_view(t).substr(0, t.size() - 1), std::string_view(t).substr(t.size() - 1));
}

std::optional<Verdict> verificar(const std::vector<Band>& bands) {
    if (bands.empty()) return std::nullopt;
    int previous = 0;
    for (size_t i = 0; i < bands.size(); ++i) {
        const Band& b = bands[i];
        // The first band must start at 1, since previous is 0. After a band ending at 29 the next
        // must start at 51: a start of 30 is reported as an overlap, 52 as a gap.
        int expected = successor(previous);
        if (b.ini != expected) {
            if (expected == 1) return Verdict{"No se ha definido el rango desde el Primer Dia", i};
            if (b.ini < expected)
                return Verdict{"Rango inicial se cruza con uno ya definido o ya ha considerado, en un registro anterior", i};
            return Verdict{"No se ha definido un rango exacto, con respecto al anterior registro", i};
        }
        previous = b.fin;
    }
    // 199 is the code for 99 years, where the chain of bands has to end.
    if (bands.back().fin != 199) return Verdict{"No se ha definido el rango hasta los 99 años", bands.size() - 1};
    return Verdict{"ESTA CORRECTO", 0, true};
}

BandSet::BandSet(const core::TableSet& tables, std::string set)
    : table_(tables.openOwn("etareo", dbf::Access::Shared)), set_(std::move(set)) {
    reload();
}

void BandSet::reload() {
    bands_.clear();
    const int reporte = table_.fieldIndex("reporte"), cod = table_.fieldIndex("eta_cod"),
              desc = table_.fieldIndex("eta_desc"), abrev = table_.fieldIndex("eta_abrev"),
              ini = table_.fieldIndex("eta_ed_ini"), fin = table_.fieldIndex("eta_ed_fin");
    // A missing column gives a negative index, so this stops before any row is read with one.
    if (reporte < 0 || cod < 0 || desc < 0 || abrev < 0 || ini < 0 || fin < 0)
        throw dbf::Error(dbf::ErrorCode::NoSuchField, table_.path(), "La tabla de grupos etáreos no tiene sus campos");
    table_.forEach([&](const dbf::RowView& r) {
        if (!core::exactEquals(r.text(reporte), set_)) return;
        bands_.push_back(Band{r.recno(), whole(r.number(cod)), core::rtrim(r.text(desc)), core::rtrim(r.text(abrev)),
                              whole(r.number(ini)), whole(r.number(fin))});
    });
}

void BandSet::setAbrev(size_t i, const std::string& text) {
    table_.setValue(bands_.at(i).recno, "eta_abrev", text);
    reload();
}

void BandSet::agregar() {
    dbf::Record r = table_.blankRecord();
    r["reporte"] = set_;
    int cod = 1, ini = 1;
    if (!bands_.empty()) {
        const Band& last = bands_.back();
        cod = last.cod + 1;
        // An end of 0 or 199 is carried over as it is, because there is no following limit to
        // compute; an end of 29 makes the new band start at 51.
        ini = last.fin == 0 || last.fin == 199 ? last.fin : successor(last.fin);
    }
    r["eta_cod"] = cod;
    r["eta_ed_ini"] = ini;
    table_.append(r);
    reload();
}

void BandSet::quitar(size_t i) {
    const Band gone = bands_.at(i);
    table_.markDeleted(gone.recno);
    int next = gone.cod;
    // Later bands close the gap: removing the second of codes 1, 2, 3, 4 turns 3 into 2 and 4 into
    // 3.
    for (size_t k = i + 1; k < bands_.size(); ++k) table_.setValue(bands_[k].recno, "eta_cod", next++);
    reload();
}

void BandSet::store(size_t i, const Band& b) {
    // The record number comes from the cached band, not from b, and b's code is ignored; reading
    // the whole row first keeps the columns that are not edited.
    size_t recno = bands_.at(i).recno;
    dbf::Record r = table_.read(recno);
    r["eta_desc"] = b.desc;
    r["eta_abrev"] = b.abrev;
    r["eta_ed_ini"] = b.ini;
    r["eta_ed_fin"] = b.fin;
    table_.update(recno, r);
    reload();
}

BandEditor::BandEditor(const Band& b)
    : codigo(std::to_string(b.cod)), descripcion(b.desc), abreviado(b.abrev), desde(editorLimit(b.ini)),
      hasta(editorLimit(b.fin)), band_(b) {}

std::optional<BandEditor::Refusal> BandEditor::accept(Band& out) const {
    std::optional<int> ini = parseLimit(desde);
    if (!ini) return Refusal{"Error en Formato de Edad: Desde", Box::Desde};
    std::optional<int> fin = parseLimit(hasta);
    if (!fin) return Refusal{"Error en Formato de Edad: Hasta", Box::Hasta};
    // Both limits have been read by now, so a refusal leaves out untouched. Starting from band_
    // carries over the record number and code, which the boxes cannot change.
    out = band_;
    out.desc = core::rtrim(core::padRight(core::upper(descripcion), 25));
    out.abrev = core::rtrim(core::padRight(core::upper(abreviado), 11));
    out.ini = *ini;
    out.fin = *fin;
    return std::nullopt;
}

AgeGroupSets::AgeGroupSets(core::ReportSettings& vm) : vm_(vm) {
    captions_[0] = "ETAPAS DE VIDA (Grupo Etáreo Estandar)";
    captions_[1] = core::isBlank(vm._vmgrupoetareo2) ? "EDADES QUINQUENALES" : vm._vmgrupoetareo2;
    for (int n = 3; n <= 9; ++n) captions_[n - 1] = core::isBlank(vm.grupoEtareo(n)) ? kUndefined : vm.grupoEtareo(n);
}

bool AgeGroupSets::ticked(int n) const { return vm_._vmgrupoetareo == "90" + std::to_string(n); }

void AgeGroupSets::click(int n) {
    if (n < 1 || n > 9) return;
    vm_._vmgrupoetareo = "90" + std::to_string(n);
    bold_ = n;
    // Set 2 may be showing its default caption while its setting is blank; choosing it stores that
    // caption.
    if (n == 2) vm_._vmgrupoetareo2 = captions_[1];
}

std::string AgeGroupSets::nameBox(int n) const {
    return caption(n) == kUndefined ? std::string() : caption(n);
}

void AgeGroupSets::leaveName(int n, std::string_view text) {
    if (!named(n)) return;
    std::string name = core::upper(core::trim(text));
    // The placeholder is only for display: the setting receives the empty name, and nameBox turns
    // the placeholder back into empty text.
    captions_[n - 1] = name.empty() ? kUndefined : name;
    vm_.grupoEtareo(n) = name;
}

std::string AgeGroupSets::bandsArgument(int n) const { return std::to_string(n) + ";" + caption(n); }

void AgeGroupSets::close(const core::TableSet& tables) {
    dbf::Table t = tables.openOwn("etareo", dbf::Access::Shared);
    // The index is rebuilt even when "901" is chosen, so this stays ahead of the early return.
    // Four characters of extension are replaced by ".idx".
    dbf::Index::build(t, {"eta_cod"}).save(t.path().substr(0, t.path().size() - 4) + ".idx");
    if (vm_._vmgrupoetareo == "901") return;
    const int reporte = t.fieldIndex("reporte");
    bool any = false;
    t.scan([&](const dbf::RowView& r) {
        // Returning false ends the scan at the first band of the chosen set; a missing column
        // never matches and so leads to "901".
        any = reporte >= 0 && core::exactEquals(r.text(reporte), vm_._vmgrupoetareo);
        return !any;
    });
    if (!any) vm_._vmgrupoetareo = "901";
}

}  // namespace reports
