# The monthly send from a million records beside the engine's scan of them, and a
# directorate's month received into a million discharges and a million emergency
# attentions beside one flushed copy of those tables.
if(TARGET vak_exchange)
  add_executable(exchange_bench ${CMAKE_CURRENT_LIST_DIR}/exchange_bench.cc ${CMAKE_CURRENT_LIST_DIR}/bench_root.cc)
  target_link_libraries(exchange_bench vak_exchange vak_demo benchmark::benchmark)
endif()
