/*
 * Looks a category up in the fixed list, one exactEquals comparison at a time.
 */
#include "core/categories.h"

#include "core/text.h"

namespace core {

bool isHospitalCategory(std::string_view category) {
    for (std::string_view c : kHospitalCategories)
        if (exactEquals(category, c)) return true;
    return false;
}

}  // namespace core
