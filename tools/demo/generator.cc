/*
 * Fills discharge and emergency tables with random records whose codes agree with each other and
 * with the patient's sex and age. Each run builds one Generator, which loads the catalogues, and
 * collects the keys already in the table before the first append. A record starts from an
 * establishment and a patient; the codes that patient may carry are then looked up, and diagnoses,
 * procedures, dates and the rest are drawn from them. A draw that leads to an empty pool or a used
 * key is dropped and started again, up to 200 times, before an exception ends the run. Every
 * choice takes numbers from one random engine, so adding, removing or moving a draw changes all
 * that follows for the same seed.
 */
#include "tools/demo/generator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/record_layout.h"
#include "tools/demo/catalog.h"

namespace demo {
namespace {

using detail::Catalogues;
using detail::Code;
using detail::Establishment;

// Entries are equally likely and pick() takes the length from the array type, so a list can grow
// with no other change.
const char* const kMaleNames[] = {
    "JUAN", "JOSE", "LUIS", "CARLOS", "JORGE", "MIGUEL", "PEDRO", "VICTOR", "JULIO", "CESAR",
    "MANUEL", "ROBERTO", "RICARDO", "FERNANDO", "ALBERTO", "RAUL", "EDWIN", "WILFREDO", "HUGO", "DANIEL",
    "DIEGO", "SEBASTIAN", "MATEO", "SANTIAGO", "ANGEL", "RENZO", "ALONSO", "FABRICIO", "ALEJANDRO", "NESTOR",
};
const char* const kFemaleNames[] = {
    "MARIA", "ROSA", "ANA", "CARMEN", "ELENA", "JULIA", "LUCIA", "GLADYS", "NANCY", "SONIA",
    "PATRICIA", "ISABEL", "TERESA", "FLOR", "MARTHA", "LILIANA", "ELIZABETH", "YOLANDA", "MILAGROS", "ROCIO",
    "CAMILA", "VALERIA", "XIMENA", "ALESSANDRA", "FERNANDA", "NICOLE", "KIARA", "ZOILA", "BRIGIDA", "NOEMI",
};
const char* const kSurnames[] = {
    "QUISPE", "HUAMAN", "MAMANI", "FLORES", "RODRIGUEZ", "SANCHEZ", "GARCIA", "ROJAS", "GONZALES", "CHAVEZ",
    "RAMOS", "TORRES", "DIAZ", "MENDOZA", "VASQUEZ", "CASTILLO", "ESPINOZA", "RAMIREZ", "LOPEZ", "CONDORI",
    "VARGAS", "PEREZ", "HUANCA", "TICONA", "CCAHUANA", "YUPANQUI", "PAREDES", "SALAZAR", "VILCA", "CHOQUE",
    "NUÑEZ", "PEÑA", "MUÑOZ", "IBAÑEZ", "CASTAÑEDA", "LLANOS", "PALOMINO", "INGA", "POMA", "AQUINO",
};
const char* const kStreets[] = {
    "AV LOS ALAMOS", "JR LAS ORQUIDEAS", "CALLE LOS PINOS", "AV REVOLUCION", "JR HUANCAVELICA", "PSJE SAN MARTIN",
    "AV CENTRAL", "JR AYACUCHO", "AV MARIATEGUI", "CALLE LAS GARDENIAS", "JR JUNIN", "AV PACHACUTEC",
};

// Local date, not UTC. The tm fields count years from 1900 and months from 0, hence the two
// additions.
dbf::Date todayDate() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

// Milliseconds since local midnight, in whole seconds: 13:05:10 gives 47110000.
int32_t nowMillis() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return ((tm.tm_hour * 60 + tm.tm_min) * 60 + tm.tm_sec) * 1000;
}

// Going through the day number handles month ends and leap years, and n may be negative: 2 March
// 2023 less 3 days is 27 February.
dbf::Date addDays(const dbf::Date& d, int64_t n) { return dbf::Date::fromJulianDay(d.julianDay() + n); }

// Takes minutes since midnight, so 545 gives "09:05". Nothing wraps at 1440; callers keep the
// value below it.
std::string hhmm(int minutes) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", minutes / 60, minutes % 60);
    return buf;
}

std::string category(const std::string& code) { return code.substr(0, 3); }
// Inclusive comparison by text order. Callers cut the code to three characters first, because
// "O842" sorts after "O84" and would fall outside a range that ends there.
bool between(const std::string& s, const char* lo, const char* hi) { return s >= lo && s <= hi; }
bool isDelivery(const std::string& code) { return between(category(code), "O80", "O84"); }
bool isOncology(const std::string& code) {
    std::string c = category(code);
    return between(c, "C00", "C97") || between(c, "D00", "D09") || between(c, "D37", "D48");
}

// Age is a number in the unit ageType names, so the two must be read together: 5 may be years,
// months, days or hours.
struct Patient {
    std::string sexo, ageType;
    int age = 0;
    // The age in days the save compares a stay with: years of 365 days, months of 30,
    // and any age in hours as one day.
    int ageDays() const {
        if (ageType == "1") return age * 365;
        if (ageType == "2") return age * 30;
        if (ageType == "3") return age;
        return 1;
    }
    // Ages in months, days or hours count as a child whatever their number.
    bool child() const { return ageType != "1" || age < 15; }
};

