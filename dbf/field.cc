/*
 * Compares column names ignoring letter case, and definitions ignoring name and offset.
 */
#include "dbf/field.h"

#include <cctype>

namespace dbf {

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The unsigned char casts keep bytes above 127 in toupper's valid range.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool Field::sameDefinition(const Field& o) const {
    return type == o.type && length == o.length && decimals == o.decimals && nullable == o.nullable;
}

}  // namespace dbf
