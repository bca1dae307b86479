# Writing a 100,000 x 48 sheet with the workbook layer, beside Debian's
# libxlsxwriter writing the same cells (linked here only, as a yardstick).
find_package(PkgConfig REQUIRED)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
add_executable(workbook_bench ${CMAKE_CURRENT_LIST_DIR}/workbook_bench.cc)
target_link_libraries(workbook_bench PRIVATE vak_workbook benchmark::benchmark PkgConfig::XLSXWRITER)
