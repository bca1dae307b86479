# The immunisation report at the directorate scope beside the engine's typed scan.
if(TARGET vak_reports)
  add_executable(outpatient_bench ${CMAKE_CURRENT_LIST_DIR}/outpatient_bench.cc ${CMAKE_CURRENT_LIST_DIR}/bench_root.cc
    ${CMAKE_CURRENT_LIST_DIR}/report_timing.cc)
  target_link_libraries(outpatient_bench vak_reports vak_demo benchmark::benchmark)
endif()
