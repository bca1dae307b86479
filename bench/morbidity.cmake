# The discharge morbidity report by sub-category beside the engine's typed scan.
if(TARGET vak_reports)
  add_executable(morbidity_bench ${CMAKE_CURRENT_LIST_DIR}/morbidity_bench.cc ${CMAKE_CURRENT_LIST_DIR}/bench_root.cc
    ${CMAKE_CURRENT_LIST_DIR}/report_timing.cc)
  target_link_libraries(morbidity_bench vak_reports vak_demo benchmark::benchmark)
endif()
