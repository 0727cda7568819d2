# its_add_test(<name> SOURCES <files...> [PLUGINS <plug-in targets...>] [LIBS <targets...>])
#
# Builds a GoogleTest executable linked to its_test_harness and GTest::gtest_main and
# registers it as one ctest entry: a test binary decodes each of its frame groups once,
# so it runs as a whole rather than one ctest entry per test case.
# The executable depends on every plug-in of the build (plus those named in PLUGINS,
# which must be plug-in targets), so building it rebuilds what tshark will load.
function(its_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;PLUGINS;LIBS" ${ARGN})
  if(NOT T_SOURCES)
    message(FATAL_ERROR "its_add_test(${name}): SOURCES missing")
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE its_test_harness GTest::gtest_main ${T_LIBS})
  # -Wno-missing-field-initializers: Run is meant to be brace-initialised in part, {{"lumo"}}.
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  get_property(all_plugins GLOBAL PROPERTY ITS_PLUGINS)
  foreach(plugin IN LISTS T_PLUGINS)
    if(NOT TARGET ${plugin})
      message(FATAL_ERROR "its_add_test(${name}): plug-in target \"${plugin}\" does not exist")
    endif()
  endforeach()
  set(deps ${all_plugins} ${T_PLUGINS})
  list(REMOVE_DUPLICATES deps)
  if(deps)
    add_dependencies(${name} ${deps})
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 900)
endfunction()

# its_add_probe_plugin(<name> SOURCES <files...> [LIBS <targets...>] [DEFINITIONS <defs...>])
#
# A test-only plug-in (not installed) in its own folder <build>/<name>, where a test points
# tshark at it; it sees the plug-ins' headers.
function(its_add_probe_plugin name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS;DEFINITIONS" ${ARGN})
  add_library(${name} MODULE ${P_SOURCES})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/plugins)
  target_link_libraries(${name} PRIVATE ${P_LIBS} epan)
  if(P_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${P_DEFINITIONS})
  endif()
endfunction()

# its_add_tables_test(<proto> <PDU field> <fields> <subtrees> [<PDU subtree position>]): the generated
# tables of one plug-in; the entry PDU's subtree is the second of the array unless told otherwise.
function(its_add_tables_test proto pdu_field fields subtrees)
  set(pdu_subtree 1)
  if(ARGC GREATER 4)
    set(pdu_subtree ${ARGV4})
  endif()
  its_add_test(${proto}_tables_test SOURCES ${PROJECT_SOURCE_DIR}/tests/per/generated_tables_test.cc
               LIBS ${proto}_asn1 epan)
  target_include_directories(${proto}_tables_test PRIVATE ${PROJECT_SOURCE_DIR}/plugins)
  target_compile_definitions(${proto}_tables_test PRIVATE
    MESSAGE_PDU_FIELD="${pdu_field}" FIELD_COUNT=${fields} SUBTREE_COUNT=${subtrees}
    PDU_SUBTREE=${pdu_subtree})
endfunction()
