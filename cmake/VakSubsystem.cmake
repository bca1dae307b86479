# A Qt-free subsystem library: every *.cc of its folder, linked to the given libraries,
# with one test executable of every tests/*_test.cc.
function(vak_subsystem name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  add_library(vak_${name} STATIC ${sources})
  target_link_libraries(vak_${name} PUBLIC ${ARGN})
  if(VAK_TESTS)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cc)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests vak_${name} GTest::gtest_main)
    vak_discover_tests(${name}_tests)
  endif()
endfunction()
