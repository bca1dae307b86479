# The quality control and the flat export of months of 100,000 and 1,000,000 discharges,
# beside the engine's typed scan with an .xls write and the workbook layer's streamed write.
if(TARGET vak_exchange)
  add_executable(quality_bench ${CMAKE_CURRENT_LIST_DIR}/quality_bench.cc ${CMAKE_CURRENT_LIST_DIR}/bench_root.cc)
  target_link_libraries(quality_bench vak_exchange vak_demo benchmark::benchmark)
endif()
