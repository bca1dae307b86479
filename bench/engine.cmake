find_package(SQLite3 REQUIRED)
add_executable(engine_bench ${CMAKE_CURRENT_LIST_DIR}/engine_bench.cc ${CMAKE_CURRENT_LIST_DIR}/bench_root.cc)
target_link_libraries(engine_bench vak_dbf vak_demo SQLite::SQLite3 benchmark::benchmark)
