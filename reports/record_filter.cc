#include "reports/record_filter.h"

#include <bit>
#include <cstring>

#include "core/categories.h"
#include "core/text.h"
#include "dbf/error.h"

namespace reports {
namespace {

using core::exactEquals;

std::optional<std::string> unless(const std::string& value, const char* none) {
    if (exactEquals(value, none)) return std::nullopt;
    return value;
}

std::string dateText(const dbf::Date& d) {
    char b[16];
    std::snprintf(b, sizeof b, "%04d%02d%02d", d.year, d.month, d.day);
    return b;
}

uint64_t bigEndian(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(v);
    return v;
}

// The stored bytes of a D column are a real day: eight digits of a valid date.
bool realDay(const char* p) {
    int v[8];
    for (int i = 0; i < 8; ++i) {
        if (p[i] < '0' || p[i] > '9') return false;
        v[i] = p[i] - '0';
    }
    return dbf::Date{v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], v[4] * 10 + v[5], v[6] * 10 + v[7]}.valid();
}

}  // namespace

std::vector<std::string> RecordFilter::categories() const {
    if (category.size() == 1 && category[0] >= '1' && category[0] <= '8')
        return {std::string(core::kHospitalCategories[category[0] - '1'])};
    if (category == "9") return {std::begin(core::kHospitalCategories), std::end(core::kHospitalCategories)};
    return {};
}

RecordFilter FilterCad(const core::Session& s) {
    const core::ReportSettings& vm = s.vm;
    RecordFilter f;
    f.period = RecordFilter::Period{vm._vmfechaini, vm._vmfechafin};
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

bool isPhysicianProfession(std::string_view codProf) {
    std::string_view c = core::rtrimView(codProf);
    if (c == "43" || c == "45" || c == "51") return true;
    return c.size() == 2 && c >= "01" && c <= "22" && c[0] >= '0' && c[0] <= '9' && c[1] >= '0' && c[1] <= '9';
}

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
    if (int bit = s.nullBit(i); bit >= 0) {
        c.nullByte = s.nullFlagsOffset() + bit / 8;
        c.nullMask = static_cast<unsigned char>(1u << (bit % 8));
    }
    return c;
}

RowFilter::RowFilter(const RecordFilter& f, const dbf::Schema& records, const Relations& rel)
    : cp_(records.codePage()) {
    if (f.period) {
        period_ = true;
        fecegr_ = Column::of(records, "fecegr");
        if (records.fields()[records.index("fecegr")].type != dbf::FieldType::Date)
            throw dbf::Error(dbf::ErrorCode::BadValue, "", "El campo fecegr no es una fecha");
        from_ = bigEndian(dateText(f.period->from).c_str());
        to_ = bigEndian(dateText(f.period->to).c_str());
    }

    // Terms on the record's own columns.
    auto equal = [&](const char* name, const std::string& value) {
        Equal e;
        e.column = Column::of(records, name);
        auto stored = dbf::encode(cp_, core::rtrim(value));
        e.possible = stored.has_value();
        if (stored) e.value = *stored;
        equals_.push_back(std::move(e));
    };
    if (f.level == 1) equal("renipress", f.estab);
    if (f.servicio) equal("ups", *f.servicio);
    if (f.personal) equal("codpsal", *f.personal);
    if (f.financiador) equal("financia", *f.financiador);
    if (f.etnia) equal("etnia", *f.etnia);

    // Terms on related rows: worked out once per related row. A record without its
    // related row reads that row's fields as blank.
    auto relate = [&](const RelatedTable& table, const char* key, const std::function<bool(const dbf::Record*)>& test) {
        Related r;
        r.table = &table;
        r.key = Column::of(records, key);
        r.passes.resize(table.size());
        for (size_t i = 0; i < table.size(); ++i) r.passes[i] = test(&table.row(i));
        r.missing = test(nullptr);
        related_.push_back(std::move(r));
    };
    auto text = [](const dbf::Record* row, const char* name) -> std::string {
        return row ? (*row)[name].text() : std::string();
    };

    const std::vector<std::string> categories = f.categories();
    const bool scopeOnMaster = (f.level >= 2 && f.level <= 4) || (f.level >= 6 && f.level <= 8);
    if (scopeOnMaster || !categories.empty()) {
        relate(rel.kabmesta, "renipress", [&](const dbf::Record* m) {
            switch (f.level) {
            case 2: if (!exactEquals(text(m, "estcmicred"), f.mred)) return false; [[fallthrough]];
            case 3: if (!exactEquals(text(m, "estcred"), f.red)) return false; [[fallthrough]];
            case 4: if (!exactEquals(text(m, "estcdisa"), f.disa)) return false; break;
            case 8: if (!exactEquals(text(m, "estcdist"), f.dist)) return false; [[fallthrough]];
            case 7: if (!exactEquals(text(m, "estcprov"), f.prov)) return false; [[fallthrough]];
            case 6: if (!exactEquals(text(m, "estcdpto"), f.dpto)) return false; break;
            default: break;
            }
            if (categories.empty()) return true;
            std::string cat = text(m, "estccat");
            for (const std::string& c : categories)
                if (exactEquals(cat, c)) return true;
            return false;
        });
    }
    if (f.grupoProfesional || f.soloMedicos) {
        relate(rel.medicos, "codpsal", [&](const dbf::Record* m) {
            std::string prof = text(m, "cod_prof");
            if (f.grupoProfesional && !exactEquals(prof, *f.grupoProfesional)) return false;
            return !f.soloMedicos || isPhysicianProfession(prof);
        });
    }
    if (f.grupoEtnico) {
        relate(rel.etnias, "etnia",
               [&](const dbf::Record* e) { return exactEquals(text(e, "codgen"), *f.grupoEtnico); });
    }
}

bool RowFilter::inPeriod(const char* row) const {
    if (fecegr_.nullByte >= 0 && (static_cast<unsigned char>(row[fecegr_.nullByte]) & fecegr_.nullMask)) return false;
    const char* p = row + fecegr_.offset;
    // "yyyymmdd" orders as the dates do, and as its bytes read big-end first; only a
    // day inside the period is read whole.
    uint64_t day = bigEndian(p);
    if (day < from_ || day > to_) return false;
    return realDay(p);
}

bool RowFilter::test(const char* row) const {
    if (period_ && !inPeriod(row)) return false;
    for (const Equal& e : equals_)
        if (!e.possible || e.column.get(row) != e.value) return false;
    for (const Related& r : related_) {
        int i = r.table->findRaw(r.key.get(row), cp_);
        if (!(i < 0 ? r.missing : r.passes[static_cast<size_t>(i)])) return false;
    }
    return true;
}

}  // namespace reports
