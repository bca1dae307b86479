/*
 * Pure checks over text and dates that share only constant tables, so a result depends on the
 * arguments alone. Codes are trimmed before they are compared. A refusal comes back as its
 * message, and passing is nullopt for the hour checks but an empty string for the document check.
 * The hour order check trusts its input, so hours go through hourRefusal first.
 */
#include "registration/emergency_rules.h"

#include <utility>
#include <vector>

#include "core/dates.h"
#include "core/text.h"

namespace registration {
namespace {

struct Range {
    const char* low;
    const char* high;
};

// Returns a reference into static storage, valid for the whole run. An unlisted motive gets the
// static empty list, so callers' loops simply do not run.
const std::vector<Range>& rangesOf(std::string_view motive) {
    static const std::vector<std::pair<std::string, std::vector<Range>>> kRanges = {
        {"01", {{"W00", "X59"}}}, {"02", {{"W00", "X19"}}}, {"03", {{"V01", "V99"}}},
        {"04", {{"X85", "Y09"}}}, {"05", {{"X60", "X84"}}}, {"06", {{"X30", "X39"}}},
        {"08", {{"X40", "X49"}, {"Y10", "Y34"}}}};
    static const std::vector<Range> none;
    const std::string m = core::trim(motive);
    for (const auto& [code, ranges] : kRanges)
        if (code == m) return ranges;
    return none;
}

// False for empty text, so a true result means std::stoi has digits to read.
bool digits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return !s.empty();
}

}  // namespace

bool valida_dx(std::string_view motive, const std::array<std::string, 3>& diagnoses) {
    for (const std::string& d : diagnoses) {
        // Cut to three characters so that plain string order works at the upper bound: "X599"
        // becomes "X59" and still falls within "W00" to "X59", where the full text would sort
        // after it.
        const std::string c = core::trim(d).substr(0, 3);
        if (c.empty()) continue;
        for (const Range& r : rangesOf(motive))
            if (c >= r.low && c <= r.high) return true;
    }
    return false;
}

std::string externalCauseRanges(std::string_view motive) {
    std::string out;
    for (const Range& r : rangesOf(motive)) {
        if (!out.empty()) out += '/';
        out += std::string(r.low) + "-" + r.high;
    }
    return out;
}

// A blank motive also gives true.
bool needsExternalCause(std::string_view motive) {
    const std::string m = core::trim(motive);
    return m != "07" && m != "10" && m != "11";
}

bool isEmptyHour(std::string_view hour) {
    for (char c : hour)
        if (c != ' ' && c != ':') return false;
    return true;
}

std::optional<std::string> hourRefusal(std::string_view hour) {
    // Tested before the shape, since an unfilled mask such as "  :  " would otherwise be refused
    // as a wrong hour. The result holds an empty string, which differs from nullopt.
    if (isEmptyHour(hour)) return std::string();
    const std::string h = core::trim(hour);
    if (h.size() < 5 || h[2] != ':' || !digits(std::string_view(h).substr(0, 2)) || !digits(std::string_view(h).substr(3, 2)))
        return std::string("Hora errada. VERIFIQUE");
    if (std::stoi(h.substr(0, 2)) > 23) return std::string("Hora errada. VERIFIQUE");
    if (std::stoi(h.substr(3, 2)) > 59) return std::string("Minutos errados. VERIFIQUE");
    return std::nullopt;
}

std::pair<int, int> hourParts(std::string_view hour) {
    const std::string h = core::trim(hour);
    auto part = [&](size_t at) {
        // An empty mask trims to ":", too short for either part, so both become 0.
        std::string p = h.size() >= at + 2 ? h.substr(at, 2) : "";
        return digits(p) ? std::stoi(p) : 0;
    };
    return {part(0), part(3)};
}

std::optional<std::string> hourOrderRefusal(std::string_view reference, std::string_view hour, const std::string& earlier,
                                            const std::string& minimum) {
    const auto [h1, m1] = hourParts(reference);
    const auto [h2, m2] = hourParts(hour);
    if (h2 < h1 || (h2 == h1 && m2 < m1)) return earlier;
    // With reference 10:00, 10:04 gives `minimum` and 10:05 passes.
    if (!minimum.empty() && h2 == h1 && m2 - m1 <= 4) return minimum;
    return std::nullopt;
}

bool destinationFits(std::string_view condition, std::string_view destination) {
    const std::string c = core::trim(condition).substr(0, 1);
    const std::string d = core::trim(destination);
    if (c == "1" || c == "2") return d == "01";
    if (c == "3") return d == "02" || d == "03";
    if (c == "4") return d == "04";
    if (c == "5") return d == "05";
    return true;
}

// Condition "3" allows two destinations, so none is selected for it.
std::string destinationOf(std::string_view condition) {
    const std::string c = core::trim(condition).substr(0, 1);
    if (c == "1" || c == "2") return "01";
    if (c == "4") return "04";
    if (c == "5") return "05";
    return "";
}

long daysOrZero(const dbf::Date& from, const dbf::Date& to) {
    return from.empty() || to.empty() ? 0 : core::daysBetween(from, to);
}

std::string documentRefusal(std::string_view type, std::string_view number, bool companion) {
    const std::string t = core::trim(type);
    // Counted in characters, not bytes. Types other than "1", "2" and "3" pass whatever the
    // length.
    const size_t n = core::utf8Length(core::trim(number));
    const char* whose = companion ? " del ACOMPAÑANTE" : "";
    if (t == "1" && n != 8) return std::string("Falta ingresar el Nro de DNI") + whose + ". VERIFIQUE";
    if (t == "2" && n != 9) return std::string("Falta ingresar el Nro de Carné") + whose + ". VERIFIQUE";
    if (t == "3" && n != 7) return std::string("Falta ingresar el Nro de Pasaporte") + whose + ". VERIFIQUE";
    return "";
}

}  // namespace registration
