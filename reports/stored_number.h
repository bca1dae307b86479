// A whole number read from the stored text of a numeric column during a scan.
#pragma once

#include <string_view>

#include "dbf/record.h"
#include "reports/record_filter.h"

namespace reports {

// Blanks and null read as 0; a value other than digits is decoded as the engine does.
inline long wholeNumber(const StoredText& c, const dbf::RowView& r, int field) {
    if (c.isNull(r.data())) return 0;
    const std::string_view raw(r.data() + c.offset, static_cast<size_t>(c.length));
    long v = 0;
    for (char ch : raw) {
        if (ch == ' ') continue;
        if (ch < '0' || ch > '9') return static_cast<long>(r.number(field));
        v = v * 10 + (ch - '0');
    }
    return v;
}

}  // namespace reports
