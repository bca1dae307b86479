# The discharge form's duplicate test, finder and save over a million discharges.
if(TARGET vak_registration)
  add_executable(registration_bench ${CMAKE_CURRENT_LIST_DIR}/registration_bench.cc ${CMAKE_CURRENT_LIST_DIR}/bench_root.cc)
  target_link_libraries(registration_bench vak_registration vak_demo benchmark::benchmark)
endif()
# The emergency form's duplicate test, opening, save and finder over a million attentions.
if(TARGET vak_registration)
  add_executable(emergency_bench ${CMAKE_CURRENT_LIST_DIR}/emergency_bench.cc ${CMAKE_CURRENT_LIST_DIR}/bench_root.cc)
  target_link_libraries(emergency_bench vak_registration vak_demo benchmark::benchmark)
endif()