// The codes one kind of patient may carry, by sex and age.
struct Admitted {
    // The pointers lead into the lists of Generator::cat_, which must not grow or be reordered
    // once these are filled. One code can stand in several lists at once.
    std::vector<const Code*> plain, delivery, oncology, injuries, poisonings, emergencyDx, obstetric;
    std::vector<const Code*> externalCauses, procedures, hospital, femaleHospital, emergency, femaleEmergency;
    // Emergency motives this patient can carry, and the external causes each requires.
    std::vector<std::string> motives;
    // Has an entry just for the motives that need an external cause, and no entry is empty.
    // emergency() relies on both: a failed lookup means the motive needs no cause.
    std::map<std::string, std::vector<const Code*>> causesFor;
};

// External-cause ranges that the emergency save requires for a motive (by first three characters).
const std::map<std::string, std::vector<std::pair<const char*, const char*>>> kMotiveRanges = {
    {"01", {{"W00", "X59"}}}, {"02", {{"W00", "X19"}}}, {"03", {{"V01", "V99"}}}, {"04", {{"X85", "Y09"}}},
    {"05", {{"X60", "X84"}}}, {"06", {{"X30", "X39"}}}, {"08", {{"X40", "X49"}, {"Y10", "Y34"}}},
};

// Holds the random engine, the catalogues and the lookups derived from them for one run. An
// instance must serve one kind of table, because put() remembers column positions by name alone.
class Generator {
public:
    // The year is checked before the catalogues are read, so a bad one fails without touching the
    // data folder. The lists that pick() will later draw from unconditionally are checked here
    // once, which lets the record methods skip those tests.
    Generator(const std::string& dataDir, int year, uint32_t seed) : rng_(seed), now_(todayDate()) {
        if (year < 1900) throw std::runtime_error("Año no válido: " + std::to_string(year));
        if (year > now_.year)
            throw std::runtime_error("El año " + std::to_string(year) + " es posterior al actual; "
                                     "los registros no pueden tener fechas futuras.");
        first_ = {year, 1, 1};
        // For the current year the range stops today: run on 10 March, it covers 1 January to 10
        // March.
        last_ = year == now_.year ? now_ : dbf::Date{year, 12, 31};
        cat_ = detail::loadCatalogues(dataDir, now_);
        if (cat_.establishments.empty())
            throw std::runtime_error("Ningún establecimiento de categoría I-3 a III-E de kabmesta.dbf tiene "
                                     "profesionales activos en medicos.dbf; no se pueden generar registros.");
        if (cat_.districts.empty()) throw std::runtime_error("dist.dbf no tiene distritos.");
        for (const auto* list : {&cat_.ethnicities, &cat_.financiers, &cat_.conditions})
            if (list->empty())
                throw std::runtime_error("Faltan etnias, financiadores activos o condiciones de egreso en los catálogos.");
        // Addresses of elements of cat_.procedures, so this must follow the load. If a code is
        // repeated, the last row wins.
        for (const Code& c : cat_.procedures) procByCode_[c.code] = &c;
        for (size_t i = 0; i < cat_.districts.size(); ++i) {
            const auto& d = cat_.districts[i];
            // Positions in cat_.districts rather than copies. The province key has its department
            // in front, in the same form residence() searches with.
            byProvince_[d.dpto + d.prov].push_back(i);
            byDepartment_[d.dpto].push_back(i);
        }
    }

    dbf::Record discharge(dbf::Table& t, std::unordered_set<std::string>& keys);
    dbf::Record emergency(dbf::Table& t, std::unordered_set<std::string>& keys);

private:
    // Both ends are included, and lo must not exceed hi.
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
    // The list must not be empty, since the range would then be 0 to -1. The result refers to an
    // element of the list itself.
    template <class T> const T& pick(const std::vector<T>& v) { return v[uniform(0, static_cast<int>(v.size()) - 1)]; }
    template <class T, size_t N> const T& pick(const T (&v)[N]) { return v[uniform(0, static_cast<int>(N) - 1)]; }

    // A code of the catalogue by the given weights; codes the weights do not name share restWeight.
    std::string preferred(const std::vector<std::string>& available,
                          std::initializer_list<std::pair<const char*, double>> weights, double restWeight = 0) {
        // Weights are relative and need not add up to 100. With "80" weighted 75, a restWeight of
        // 25 and five other codes available, each of those five gets 5. A named code the catalogue
        // lacks is ignored, and its share spreads over the others in proportion.
        std::vector<double> w(available.size(), 0);
        size_t unnamed = 0;
        for (size_t i = 0; i < available.size(); ++i) {
            bool named = false;
            for (const auto& [code, weight] : weights)
                if (available[i] == code) { w[i] = weight; named = true; }
            if (!named) ++unnamed;
        }
        for (size_t i = 0; i < available.size() && unnamed; ++i)
            if (w[i] == 0) w[i] = restWeight / unnamed;
        double total = 0;
        for (double x : w) total += x;
        // Reached when no available code is named and restWeight is 0; every code is then equally
        // likely. The list must not be empty.
        if (total <= 0) return pick(available);
        return available[std::discrete_distribution<size_t>(w.begin(), w.end())(rng_)];
    }
    bool has(const std::vector<std::string>& v, const std::string& code) const {
        return std::find(v.begin(), v.end(), code) != v.end();
    }

