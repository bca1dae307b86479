# The report source's record filter over a million discharges beside the engine's scan.
if(TARGET vak_reports)
  add_executable(reports_bench ${CMAKE_CURRENT_LIST_DIR}/reports_bench.cc ${CMAKE_CURRENT_LIST_DIR}/bench_root.cc)
  target_link_libraries(reports_bench vak_reports vak_demo benchmark::benchmark)
endif()
