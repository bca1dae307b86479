/*
 * Appends synthetic attentions to the open qor table. One counter walks the combinations of
 * vaccine slot, age and record shape, while a seeded generator draws the place, date and remaining
 * codes from catalogues loaded out of the data folder. Arguments, catalogues and column positions
 * are checked before the first append, so a failure there adds no rows. The caller opens and
 * closes the table.
 */
#include "tools/demo/attentions.h"

#include <ctime>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "tools/demo/catalog.h"

namespace demo {
namespace {

// Coded ages: days, months (50 + n) and years (100 + n), one or more inside every band
// the count columns use.
const int kAges[] = {1, 2, 52, 57, 101, 102, 103, 104, 106, 110, 113, 120, 135, 162, 170};
const char* const kVaccines[] = {"90585", "Z232", "90744", "Z246", "90713", "Z240", "90712", "90723",
                                 "Z276",  "Z2781", "Z251", "90669", "Z238", "90681", "Z268", "90657",
                                 "Z2511", "90707", "Z274", "Z243", "Z271", "90717", "90701", "90708"};
// The dose markers every vaccine slot takes in turn; the group markers stand as the
// slot's own marker only for influenza (90657) and yellow fever (90708), the vaccines
// whose columns count them there.
const char* const kDoses[] = {"", "1", "2", "3", "D1", "D2", "D3", "DU", "DA", "DDA", "B1", "B2", "B3", "BU", "BDA"};
// The list is built on the first call and then shared. It holds 24 codes times 15 doses, plus 3
// influenza and 6 yellow fever markers: 369 pairs. Its order matters, because the generator turns
// a counter into an index here.
const std::vector<std::pair<const char*, const char*>>& vaccineSlots() {
    static const std::vector<std::pair<const char*, const char*>> slots = [] {
        std::vector<std::pair<const char*, const char*>> v;
        for (const char* code : kVaccines)
            for (const char* dose : kDoses) v.emplace_back(code, dose);
        for (const char* m : {"G", "P", "ST"}) v.emplace_back("90657", m);
        for (const char* m : {"ST", "AER", "TER", "FRO", "RSA", "OTR"}) v.emplace_back("90708", m);
        return v;
    }();
    return slots;
}

struct Extra {
    const char* type;
    const char* code;
    const char* marker;
};
// The four shapes of the rest of the record: its sex and its other slots.
struct Shape {
    // The slots listed here go into positions 2 to 6 of the record, since position 1 belongs to
    // the vaccine.
    char sexo;
    std::vector<Extra> slots;
};
// The first shape has no extra slots, which makes the generator add a plain diagnosis instead. The
// order counts too: a caller asking for 2 shapes gets the first two rows.
const Shape kShapes[] = {
    {'M', {}},
    {'F', {{"D", "Z001", "G"}, {"D", "Z001", "AER"}, {"D", "Z001", "CE"}, {"D", "E119", ""}, {"R", "Z2061", ""}}},
    {'M', {{"D", "Z001", "ST"}, {"D", "Z001", "FRO"}, {"D", "Z001", "RSA"}, {"D", "Z001", "CE"}, {"R", "Z2061", "D1"}}},
    {'F', {{"D", "Z001", "P"}, {"D", "Z001", "HSH"}, {"D", "Z001", "OTR"}, {"D", "Z001", "TER"}, {"R", "C509", ""}}},
};

constexpr size_t kAgeCount = std::size(kAges);

dbf::Date today() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

// The vector must not be empty: size() - 1 would wrap round to the largest size_t. Callers test
// optional catalogues first. The result refers into the vector.
template <class T>
const T& pick(const std::vector<T>& v, std::mt19937& rng) {
    return v[std::uniform_int_distribution<size_t>(0, v.size() - 1)(rng)];
}

}  // namespace

// With 15 ages and 369 vaccine slots, one shape takes 5535 records, two take 11070 and four take
// 22140.
size_t attentionCombinations(int shapes) { return kAgeCount * vaccineSlots().size() * static_cast<size_t>(shapes); }

void generateAttentions(dbf::Table& qor, const std::string& dataDir, size_t n, int year, uint32_t seed, int shapes) {
    // The upper limit is the number of rows in kShapes, which the shape number indexes below.
    if (shapes < 1 || shapes > 4) throw std::runtime_error("Las formas de atención van de 1 a 4");
    const dbf::Date now = today();
    if (year > now.year) throw std::runtime_error("El año " + std::to_string(year) + " es posterior al actual");
    const detail::AttentionCatalogues cat = detail::loadAttentionCatalogues(dataDir);
    if (cat.establishments.empty()) throw std::runtime_error("La tabla establec.dbf no tiene establecimientos");
    std::mt19937 rng(seed);
    const dbf::Date first{year, 1, 1};
    const dbf::Date last = year == now.year ? now : dbf::Date{year, 12, 31};
    // Both ends can be drawn: 2013 gives 364 here, and offsets 0 to 364 reach its 365 dates. In
    // the current year the range stops at today.
    const int64_t days = last.julianDay() - first.julianDay();
    const size_t combinations = attentionCombinations(shapes);
    // Since the walk wraps round, any start still visits each combination once when n equals the
    // number of combinations.
    size_t at = std::uniform_int_distribution<size_t>(0, combinations - 1)(rng);
    const std::vector<std::string> attendance = {"N", "C", "R"};
    const std::vector<std::string> fichas = {"APP", "AMS", "AAA", "FAM", "000"};

    auto col = [&](const char* name) {
        const int i = qor.fieldIndex(name);
        if (i < 0) throw std::runtime_error(std::string("La tabla qor no tiene el campo ") + name);
        return i;
    };
    const int renipress = col("renipress"), cod_estab = col("cod_estab"), fecegr = col("fecegr"), edad = col("edad"),
              sexo = col("sexo"), establec = col("establec"), servicio = col("servicio"), fichafam = col("fichafam"),
              cod_servsa = col("cod_servsa"), cod_fina = col("cod_fina"), plaza = col("plaza"),
              cod_etni = col("cod_etni"), ups = col("ups"), financia = col("financia"), etnia = col("etnia");
    int diagnost[6], codigo[6], labconf[6];
    // Field names count from 1 and the arrays from 0, so index 0 holds the positions of diagnost1,
    // codigo1 and labconf1.
    for (int s = 0; s < 6; ++s) {
        const std::string i = std::to_string(s + 1);
        diagnost[s] = col(("diagnost" + i).c_str());
        codigo[s] = col(("codigo" + i).c_str());
        labconf[s] = col(("labconf" + i).c_str());
    }

    for (size_t k = 0; k < n; ++k, at = (at + 1) % combinations) {
        const size_t slots = vaccineSlots().size();
        // The counter is read as mixed digits: slot fastest, then age, then shape. For at = 6000,
        // 6000 % 369 = 96 picks code 90712 with marker D3, 6000 / 369 = 16 and 16 % 15 = 1 picks
        // age 2, and 6000 / 5535 = 1 picks the second shape.
        const auto& [code, marker] = vaccineSlots()[at % slots];
        const size_t age = at / slots % kAgeCount, shape = at / (slots * kAgeCount);
        dbf::Record r = qor.blankRecord();
        const auto& place = pick(cat.establishments, rng);
        r[renipress] = place.renipress;
        r[cod_estab] = place.codEstab;
        r[fecegr] = dbf::Date::fromJulianDay(first.julianDay() + std::uniform_int_distribution<int64_t>(0, days)(rng));
        r[edad] = static_cast<double>(kAges[age]);
        const Shape& sh = kShapes[shape];
        r[sexo] = std::string(1, sh.sexo);
        r[establec] = pick(attendance, rng);
        r[servicio] = pick(attendance, rng);
        r[fichafam] = pick(fichas, rng) + std::to_string(std::uniform_int_distribution<int>(1000, 9999)(rng));
        // One draw fills both columns, so they agree within the record. An empty catalogue leaves
        // them as blankRecord made them.
        if (!cat.services.empty()) r[cod_servsa] = r[ups] = pick(cat.services, rng);
        if (!cat.financiers.empty()) r[cod_fina] = r[financia] = pick(cat.financiers, rng);
        if (!cat.ethnicities.empty()) r[cod_etni] = r[etnia] = pick(cat.ethnicities, rng);
        if (!cat.posts.empty()) r[plaza] = std::stod(pick(cat.posts, rng));
        r[diagnost[0]] = std::string("D");
        r[codigo[0]] = std::string(code);
        r[labconf[0]] = std::string(marker);
        // The limit of 5 keeps s + 1 inside the six diagnosis slots.
        for (size_t s = 0; s < sh.slots.size() && s < 5; ++s) {
            r[diagnost[s + 1]] = std::string(sh.slots[s].type);
            r[codigo[s + 1]] = std::string(sh.slots[s].code);
            r[labconf[s + 1]] = std::string(sh.slots[s].marker);
        }
        // Applies to the first shape alone; the code is cut to six characters before it is stored.
        if (sh.slots.empty() && !cat.diagnoses.empty()) {
            r[diagnost[1]] = std::string("P");
            r[codigo[1]] = pick(cat.diagnoses, rng).substr(0, 6);
        }
        qor.append(r);
    }
}

}  // namespace demo
