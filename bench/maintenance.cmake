# The record clean-up over a million discharges with 1% duplicates, beside a plain
# copy of the same file, and the whole maintenance run on a directorate-sized root.
add_executable(maintenance_bench ${CMAKE_CURRENT_LIST_DIR}/maintenance_bench.cc ${CMAKE_CURRENT_LIST_DIR}/bench_root.cc)
target_link_libraries(maintenance_bench vak_shell vak_demo benchmark::benchmark)