    Patient patient(bool mother);
    const Admitted& admitted(const Patient& p);
    std::string document(const Patient& p);
    std::string digits(int n) {
        std::string s;
        // The first digit runs from 1 to 9, so the number has no leading zero and keeps its n
        // digits if it is ever read as a number.
        for (int i = 0; i < n; ++i) s += char('0' + uniform(i == 0 ? 1 : 0, 9));
        return s;
    }
    std::string givenNames(const std::string& sexo) {
        auto one = [&] { return std::string(sexo == "1" ? pick(kMaleNames) : pick(kFemaleNames)); };
        std::string a = one();
        if (chance(0.45)) {
            std::string b = one();
            // A second name equal to the first is dropped, not redrawn, so with 30 names in a list
            // about 43.5% of people get two instead of 45%.
            if (b != a) a += " " + b;
        }
        return a;
    }
    std::string surnames() {
        std::string a = pick(kSurnames);
        // The second surname may repeat the first; one person in twenty has a single surname.
        if (chance(0.95)) a += std::string(" ") + pick(kSurnames);
        return a;
    }
    const detail::District& residence(const Establishment& e) {
        // One draw settles the distance from the establishment: 75% live in its province, 18% are
        // drawn from its whole department and 7% from the whole country. If the districts lack the
        // province, its share passes to the department, and if they lack the department too, to
        // the whole country.
        double r = std::uniform_real_distribution<double>(0, 1)(rng_);
        auto prov = byProvince_.find(e.dpto + e.prov);
        if (r < 0.75 && prov != byProvince_.end()) return cat_.districts[pick(prov->second)];
        auto dep = byDepartment_.find(e.dpto);
        if (r < 0.93 && dep != byDepartment_.end()) return cat_.districts[pick(dep->second)];
        return pick(cat_.districts);
    }
    const std::string& physician(const Establishment& e) {
        // Falls back on the wider staff list, which must have someone when there are no
        // physicians.
        return e.physicians.empty() ? pick(e.staff) : pick(e.physicians);
    }
    // Distinct codes from a pool, none of them in `taken`.
    std::vector<std::string> distinct(const std::vector<const Code*>& pool, int count, std::vector<std::string> taken) {
        std::vector<std::string> out;
        // At most eight tries per wanted code, so a small pool ends the loop and the result can be
        // shorter than count. A pool whose single code is already taken returns nothing after
        // eight tries for one code. With a count of 0 no random number is used.
        for (int tries = 0; static_cast<int>(out.size()) < count && tries < count * 8 && !pool.empty(); ++tries) {
            const std::string& c = pick(pool)->code;
            if (std::find(taken.begin(), taken.end(), c) != taken.end()) continue;
            // taken is the method's own copy, so the caller's list is unchanged and the caller has
            // to add the results itself.
            taken.push_back(c);
            out.push_back(c);
        }
        return out;
    }
    // Any day from first_ to last_, both included, with equal odds.
    dbf::Date day() { return addDays(first_, uniform(0, static_cast<int>(last_.julianDay() - first_.julianDay()))); }
    dbf::DateTime registered(const dbf::Date& discharge, int maxDelay) {
        // A discharge yesterday with a delay of 7 days would be registered in the future, so the
        // date is pulled back to today.
        dbf::Date d = addDays(discharge, uniform(0, maxDelay));
        if (d > now_) d = now_;
        // Between 07:30 and 19:30, drawn in seconds and then scaled; the largest value, 70200000,
        // fits an int32_t.
        int32_t ms = uniform(7 * 3600 + 1800, 19 * 3600 + 1800) * 1000;
        // On the current day the hour must not be later than now either, even if that puts it
        // before 07:30.
        if (d == now_) ms = std::min(ms, nowMillis());
        return {d, ms};
    }
    std::string numhc() { return std::to_string(uniform(100000, 99999999)); }
    // Sets a column by name; a column the table lacks (an older installation's table) is skipped.
    void put(dbf::Record& rec, std::string_view name, dbf::Value v) {
        // The position is looked up once per name, and a missing column is remembered too, as a
        // negative position.
        auto it = columns_.find(name);
        if (it == columns_.end()) it = columns_.emplace(name, rec.schema().index(name)).first;
        if (it->second >= 0) rec[static_cast<size_t>(it->second)] = std::move(v);
    }

    // The engine's sequence is fixed by the C++ standard, but the distributions built on it are
    // not, so a seed can give other records with another standard library.
    std::mt19937 rng_;
    dbf::Date now_, first_, last_;
    Catalogues cat_;
    std::map<std::string, const Code*> procByCode_;
    std::map<std::string, std::vector<size_t>> byProvince_, byDepartment_;
    // Filled on demand by admitted(). Entries are never removed, and a std::map keeps its elements
    // in place, so the references handed out stay valid as it grows.
    std::map<std::string, Admitted> admitted_;
    std::unordered_map<std::string_view, int> columns_;   // keys are the literals put() is called with
};

Patient Generator::patient(bool mother) {
    Patient p;
    if (mother) {
        p.sexo = "2";
        p.ageType = "1";
        double r = std::uniform_real_distribution<double>(0, 1)(rng_);
        // Mothers are 14 to 19 in 10% of cases, 20 to 39 in 85% and 40 to 44 in 5%, always in
        // years.
        p.age = r < 0.10 ? uniform(14, 19) : r < 0.95 ? uniform(20, 39) : uniform(40, 44);
        return p;
    }
    p.sexo = chance(0.5) ? "1" : "2";
    double r = std::uniform_real_distribution<double>(0, 1)(rng_);
    // 80% have an age in years, 8% in months, 9% in days and 3% in hours. Each number starts at 1
    // and the months and hours stop short of the next unit (11 and 23), so no age is 0 and
    // ageDays() is at least 1.
    if (r < 0.80) {
        p.ageType = "1";
        double a = std::uniform_real_distribution<double>(0, 1)(rng_);
        // Shares among the ages in years: 18% up to 14, 37% from 15 to 44, 25% from 45 to 64 and
        // 20% from 65 to 95.
        p.age = a < 0.18 ? uniform(1, 14) : a < 0.55 ? uniform(15, 44) : a < 0.80 ? uniform(45, 64) : uniform(65, 95);
    } else if (r < 0.88) {
        p.ageType = "2"; p.age = uniform(1, 11);
    } else if (r < 0.97) {
        p.ageType = "3"; p.age = uniform(1, 28);
    } else {
        p.ageType = "4"; p.age = uniform(1, 23);
    }
    return p;
}

