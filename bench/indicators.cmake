# The monthly totals and the maternal report at the national scope beside the engine's typed scan.
if(TARGET vak_reports)
  add_executable(indicators_bench ${CMAKE_CURRENT_LIST_DIR}/indicators_bench.cc ${CMAKE_CURRENT_LIST_DIR}/bench_root.cc
    ${CMAKE_CURRENT_LIST_DIR}/report_timing.cc)
  target_link_libraries(indicators_bench vak_reports vak_demo benchmark::benchmark)
endif()
