# The layer rule, said by the targets: each library's sources see only the folders of
# the libraries it links, so an include of a higher layer fails to compile.

# The subsystems in the order of their numbers: shell 1, lookups 2, registration 3 and
# 4, exchange 5, reports 6 to 9. A subsystem library may use core/ (and what core/
# uses) and the subsystems before it in this list.
set(VAK_SUBSYSTEMS shell lookups registration exchange reports)

# A folder of the build tree holding links to the given folders of the source tree,
# and only those: on an include path, they are all that can be included.
function(vak_view name out)
  set(view ${CMAKE_BINARY_DIR}/include-views/${name})
  file(MAKE_DIRECTORY ${view})
  foreach(folder ${ARGN})
    if(NOT EXISTS ${view}/${folder})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${view}/${folder} SYMBOLIC)
    endif()
  endforeach()
  set(${out} ${view} PARENT_SCOPE)
endfunction()

# Puts the given folders on the target's include path, for it and whoever links it.
function(vak_include_view target)
  vak_view(${target} view ${ARGN})
  target_include_directories(${target} PUBLIC ${view})
endfunction()

# A Qt-free subsystem library: every *.cc of its folder, linked to core and the given
# libraries, with one test executable of every tests/*_test.cc. Linking a subsystem
# that is not numbered below it stops the configuration.
function(vak_subsystem name)
  list(FIND VAK_SUBSYSTEMS ${name} mine)
  if(mine LESS 0)
    message(FATAL_ERROR "${name} no es un subsistema de VAK_SUBSYSTEMS")
  endif()
  foreach(lib ${ARGN})
    if(lib MATCHES "^vak_(.+)$")
      list(FIND VAK_SUBSYSTEMS ${CMAKE_MATCH_1} theirs)
      if(theirs GREATER_EQUAL mine)
        message(FATAL_ERROR "${name} no puede usar ${CMAKE_MATCH_1}: un subsistema usa solo core/ y los de número menor")
      endif()
    endif()
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  add_library(vak_${name} STATIC ${sources})
  target_link_libraries(vak_${name} PUBLIC vak_core ${ARGN})
  vak_include_view(vak_${name} ${name})
  if(VAK_TESTS)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cc)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests vak_${name} GTest::gtest_main)
    vak_discover_tests(${name}_tests)
  endif()
endfunction()
