/*
 * Turns the report criteria into a set of optional terms and compiles them into a fast test of
 * stored rows. FilterCad takes the values from the session; the RowFilter constructor then
 * resolves columns, encodes the values and works out every related-table term for each related
 * row. A test compares the record's own columns first, then finds the related row by key and reads
 * the answer prepared for it. Testing leaves the filter unchanged, so threads can share one as
 * long as each has its own Memo.
 */
#include "reports/record_filter.h"

#include <algorithm>

#include "core/categories.h"
#include "core/text.h"
#include "dbf/error.h"

namespace reports {
namespace {

using core::exactEquals;

// A criterion equal to its none value becomes an absent optional, which adds no term: with none
// "00", "00" is dropped and "03" is kept.
std::optional<std::string> unless(const std::string& value, const char* none) {
    if (exactEquals(value, none)) return std::nullopt;
    return value;
}

// Gives eight digits, "20240305" for 5 March 2024, because storedDay::bigEndian reads exactly
// eight bytes of it.
std::string dateText(const dbf::Date& d) {
    char b[16];
    std::snprintf(b, sizeof b, "%04d%02d%02d", d.year, d.month, d.day);
    return b;
}

}  // namespace

std::vector<std::string> RecordFilter::categories() const {
    // The digit is a one-based position: "3" takes kHospitalCategories[2].
    if (category.size() == 1 && category[0] >= '1' && category[0] <= '8')
        return {std::string(core::kHospitalCategories[category[0] - '1'])};
    if (category == "9") return {std::begin(core::kHospitalCategories), std::end(core::kHospitalCategories)};
    return {};
}

RecordFilter RecordFilter::periodAndScope() const {
    RecordFilter f;
    f.period = period;
    f.level = level;
    f.disa = disa;
    f.red = red;
    f.mred = mred;
    f.estab = estab;
    f.dpto = dpto;
    f.prov = prov;
    f.dist = dist;
    return f;
}

// The scope codes stay in the copy, but level 5 keeps them from being compared.
RecordFilter RecordFilter::population() const {
    RecordFilter f = *this;
    f.period.reset();
    f.level = 5;
    return f;
}

RecordFilter FilterCad(const core::Session& s) {
    const core::ReportSettings& vm = s.vm;
    RecordFilter f;
    f.period = RecordFilter::Period{vm._vmfechaini, vm._vmfechafin};
    // A fractional level such as 2.5 becomes 0, which adds no scope term, instead of being cut to
    // 2.
    f.level = vm._vmnivel == static_cast<int>(vm._vmnivel) ? static_cast<int>(vm._vmnivel) : 0;
    f.disa = s._cdisa;
    f.red = s._cred;
    f.mred = s._cmred;
    f.estab = s._ccodestab;
    f.dpto = s._cdpto;
    f.prov = s._cprov;
    f.dist = s._cdist;
    f.category = vm._vmcatestablecimiento;
    f.servicio = unless(vm._vmservicio, "000000");
    f.grupoProfesional = unless(vm._vmgrupoprofesional, "00");
    f.personal = unless(vm._vmpersonal, "00000000000");
    f.soloMedicos = vm._vmgrupomedicos;
    f.financiador = unless(vm._vmfinanciador, "00");
    f.grupoEtnico = unless(vm._vmgrupoetnico, "00");
    f.etnia = unless(vm._vmetnia, "00");
    return f;
}

RecordFilter FilterCad_Eess(const core::Session& s) {
    RecordFilter f;
    f.period = FilterCad(s).period;
    return f;
}

// The view points into the row's own buffer, so it lasts only as long as those bytes do.
std::string_view StoredText::get(const char* row) const {
    if (isNull(row)) return {};
    return core::rtrimView(std::string_view(row + offset, static_cast<size_t>(length)));
}

StoredText StoredText::of(const dbf::Schema& s, std::string_view name) {
    int i = s.index(name);
    if (i < 0) throw dbf::Error(dbf::ErrorCode::NoSuchField, "", "No existe el campo " + std::string(name));
    const dbf::Field& f = s.fields()[i];
    StoredText c;
    c.offset = f.offset;
    c.length = f.length;
    // Null bits are packed eight to a byte: bit 10 is mask 4 in the second flag byte. A column
    // without a null bit keeps nullByte at -1 and never reads as null.
    if (int bit = s.nullBit(i); bit >= 0) {
        c.nullByte = s.nullFlagsOffset() + bit / 8;
        c.nullMask = static_cast<unsigned char>(1u << (bit % 8));
    }
    return c;
}

FilterFields FilterFields::records(const Relations& rel) {
    FilterFields f;
    // Scope and category share table and key here, which lets RowFilter answer both with one
    // look-up.
    f.areas = {&rel.kabmesta, "renipress"};
    f.master = {&rel.kabmesta, "renipress"};
    f.medicos = {&rel.medicos, "codpsal"};
    f.etnias = {&rel.etnias, "etnia"};
    return f;
}

RowFilter::RowFilter(const RecordFilter& f, const dbf::Schema& records, const FilterFields& fields)
    : cp_(records.codePage()) {
    if (f.period) {
        period_ = true;
        fecegr_ = Column::of(records, fields.fecegr);
        // Column::of has already thrown for a missing column, so the index is not negative here.
        if (records.fields()[records.index(fields.fecegr)].type != dbf::FieldType::Date)
            throw dbf::Error(dbf::ErrorCode::BadValue, "", "El campo " + fields.fecegr + " no es una fecha");
        // The bounds take the same numeric form as a row's date bytes, so the period test is two
        // integer comparisons.
        from_ = storedDay::bigEndian(dateText(f.period->from).c_str());
        to_ = storedDay::bigEndian(dateText(f.period->to).c_str());
    }

    // A term whose criterion the table has no field for stops the filter, named.
    auto unsupported = [](const char* criterion) {
        throw UnsupportedCriterion("El criterio \"" + std::string(criterion) +
                                   "\" del Generador de reportes no se puede aplicar: la tabla no tiene ese dato. "
                                   "Quítelo y vuelva a ejecutar el reporte.");
    };
    // These checks come before any column is resolved; otherwise an empty name would end in
    // NoSuchField, which does not tell the user which criterion to remove.
    if (f.servicio && fields.servicio.empty()) unsupported("Unidad Productora (UPS)");
    if (f.grupoProfesional && !fields.medicos.table) unsupported("Personal: grupo profesional");
    if (f.personal && fields.personal.empty()) unsupported("Personal: un profesional");
    if (f.soloMedicos && !fields.medicos.table) unsupported("Personal: solo médicos");
    if (f.financiador && fields.financiador.empty()) unsupported("Financiador");
    if (f.grupoEtnico && !fields.etnias.table) unsupported("Etnia: grupo étnico");
    if (f.etnia && fields.etnia.empty()) unsupported("Etnia");

    // Terms on the record's own columns.
    auto equal = [&](const std::string& name, const std::optional<std::string>& value) {
        Equal e;
        e.column = Column::of(records, name);
        auto stored = value ? dbf::encode(cp_, core::rtrim(*value)) : std::nullopt;
        // A value that is absent or cannot be encoded in the table's code page keeps its term,
        // marked impossible, so no row passes. Dropping the term would widen the report to every
        // row.
        e.possible = stored.has_value();
        if (stored) e.value = *stored;
        equals_.push_back(std::move(e));
    };
    if (f.level == 1) equal(fields.estab, fields.estabCode ? fields.estabCode(f.estab) : f.estab);
    if (f.servicio) equal(fields.servicio, f.servicio);
    if (f.personal) equal(fields.personal, f.personal);
    if (f.financiador) equal(fields.financiador, f.financiador);
    if (f.etnia) equal(fields.etnia, f.etnia);

    // Terms on related rows: worked out once per related row. A record without its
    // related row reads that row's fields as blank.
    auto relate = [&](const FilterFields::Related& to, const std::function<bool(const dbf::Record*)>& test) {
        // `passes` is indexed by the related table's row number, the one findRaw returns, and
        // `missing` holds the answer for a key that finds no row. The tables must not change once
        // the filter is built.
        Related r;
        r.table = to.table;
        r.key = Column::of(records, to.key);
        r.passes.resize(to.table->size());
        for (size_t i = 0; i < to.table->size(); ++i) r.passes[i] = test(&to.table->row(i));
        r.missing = test(nullptr);
        // The size before the push is this term's own position, and test() uses that position to
        // pick its memo slot; a term past the last slot is looked up each time.
        r.memo = KeyMemo<char>::fits(r.key.length) && related_.size() < Memo().keys_.size();
        related_.push_back(std::move(r));
    };
    auto text = [](const dbf::Record* row, const std::string& name) -> std::string {
        return row ? (*row)[name].text() : std::string();
    };

    const std::vector<std::string> categories = f.categories();
    const bool scopeOnAreas = (f.level >= 2 && f.level <= 4) || (f.level >= 6 && f.level <= 8);
    const std::array<std::string, 6>& a = fields.areaFields;
    // Codes are compared from the narrowest unit outwards, since each case falls through to its
    // parents: level 2 checks micro-network, network and directorate, and level 7 checks province
    // and department.
    auto inScope = [&, a](const dbf::Record* m) {
        switch (f.level) {
        case 2: if (!exactEquals(text(m, a[2]), f.mred)) return false; [[fallthrough]];
        case 3: if (!exactEquals(text(m, a[1]), f.red)) return false; [[fallthrough]];
        case 4: return exactEquals(text(m, a[0]), f.disa);
        case 8: if (!exactEquals(text(m, a[5]), f.dist)) return false; [[fallthrough]];
        case 7: if (!exactEquals(text(m, a[4]), f.prov)) return false; [[fallthrough]];
        case 6: return exactEquals(text(m, a[3]), f.dpto);
        default: return true;
        }
    };
    // False when no category is asked for, so callers must test for an empty list first.
    auto inCategory = [&](const dbf::Record* m) {
        std::string cat = text(m, "estccat");
        for (const std::string& c : categories)
            if (exactEquals(cat, c)) return true;
        return false;
    };
    // One look-up serves both when the scope and the category come from one row.
    const bool oneRow = fields.areas.table == fields.master.table && exactEquals(fields.areas.key, fields.master.key);
    if (oneRow && (scopeOnAreas || !categories.empty())) {
        relate(fields.areas, [&](const dbf::Record* m) { return inScope(m) && (categories.empty() || inCategory(m)); });
    } else {
        if (scopeOnAreas) relate(fields.areas, inScope);
        if (!categories.empty()) relate(fields.master, inCategory);
    }
    if (f.grupoProfesional || f.soloMedicos) {
        // Both criteria read the same profession, so they share one term and a professional must
        // meet each one that is set.
        relate(fields.medicos, [&](const dbf::Record* m) {
            std::string prof = text(m, "cod_prof");
            if (f.grupoProfesional && !exactEquals(prof, *f.grupoProfesional)) return false;
            return !f.soloMedicos || isPhysicianProfession(prof);
        });
    }
    if (f.grupoEtnico)
        relate(fields.etnias, [&](const dbf::Record* e) { return exactEquals(text(e, "codgen"), *f.grupoEtnico); });
}

bool RowFilter::relatedPasses(const Related& r, const char* row) const {
    // A negative index means that no related row has this key.
    const int i = r.table->findRaw(r.key.get(row), cp_);
    return i < 0 ? r.missing : r.passes[static_cast<size_t>(i)] != 0;
}

bool RowFilter::test(const char* row) const {
    // The record's own columns go first because they need no look-up, and a row outside the period
    // stops here.
    if (!ownTermsPass(row)) return false;
    for (const Related& r : related_)
        if (!relatedPasses(r, row)) return false;
    return true;
}

// A memo holds answers of this filter's terms by position, so it must not be reused with another
// filter.
bool RowFilter::test(const char* row, Memo& memo) const {
    if (!ownTermsPass(row)) return false;
    for (size_t k = 0; k < related_.size(); ++k) {
        const Related& r = related_[k];
        // The memo compares raw key bytes and knows nothing of the null flag, so a null key
        // bypasses it rather than share the answer of a real key with the same bytes.
        const bool passes = r.memo && !r.key.isNull(row)
                                ? memo.keys_[k].get(row + r.key.offset, r.key.length, [&] { return relatedPasses(r, row); })
                                : relatedPasses(r, row);
        if (!passes) return false;
    }
    return true;
}

// Lets a caller that already knows the related row replace the look-ups with one array read;
// ownTermsPass must still be applied to the record.
std::optional<std::vector<char>> RowFilter::relatedByRow(const RelatedTable& table, const StoredText& key) const {
    for (const Related& r : related_)
        if (r.table != &table || r.key.offset != key.offset || r.key.length != key.length) return std::nullopt;
    // The extra last element is for records without a related row. With three rows, passes 1,0,1
    // and 1,1,0 and both `missing` false, the result is 1,0,0,0. Without related terms every
    // element stays 1.
    std::vector<char> out(table.size() + 1, 1);
    for (const Related& r : related_) {
        for (size_t i = 0; i < table.size(); ++i) out[i] = out[i] && r.passes[i];
        out[table.size()] = out[table.size()] && r.missing;
    }
    return out;
}

}  // namespace reports