const Admitted& Generator::admitted(const Patient& p) {
    // Sex and age type take one character each here, so the key is unambiguous: "2134" is sex "2",
    // type "1", age 34.
    std::string key = p.sexo + p.ageType + std::to_string(p.age);
    auto found = admitted_.find(key);
    if (found != admitted_.end()) return found->second;
    Admitted a;
    auto fits = [&](const Code& c) { return c.limits.admits(p.sexo, p.ageType, p.age); };
    for (const Code& c : cat_.diagnoses) {
        if (!fits(c)) continue;
        // The lists overlap on purpose. An S52 code goes to plain, emergencyDx and injuries; a T40
        // code to those and poisonings; a C50 code to oncology and emergencyDx but not plain; an
        // O80 code to delivery alone. Keeping deliveries out of the other lists means an
        // additional diagnosis can never be a second delivery.
        bool delivery = isDelivery(c.code), oncology = isOncology(c.code);
        if (delivery) a.delivery.push_back(&c);
        else a.emergencyDx.push_back(&c);
        if (oncology) a.oncology.push_back(&c);
        if (!delivery && !oncology) a.plain.push_back(&c);
        if (c.code[0] == 'S' || c.code[0] == 'T') a.injuries.push_back(&c);
        if (between(category(c.code), "T36", "T65")) a.poisonings.push_back(&c);
        if (c.code[0] == 'O' && !delivery) a.obstetric.push_back(&c);
    }
    for (const Code& c : cat_.externalCauses)
        if (fits(c)) a.externalCauses.push_back(&c);
    // Delivery procedures and outcomes come with a delivery, never at random.
    for (const Code& c : cat_.procedures)
        if (fits(c) && !c.code.starts_with("59") && !c.code.starts_with("Z37")) a.procedures.push_back(&c);
    for (const Code& c : cat_.hospitalServices)
        if (fits(c)) {
            a.hospital.push_back(&c);
            // A service restricted to women is listed a second time, so that deliveries and
            // obstetric emergencies can prefer it.
            if (c.limits.sexo == "2") a.femaleHospital.push_back(&c);
        }
    for (const Code& c : cat_.emergencyServices)
        if (fits(c)) {
            a.emergency.push_back(&c);
            if (c.limits.sexo == "2") a.femaleEmergency.push_back(&c);
        }
    for (const std::string& m : cat_.motives) {
        auto ranges = kMotiveRanges.find(m);
        // A motive with ranges is offered only if the patient can carry both an injury and a
        // matching cause, because emergency() picks one of each without testing. Ranges of
        // different motives overlap: X45 serves both "01" and "08".
        if (ranges != kMotiveRanges.end()) {
            if (a.injuries.empty()) continue;
            std::vector<const Code*> causes;
            for (const Code* c : a.externalCauses)
                for (auto [lo, hi] : ranges->second)
                    if (between(category(c->code), lo, hi)) { causes.push_back(c); break; }
            if (causes.empty()) continue;
            a.causesFor[m] = std::move(causes);
            // Motive "10" needs an obstetric diagnosis, "07" and "11" are open to any patient, and
            // any other motive without ranges is left out.
            a.motives.push_back(m);
        } else if (m == "10" ? !a.obstetric.empty() : (m == "07" || m == "11")) {
            a.motives.push_back(m);
        }
    }
    // The reference is to the stored element, not to the local that was moved from.
    return admitted_.emplace(key, std::move(a)).first->second;
}

std::string Generator::document(const Patient& p) {
    std::string type;
    double r = std::uniform_real_distribution<double>(0, 1)(rng_);
    // Adults get type "1" in 92% of cases, "2" in 3%, "3" in 1% and "0" in 4%. Minors with an age
    // in years get "1" in 80%, and those under a year in 30%.
    if (p.ageType == "1" && p.age >= 18) type = r < 0.92 ? "1" : r < 0.95 ? "2" : r < 0.96 ? "3" : "0";
    else if (p.ageType == "1") type = r < 0.80 ? "1" : "0";
    else type = r < 0.30 ? "1" : "0";
    // A type the catalogue lacks is replaced by "0" or, failing that, "9". Both are returned bare,
    // with no number after them.
    if (!has(cat_.docTypes, type)) type = has(cat_.docTypes, "0") ? "0" : has(cat_.docTypes, "9") ? "9" : "";
    if (type.empty()) throw std::runtime_error("tipodoc.dbf no tiene los tipos de documento 0, 1 o 9.");
    // The type is the first character of the stored value and the number follows it, with a length
    // that depends on the type.
    if (type == "1") return type + digits(8);
    if (type == "2") return type + digits(9);
    if (type == "3") return type + digits(7);
    return type;
}

