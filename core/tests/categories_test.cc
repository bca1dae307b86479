/*
 * Pins the category check to eight exact codes: case and leading blanks count, while trailing
 * blanks do not, so "II-1  " passes.
 */
#include "core/categories.h"

#include <gtest/gtest.h>

TEST(Categories, TheEightHospitalCategoriesComparedWhole) {
    for (const char* c : {"I-3", "I-4", "II-1", "II-2", "II-E", "III-1", "III-2", "III-E", "II-1  "})
        EXPECT_TRUE(core::isHospitalCategory(c)) << c;
    for (const char* c : {"I-1", "I-2", "II", "III-", "ii-1", " II-1", "", "III-1X"})
        EXPECT_FALSE(core::isHospitalCategory(c)) << c;
}
