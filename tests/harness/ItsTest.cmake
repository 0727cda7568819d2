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