dbf::Record Generator::discharge(dbf::Table& t, std::unordered_set<std::string>& keys) {
    // Each attempt starts over with a new establishment and patient. Every test that can reject
    // one comes before its key is stored for good, so a dropped attempt leaves no key behind.
    for (int attempt = 0; attempt < 200; ++attempt) {
        const Establishment& e = pick(cat_.establishments);
        double r = std::uniform_real_distribution<double>(0, 1)(rng_);
        // One draw splits the cases: below 0.18 a delivery, from there to 0.23 an oncology case,
        // and the rest general.
        bool delivery = r < 0.18, oncology = !delivery && r < 0.23;
        Patient p = patient(delivery);
        const Admitted& a = admitted(p);
        const auto& dxPool = delivery ? a.delivery : oncology ? a.oncology : a.plain;
        // Without a service reserved for women, a delivery uses any service that admits the
        // patient.
        const auto& servicePool = delivery && !a.femaleHospital.empty() ? a.femaleHospital : a.hospital;
        if (dxPool.empty() || servicePool.empty()) continue;
        // An oncology record always carries a stage and a treatment, so both groups must have
        // codes. The T, N and M values are optional and are tested when written.
        if (oncology && (cat_.oncology["E"].empty() || cat_.oncology["TO"].empty())) continue;
        if (delivery && cat_.deliveryGroups.empty()) continue;

        // The main diagnosis must stay first: the birth count, the delivery procedure and the
        // outcome are all read from dx[0].
        std::vector<std::string> dx = {pick(dxPool)->code};
        // Multiple births are rare; most deliveries redraw away from them.
        for (int tries = 0; delivery && dx[0].starts_with("O84") && tries < 8 && !chance(0.05); ++tries)
            dx[0] = pick(dxPool)->code;
        // None, one, two or three additional diagnoses in 40%, 35%, 18% and 7% of cases. With the
        // main one that makes four at most, the number of columns there are.
        double k = std::uniform_real_distribution<double>(0, 1)(rng_);
        for (const std::string& c : distinct(a.plain, k < 0.40 ? 0 : k < 0.75 ? 1 : k < 0.93 ? 2 : 3, dx)) dx.push_back(c);

        std::vector<std::string> causes;
        // An additional diagnosis counts as well, so a general case or a delivery can also carry
        // external causes.
        bool injury = std::any_of(dx.begin(), dx.end(), [](const std::string& c) { return c[0] == 'S' || c[0] == 'T'; });
        if (injury && chance(0.70)) causes = distinct(a.externalCauses, chance(0.15) ? 2 : 1, {});

        int stay;
        if (delivery) stay = uniform(1, 3);
        else {
            double s = std::uniform_real_distribution<double>(0, 1)(rng_);
            stay = s < 0.55 ? uniform(1, 3) : s < 0.85 ? uniform(4, 7) : s < 0.97 ? uniform(8, 20) : uniform(21, 45);
        }
        // A stay cannot be longer than the patient's life: a baby of 5 days stays 5 at most, and
        // one of some hours stays 1.
        stay = std::min(stay, std::max(1, p.ageDays()));
        dbf::Date fecegr = day();
        // The requested year governs the discharge. A discharge on 2 January after 5 days was
        // admitted on 28 December of the year before.
        dbf::Date fecing = addDays(fecegr, -stay);

        std::vector<std::string> procs;
        int liveBirths = 0, stillBirths = 0;
        if (delivery) {
            bool multiple = dx[0].starts_with("O84");
            // Twins in 90% of multiple deliveries, triplets in the rest.
            int total = multiple ? (chance(0.9) ? 2 : 3) : 1;
            // At most one stillbirth per delivery. In a single delivery that leaves no live birth.
            stillBirths = chance(0.04) ? 1 : 0;
            liveBirths = total - stillBirths;
            bool cesarean = dx[0].starts_with("O82") || dx[0] == "O842";
            // The outcome code has to agree with the two counts: twins with one stillbirth leave
            // one live birth and give "Z373", and triplets all born alive give "Z375".
            const char* outcome = total == 1 ? (liveBirths ? "Z370" : "Z371")
                                : total == 2 ? (stillBirths ? "Z373" : "Z372")
                                             : (stillBirths ? "Z376" : "Z375");
            for (const char* c : {cesarean ? "59510" : "59400", outcome}) {
                // A code that the catalogue lacks, or that does not admit this patient, is left
                // out without rejecting the record.
                auto found = procByCode_.find(c);
                if (found != procByCode_.end() && found->second->limits.admits(p.sexo, p.ageType, p.age))
                    procs.push_back(c);
            }
        }
        double q = std::uniform_real_distribution<double>(0, 1)(rng_);
        // Two delivery codes and three random ones would make five, so the size test keeps procs
        // to its four columns. The delivery codes come first and are never the ones dropped.
        for (const std::string& c : distinct(a.procedures, q < 0.45 ? 0 : q < 0.80 ? 1 : q < 0.95 ? 2 : 3, procs))
            if (procs.size() < 4) procs.push_back(c);

        std::string hc;
        for (int tries = 0; tries < 20; ++tries) {
            hc = numhc();
            // The text must match what existingKeys() builds from a stored row: the same parts in
            // the same order, with "|" between them and the date as a day number. insert() both
            // tests and reserves the key.
            if (keys.insert(e.code + "|" + hc + "|" + std::to_string(fecing.julianDay())).second) break;
            hc.clear();
        }
        // Twenty numbers in a row were taken, so the attempt is given up.
        if (hc.empty()) continue;

        const detail::District& home = residence(e);
        dbf::Record rec = t.blankRecord();
        put(rec, "renipress", e.code);
        put(rec, "e_ubig", e.dpto + e.prov + e.dist);
        put(rec, "e_cdpto", e.dpto);
        put(rec, "e_cprov", e.prov);
        put(rec, "e_cdist", e.dist);
        put(rec, "cod_disa", e.disa);
        put(rec, "cod_red", e.red);
        put(rec, "cod_mred", e.mred);
        put(rec, "numhc", hc);
        put(rec, "nomb", givenNames(p.sexo));
        put(rec, "apell", surnames());
        put(rec, "doc_iden", document(p));
        // Code "80" gets 75% and the other ethnicities share 25% evenly.
        put(rec, "etnia", preferred(cat_.ethnicities, {{"80", 75}}, 25));
        put(rec, "sexo", p.sexo);
        put(rec, "edad", p.age);
        put(rec, "tipoedad", p.ageType);
        put(rec, "ubigeo", home.ubigeo);
        put(rec, "cdpto", home.dpto);
        put(rec, "cprov", home.prov);
        put(rec, "cdist", home.dist);
        put(rec, "fecing", fecing);
        put(rec, "fecegr", fecegr);
        // Equals the days between fecing and fecegr, since the admission date was derived from it.
        put(rec, "totalest", stay);
        put(rec, "ups", pick(servicePool)->code);
        put(rec, "condicion", preferred(cat_.conditions, {{"1", 85}, {"2", 5}, {"3", 5}, {"5", 4}, {"4", 1}}));
        put(rec, "financia", preferred(cat_.financiers, {{"02", 65}, {"01", 10}, {"03", 6}}, 19));
        const char* dxColumns[] = {"coddiag1", "coddiag2", "coddiag3", "coddiag4"};
        for (size_t i = 0; i < dx.size(); ++i) put(rec, dxColumns[i], dx[i]);
        const char* causeColumns[] = {"cemorb1", "cemorb2"};
        for (size_t i = 0; i < causes.size(); ++i) put(rec, causeColumns[i], causes[i]);
        const char* procColumns[] = {"codcpt1", "codcpt2", "codcpt3", "codcpt4"};
        for (size_t i = 0; i < procs.size(); ++i) put(rec, procColumns[i], procs[i]);
        if (oncology) {
            put(rec, "estadio", pick(cat_.oncology["E"]));
            const std::pair<const char*, const char*> tnm[] = {{"T", "valor_t"}, {"N", "valor_n"}, {"M", "valor_m"}};
            for (auto [group, column] : tnm)
                if (!cat_.oncology[group].empty() && chance(0.7)) put(rec, column, pick(cat_.oncology[group]));
            put(rec, "tratamien", pick(cat_.oncology["TO"]));
        }
        if (delivery) {
            // Quality control accepts only a physician or an obstetrician as the attendant.
            put(rec, "prof_parto", preferred(cat_.deliveryGroups, {{"2", 60}, {"1", 40}}));
            // The day of admission or the next one. Stays here last at least one day, so the
            // delivery never falls after the discharge.
            put(rec, "fecparto", addDays(fecing, uniform(0, std::min(1, stay))));
            put(rec, "rnvivo", liveBirths);
            put(rec, "rnmuerto", stillBirths);
        }
        put(rec, "codpsal", physician(e));
        put(rec, "fechareg", registered(fecegr, 7));
        put(rec, "estado", 1);
        return rec;
    }
    throw std::runtime_error("No se pudo generar un egreso válido con los catálogos de la carpeta de datos "
                             "(diagnósticos o servicios que admitan al paciente).");
}

