# The quality control and the flat export of months of 100,000 and 1,000,000 discharges,
# beside the engine's typed scan with an .xls write, the workbook layer's streamed write
# and zlib deflating the export's own sheet on 8 threads (libzip reads it out).
if(TARGET vak_exchange)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(BENCH_ZIP REQUIRED IMPORTED_TARGET libzip zlib)
  add_executable(quality_bench ${CMAKE_CURRENT_LIST_DIR}/quality_bench.cc ${CMAKE_CURRENT_LIST_DIR}/bench_root.cc)
  target_link_libraries(quality_bench vak_exchange vak_demo benchmark::benchmark PkgConfig::BENCH_ZIP)
endif()
