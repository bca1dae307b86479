# The diagnosis look-up over a full-size CIE-10 catalogue: opening and each search.
add_executable(lookups_bench ${CMAKE_CURRENT_LIST_DIR}/lookups_bench.cc)
target_link_libraries(lookups_bench vak_lookups benchmark::benchmark)
