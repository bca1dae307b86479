/*
 * Normalises codes in place: each function overwrites the string or slots it is given, and no
 * state is kept between calls. Table corrections go through remap, which runs rows from the header
 * over one value, while the other steps work on a code's shape or on an age. Nothing here joins
 * the shape steps to the tables, so the caller settles their order, and a code needs its final
 * shape before a table compares it.
 */
#include "shell/code_rules.h"

#include "core/text.h"

namespace shell::codes {
namespace {

std::string_view trimmed(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    return s.substr(b, e - b);
}

// Upper case in place; most codes are plain ASCII.
void toUpper(std::string& s) {
    bool ascii = true;
    for (char& c : s) {
        if (c & 0x80) ascii = false;
        else if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    if (!ascii) s = core::upper(s);
}

// "fill" followed by the trimmed code, its last two characters.
void padWith(std::string& code, std::string_view fill) {
    std::string padded(fill);
    padded.append(trimmed(code));
    size_t n = core::utf8Length(padded);
    // A single "7" with fill "00" gives "007" and then "07"; an empty code with fill "0" stays
    // "0".
    code.assign(n <= 2 ? std::string_view(padded) : core::utf8Substr(padded, n - 2, 2));
}

}  // namespace

bool remap(std::string& value, std::span<const Remap> rows, Compare how) {
    bool changed = false;
    for (const Remap& r : rows) {
        // Taken again for each row, because an assignment replaces the text under the view and
        // later rows must see the new code. Row order therefore matters: in kMotives "04" becomes
        // "08" before "01" becomes "04", so an old "01" stops at "04".
        std::string_view v = how == Compare::Trimmed ? trimmed(value) : core::rtrimView(value);
        if (v != r.from) continue;
        value.assign(r.to);
        changed = true;
    }
    return changed;
}

void hospitalServiceByAge(std::string& ups, std::string_view tipoedad, double edad) {
    if (ups != "19" && ups != "29" && ups != "51") return;
    if (tipoedad == "1") ups = edad >= 18 ? "241800" : "242500";
    else if (tipoedad == "2" || tipoedad == "3" || tipoedad == "4") ups = "242500";
}

void padFinancier(std::string& financia) { padWith(financia, "0"); }

void padTwoDigits(std::string& code) { padWith(code, "00"); }

void upperCase(std::span<std::string> slots) {
    for (std::string& s : slots) toUpper(s);
}

void removeStrayCharacters(std::span<std::string> slots) {
    for (char stray : kStrayCharacters)
        for (std::string& d : slots) {
            size_t at = d.find(stray);
            if (at == std::string::npos) continue;
            d.erase(at, 1);
            d = core::rtrim(d);
        }
}

void completeThreeCharacters(std::span<std::string> slots) {
    for (std::string& d : slots) {
        std::string_view t = trimmed(d);
        if (core::utf8Length(t) == 3) d = std::string(t) + "X";
    }
}

void fixDiagnoses(std::span<std::string> slots) {
    // No corrected code is an old code of either group, so each slot changes at most once.
    for (std::string& d : slots) remap(d, kTrimmedDiagnosisFixes, Compare::Trimmed);
    for (std::string& d : slots) remap(d, kStoredDiagnosisFixes, Compare::Stored);
}

void fixOutpatientDiagnoses(std::span<std::string> slots) {
    const std::span<const Remap> group(kStoredDiagnosisFixes);
    const std::span<const Remap> more(kOutpatientDiagnosisFixes);
    for (std::string& d : slots) {
        remap(d, more.first(1), Compare::Stored);
        // The split goes by position: the first two rows must remain "A09X" and "A09".
        remap(d, group.first(2), Compare::Stored);   // through the "A09" row
        remap(d, more.subspan(1), Compare::Stored);
        remap(d, group.subspan(2), Compare::Stored);
    }
}

}  // namespace shell::codes