dbf::Record Generator::emergency(dbf::Table& t, std::unordered_set<std::string>& keys) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        const Establishment& e = pick(cat_.establishments);
        Patient p = patient(false);
        const Admitted& a = admitted(p);
        // All three pools are drawn from further down, so each must have something.
        if (a.emergency.empty() || a.emergencyDx.empty() || a.motives.empty()) continue;
        // The weights apply among the motives this patient can have. If "10" is the only one
        // missing, "07" rises from 55 in 100 to 55 in 96, about 57%.
        std::string motive = preferred(a.motives, {{"07", 55}, {"01", 14}, {"03", 8}, {"04", 6}, {"02", 4},
                                                  {"08", 3}, {"05", 2}, {"06", 1}, {"10", 4}, {"11", 3}});

        std::vector<std::string> dx;
        auto causes = a.causesFor.find(motive);
        if (causes != a.causesFor.end()) {
            // Motive "08" prefers a poisoning as its main diagnosis and falls back on any injury.
            // The list of injuries cannot be empty here, because admitted() offers these motives
            // only when it has codes.
            const auto& injuries = motive == "08" && !a.poisonings.empty() ? a.poisonings : a.injuries;
            dx = {pick(injuries)->code, pick(causes->second)->code};
        } else {
            dx = {pick(motive == "10" ? a.obstetric : a.emergencyDx)->code};
        }
        double k = std::uniform_real_distribution<double>(0, 1)(rng_);
        // Up to two more, so the injury and its cause still fit with them in the four diagnosis
        // columns.
        for (const std::string& c : distinct(a.emergencyDx, k < 0.6 ? 0 : k < 0.9 ? 1 : 2, dx)) dx.push_back(c);
        double q = std::uniform_real_distribution<double>(0, 1)(rng_);
        std::vector<std::string> procs = distinct(a.procedures, q < 0.6 ? 0 : q < 0.9 ? 1 : 2, {});
        const auto& servicePool = motive == "10" && !a.femaleEmergency.empty() ? a.femaleEmergency : a.emergency;

        // Condition and the destination the save ties to it.
        std::string condition, destination, destService, destEstab;
        // Condition and destination are redrawn together, so a condition whose destination is not
        // in the catalogue is never kept. Both details are cleared each time, lest a rejected try
        // leave its service or establishment in the record.
        for (int tries = 0; tries < 10 && destination.empty(); ++tries) {
            destService.clear();
            destEstab.clear();
            condition = preferred(cat_.conditions, {{"1", 80}, {"2", 3}, {"3", 13}, {"4", 2}, {"5", 2}});
            if (condition == "1" || condition == "2") destination = "01";
            else if (condition == "4") destination = "04";
            else if (condition == "5") destination = "05";
            else if (condition == "3") {
                // Condition "3" goes either to a hospital service of the same establishment or to
                // another establishment, and just one of destService and destEstab is filled.
                if (has(cat_.destinations, "02") && !a.hospital.empty() && chance(0.6)) {
                    destination = "02";
                    destService = pick(a.hospital)->code;
                } else {
                    // Draws again while it hits the patient's own establishment, for 20 tries at
                    // most.
                    for (int pickTries = 0; pickTries < 20 && (destEstab.empty() || destEstab == e.code); ++pickTries)
                        destEstab = pick(cat_.allEstablishments);
                    // A referral needs a code of ten characters; otherwise the destination stays
                    // empty and the next try begins.
                    if (destEstab.size() == 10 && destEstab != e.code) destination = "03";
                    else destEstab.clear();
                }
            }
            if (!destination.empty() && !has(cat_.destinations, destination)) destination.clear();
        }
        if (destination.empty()) continue;

        double s = std::uniform_real_distribution<double>(0, 1)(rng_);
        // 78% leave the same day, 15% after one day, 5% after two and 2% after three.
        int stay = s < 0.78 ? 0 : s < 0.93 ? 1 : s < 0.98 ? 2 : 3;
        stay = std::min(stay, p.ageDays());
        bool observed = stay >= 1 ? chance(0.95) : chance(0.10);
        dbf::Date fecegr = day();
        dbf::Date fecate = addDays(fecegr, -stay);
        // Hours keep the order the form checks on one day: discharge at least five minutes
        // after the attention, observation inside the stay.
        int attention = uniform(0, observed ? 21 * 60 + 59 : stay == 0 ? 22 * 60 : 23 * 60 + 59);
        // An observed patient arrives by 21:59, so observation starts by 22:59, still on the day
        // of attention that ofecing records.
        int obsIn = attention + uniform(0, 60);
        // On a one-day visit the discharge comes at least 30 minutes after the last event.
        // Observation starting at 22:59 can end from 23:29, and an unobserved arrival at 22:00 is
        // cut off at 23:59. With a longer stay the discharge is on a later date, so any hour will
        // do.
        int leave = stay == 0 ? std::min(23 * 60 + 59, (observed ? obsIn : attention) + uniform(30, 240))
                              : uniform(0, 23 * 60 + 59);
        std::string hour = hhmm(attention);

        std::string hc;
        for (int tries = 0; tries < 20; ++tries) {
            hc = numhc();
            // The hour is part of the key here, so it must be settled first and written in the
            // same form as the horate column.
            if (keys.insert(e.code + "|" + hc + "|" + std::to_string(fecate.julianDay()) + "|" + hour).second) break;
            hc.clear();
        }
        if (hc.empty()) continue;

        const detail::District& home = residence(e);
        std::string noDocument = has(cat_.docTypes, "0") ? "0" : "9";
        std::string doc = document(p);
        dbf::Record rec = t.blankRecord();
        put(rec, "renipress", e.code);
        put(rec, "e_ubig", e.dpto + e.prov + e.dist);
        put(rec, "cod_disa", e.disa);
        put(rec, "cod_red", e.red);
        put(rec, "cod_mred", e.mred);
        put(rec, "fecate", fecate);
        put(rec, "horate", hour);
        put(rec, "numhc", hc);
        put(rec, "doc_iden", doc);
        put(rec, "etnia", preferred(cat_.ethnicities, {{"80", 75}}, 25));
        // Half of the emergencies with motive "03" are charged to financier "04" when it is
        // available; the rest follow the usual weights.
        put(rec, "financia", motive == "03" && has(cat_.financiers, "04") && chance(0.5)
                                 ? std::string("04")
                                 : preferred(cat_.financiers, {{"02", 65}, {"01", 10}, {"03", 6}}, 19));
        put(rec, "sexo", p.sexo);
        put(rec, "edad", p.age);
        put(rec, "tipoedad", p.ageType);
        put(rec, "nomb", givenNames(p.sexo));
        put(rec, "apell", surnames());
        if (chance(0.85)) put(rec, "direcc", std::string(pick(kStreets)) + " " + std::to_string(uniform(1, 2500)));
        put(rec, "ubig_resha", home.ubigeo);
        // 15% come from a second draw around the establishment, which may turn out to be the home
        // district again.
        put(rec, "ubig_proce", chance(0.85) ? home.ubigeo : residence(e).ubigeo);
        // Also what a record without a companion carries. Children always have one, other patients
        // in 55% of cases.
        std::string companionDoc = noDocument;
        if (p.child() || chance(0.55)) {
            put(rec, "acompana", givenNames(chance(0.5) ? "1" : "2") + " " + surnames());
            if (has(cat_.docTypes, "1") && chance(0.85)) {
                // Patient and companion must not share a document, so an equal number is drawn
                // again.
                do companionDoc = "1" + digits(8); while (companionDoc == doc);
            }
        }
        put(rec, "adoc_iden", companionDoc);
        put(rec, "motaten", motive);
        // Just the motives with an external cause can happen away from home, in 30% of cases.
        put(rec, "sitocurren", causes != a.causesFor.end() && chance(0.3) ? residence(e).ubigeo : home.ubigeo);
        put(rec, "ups", pick(servicePool)->code);
        const char* dxColumns[] = {"coddiag1", "coddiag2", "coddiag3", "coddiag4"};
        const char* typeColumns[] = {"tipdiag1", "tipdiag2", "tipdiag3", "tipdiag4"};
        for (size_t i = 0; i < dx.size(); ++i) {
            put(rec, dxColumns[i], dx[i]);
            // The save stores an external cause as definitive.
            bool cause = std::string("VWXY").find(dx[i][0]) != std::string::npos;
            double d = std::uniform_real_distribution<double>(0, 1)(rng_);
            // Other diagnoses are "D" in 60% of cases, "P" in 35% and "R" in 5%.
            put(rec, typeColumns[i], std::string(cause || d < 0.60 ? "D" : d < 0.95 ? "P" : "R"));
        }
        const char* procColumns[] = {"codcpt1", "codcpt2", "codcpt3", "codcpt4"};
        for (size_t i = 0; i < procs.size(); ++i) put(rec, procColumns[i], procs[i]);
        put(rec, "condicion", condition);
        put(rec, "fecegr", fecegr);
        put(rec, "horegr", hhmm(leave));
        put(rec, "destino", destination);
        // This and des_ups are empty unless the destination calls for them.
        put(rec, "des_eess", destEstab);
        put(rec, "des_ups", destService);
        // Kept so that the observation below can name the same professional, as it does in at
        // least 70% of cases.
        const std::string& doctor = physician(e);
        put(rec, "codpsal", doctor);
        put(rec, "observ", observed ? 1 : 0);
        if (observed) {
            put(rec, "ofecing", fecate);
            put(rec, "ohoring", hhmm(obsIn));
            // Observation ends with the discharge itself, at the same date and hour.
            put(rec, "ofecegr", fecegr);
            put(rec, "ohoregr", hhmm(leave));
            put(rec, "ocama", "OBS" + std::to_string(uniform(10, 40)));
            put(rec, "ocodpsal", chance(0.7) ? doctor : physician(e));
            // The main diagnosis in 60% of cases, otherwise any emergency one. At most one more is
            // added, which fills the two columns.
            std::vector<std::string> obs = {chance(0.6) ? dx[0] : pick(a.emergencyDx)->code};
            for (const std::string& c : distinct(a.emergencyDx, chance(0.3) ? 1 : 0, obs)) obs.push_back(c);
            put(rec, "ocoddiag1", obs[0]);
            if (obs.size() > 1) put(rec, "ocoddiag2", obs[1]);
        }
        // As the maintenance clean-up writes it: days from attention to discharge, 0 counted as 1.
        put(rec, "totalest", std::max(1, stay));
        put(rec, "fechareg", registered(fecegr, 3));
        put(rec, "estado", 1);
        // An empty catalogue leaves this blank, and form_ing likewise, instead of rejecting the
        // record; preferred() cannot take an empty list.
        put(rec, "prioridad", cat_.priorities.empty() ? std::string()
                                  : preferred(cat_.priorities, {{"1", 5}, {"2", 20}, {"3", 40}, {"4", 35}}));
        put(rec, "form_ing", cat_.arrivals.empty() ? std::string()
                                 : preferred(cat_.arrivals, {{"1", 70}, {"2", 15}, {"3", 10}, {"4", 3}, {"5", 2}}));
        return rec;
    }
    throw std::runtime_error("No se pudo generar una emergencia válida con los catálogos de la carpeta de datos "
                             "(diagnósticos, motivos o servicios que admitan al paciente).");
}

