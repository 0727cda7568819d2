# its_add_plugin(<name> SOURCES <files...> [LIBS <targets...>])
# Builds one host plug-in module named <name>.so and installs it into ITS_PLUGIN_DIR.
# Its version is ITS_VERSION_<name> from cmake/Versions.cmake, handed to the sources as
# ITS_PLUGIN_VERSION. cmake/ItsPackaging.cmake puts every plug-in listed in the global
# property ITS_PLUGINS into the packages.
set(ITS_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)

# its_plugin_module(<name> <output folder> <sources...>): the host plug-in module <name>.so built
# into <output folder>, as every plug-in of the suite, the test-only builds and probes are built.
function(its_plugin_module name folder)
  add_library(${name} MODULE ${ARGN})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${folder})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/plugins)
  target_link_libraries(${name} PRIVATE epan)
endfunction()

# its_plugin_library(<name> <sources...>): a static library of code that plug-ins share, built to
# be linked into them (position independent, its symbols hidden in each plug-in), seeing the
# plug-ins' headers and the host's.
function(its_plugin_library name)
  add_library(${name} STATIC ${ARGN})
  set_target_properties(${name} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/plugins)
  target_link_libraries(${name} PUBLIC epan)
  target_compile_options(${name} PRIVATE ${ITS_WARNINGS})
endfunction()

# its_install_plugin_copy(<name> <destination> [<install() arguments...>]): one installed copy of
# the plug-in <name>, readable by everyone (the host loads it as whoever runs it).
function(its_install_plugin_copy name destination)
  install(TARGETS ${name} LIBRARY DESTINATION ${destination}
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ ${ARGN})
endfunction()

function(its_add_plugin name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  if(P_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "its_add_plugin(${name}): unknown arguments ${P_UNPARSED_ARGUMENTS} (versions are set in cmake/Versions.cmake)")
  endif()
  if(NOT ITS_VERSION_${name} MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
    message(FATAL_ERROR "its_add_plugin(${name}): add set(ITS_VERSION_${name} x.y.z) to cmake/Versions.cmake")
  endif()
  its_plugin_module(${name} ${CMAKE_BINARY_DIR}/plugins/epan ${P_SOURCES})
  set_target_properties(${name} PROPERTIES ITS_VERSION ${ITS_VERSION_${name}})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${ITS_WARNINGS}>)
  target_compile_definitions(${name} PRIVATE ITS_PLUGIN_VERSION="${ITS_VERSION_${name}}")
  install(TARGETS ${name} LIBRARY DESTINATION ${ITS_PLUGIN_DIR})
  set_property(GLOBAL APPEND PROPERTY ITS_PLUGINS ${name})
endfunction()
