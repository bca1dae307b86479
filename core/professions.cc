/*
 * Compares codes as text without trailing blanks; the digit tests reject codes like "1A", which
 * sorts between "01" and "22".
 */
#include "core/professions.h"

#include "core/text.h"

namespace core {

bool isPhysicianProfession(std::string_view codProf) {
    std::string_view c = rtrimView(codProf);
    if (c == "43" || c == "45" || c == "51") return true;
    return c.size() == 2 && c >= "01" && c <= "22" && c[0] >= '0' && c[0] <= '9' && c[1] >= '0' && c[1] <= '9';
}

}  // namespace core