// Keys already in the table, so that appended records never repeat one.
std::unordered_set<std::string> existingKeys(dbf::Table& t, const std::vector<std::string>& columns) {
    std::vector<int> idx;
    // The columns come in the order of the layout's key, which the record methods have to follow
    // when they build theirs.
    for (const std::string& c : columns) idx.push_back(t.fieldIndex(c));
    std::unordered_set<std::string> keys;
    t.forEach([&](const dbf::RowView& r) {
        std::string key;
        for (size_t i = 0; i < idx.size(); ++i) {
            if (i) key += '|';
            // A missing column adds an empty part but keeps its separator, so the parts after it
            // stay in place.
            if (idx[i] < 0) continue;
            const dbf::Field& f = t.fields()[idx[i]];
            // As a day number, the form in which new keys write their dates.
            if (f.type == dbf::FieldType::Date) key += std::to_string(r.date(idx[i]).julianDay());
            else {
                // Stored text may be padded with blanks that new keys do not have, so they are cut
                // before comparing.
                std::string s = r.text(idx[i]);
                while (!s.empty() && s.back() == ' ') s.pop_back();
                key += s;
            }
        }
        keys.insert(std::move(key));
    });
    return keys;
}

}  // namespace

void generateDischarges(dbf::Table& egresos, const std::string& dataDir, size_t n, int year, uint32_t seed) {
    Generator g(dataDir, year, seed);
    auto keys = existingKeys(egresos, core::layouts::egresos().key());
    // Records are appended one by one, so if a later one throws, the earlier ones are already in
    // the table. keys also gains each new key, which keeps the records of one run apart from each
    // other.
    for (size_t i = 0; i < n; ++i) egresos.append(g.discharge(egresos, keys));
}

void generateEmergencies(dbf::Table& emergencias, const std::string& dataDir, size_t n, int year, uint32_t seed) {
    // A Generator of its own, since the column positions remembered for discharges would not fit
    // this table.
    Generator g(dataDir, year, seed);
    auto keys = existingKeys(emergencias, core::layouts::emergencias().key());
    for (size_t i = 0; i < n; ++i) emergencias.append(g.emergency(emergencias, keys));
}

}  // namespace demo
