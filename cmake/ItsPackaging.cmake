# Debian packages and release tarballs of the plug-ins, made by cpack from a built tree:
#
#   cmake --build build --target package       (or: cd build && cpack)
#
# Each package of the table below becomes
#   <name>_<release>+wireshark<major.minor>_<arch>.deb: its plug-ins in the host's system plug-in folder (the
#     "Global Plugins" folder of `tshark -G folders`, epan/), README.md and copyright in
#     /usr/share/doc/<name>/; it depends on exactly the host library version built against;
#   <name>-<release>-wireshark<major.minor>-<arch>.tar.gz: the same plug-ins as epan/*.so
#     and the documents in <name>/, to be unpacked into a personal plug-in folder
#     (~/.local/lib/wireshark/plugins/<major.minor>).
# The release number is ITS_RELEASE_VERSION from cmake/Versions.cmake.
#
# Every plug-in of ITS_PLUGINS goes into the main package unless a further package below
# claims it; a package none of whose plug-ins is built is left out. Each package is one
# cpack component for the .deb (named after the package key) and one for the tarball
# (<key>_tarball); both are excluded from a plain `cmake --install`, which keeps installing
# into ITS_PLUGIN_DIR only.

set(ITS_PACKAGE_NAME its-dissectors)
set(ITS_PACKAGE_SUMMARY "Wireshark dissector plug-ins for the cooperative-ITS stack")

# its_package(<key> PLUGINS <plug-ins...> CONFLICTS <keys...> SUMMARY <text>)
# Declares a package besides the main one, named ${ITS_PACKAGE_NAME}-<key>.
set(ITS_PACKAGES main)
set(ITS_PACKAGE_main_NAME ${ITS_PACKAGE_NAME})
set(ITS_PACKAGE_main_SUMMARY ${ITS_PACKAGE_SUMMARY})
macro(its_package key)
  cmake_parse_arguments(ITS_PACKAGE_${key} "" "SUMMARY" "PLUGINS;CONFLICTS" ${ARGN})
  list(APPEND ITS_PACKAGES ${key})
  set(ITS_PACKAGE_${key}_NAME ${ITS_PACKAGE_NAME}-${key})
endmacro()

# The Upper Tester plug-in comes in two builds that register the same protocol: each has a
# package of its own, the two conflict, and either installs beside the main package.
its_package(uppertester PLUGINS tolk CONFLICTS legacy
  SUMMARY "Wireshark Upper Tester dissector plug-in for the cooperative-ITS stack")
its_package(legacy PLUGINS veka CONFLICTS uppertester
  SUMMARY "Wireshark legacy Upper Tester dissector plug-in for the cooperative-ITS stack")

# ---------------------------------------------------------------- what the host tells

find_program(ITS_TSHARK_EXECUTABLE tshark REQUIRED)
if(NOT ITS_SYSTEM_PLUGIN_FOLDER)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=WIRESHARK_PLUGIN_DIR ${ITS_TSHARK_EXECUTABLE} -G folders
    OUTPUT_VARIABLE folders ERROR_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT folders MATCHES "Global Plugins:[ \t]*([^\n]+)")
    message(FATAL_ERROR "tshark -G folders names no global plug-in folder; set ITS_SYSTEM_PLUGIN_FOLDER")
  endif()
  string(STRIP "${CMAKE_MATCH_1}" folder)
  set(ITS_SYSTEM_PLUGIN_FOLDER ${folder} CACHE PATH "The host's system plug-in folder for this version (tshark -G folders)")
endif()
set(ITS_PACKAGE_PREFIX /usr)
file(RELATIVE_PATH ITS_SYSTEM_PLUGIN_SUBDIR ${ITS_PACKAGE_PREFIX} ${ITS_SYSTEM_PLUGIN_FOLDER})
if(ITS_SYSTEM_PLUGIN_SUBDIR MATCHES "^\\.\\.")
  message(FATAL_ERROR "the system plug-in folder ${ITS_SYSTEM_PLUGIN_FOLDER} is outside ${ITS_PACKAGE_PREFIX}")
endif()

# The Debian package and version of the host library the plug-ins link against.
get_target_property(configs epan IMPORTED_CONFIGURATIONS)
list(GET configs 0 config)
get_target_property(library epan IMPORTED_LOCATION_${config})
get_filename_component(library ${library} REALPATH)
execute_process(COMMAND dpkg-query -S ${library} OUTPUT_VARIABLE owner RESULT_VARIABLE status ERROR_QUIET)
if(NOT status EQUAL 0 OR NOT owner MATCHES "^([^:,]+)[^\n]*: ")
  message(FATAL_ERROR "no Debian package owns ${library}")
endif()
set(ITS_HOST_LIBRARY_PACKAGE ${CMAKE_MATCH_1})
execute_process(COMMAND dpkg-query -W -f=\${Version} ${ITS_HOST_LIBRARY_PACKAGE}
  OUTPUT_VARIABLE ITS_HOST_LIBRARY_VERSION OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE ITS_PACKAGE_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE)
set(ITS_HOST_SERIES ${ITS_PLUGIN_FOLDER_VERSION})
# A package is for one host series, and says which in its version: 1.0.0+wireshark4.4.
set(ITS_DEB_VERSION ${ITS_RELEASE_VERSION}+wireshark${ITS_HOST_SERIES})

# ---------------------------------------------------------------- contents

get_property(its_plugins GLOBAL PROPERTY ITS_PLUGINS)
set(its_claimed)
foreach(key IN LISTS ITS_PACKAGES)
  if(NOT key STREQUAL "main")
    list(APPEND its_claimed ${ITS_PACKAGE_${key}_PLUGINS})
  endif()
endforeach()
set(ITS_PACKAGE_main_PLUGINS ${its_plugins})
if(its_claimed)
  list(REMOVE_ITEM ITS_PACKAGE_main_PLUGINS ${its_claimed})
endif()

set(its_built_packages)
set(its_manifest "")
foreach(key IN LISTS ITS_PACKAGES)
  set(plugins ${ITS_PACKAGE_${key}_PLUGINS})
  list(FILTER plugins INCLUDE REGEX ".")
  set(built)
  foreach(plugin IN LISTS plugins)
    if(plugin IN_LIST its_plugins)
      list(APPEND built ${plugin})
    endif()
  endforeach()
  if(NOT built)
    continue()
  endif()
  list(APPEND its_built_packages ${key})
  set(name ${ITS_PACKAGE_${key}_NAME})
  foreach(plugin IN LISTS built)
    its_install_plugin_copy(${plugin} ${ITS_SYSTEM_PLUGIN_SUBDIR}/epan COMPONENT ${key} EXCLUDE_FROM_ALL)
    its_install_plugin_copy(${plugin} epan COMPONENT ${key}_tarball EXCLUDE_FROM_ALL)
    get_target_property(version ${plugin} ITS_VERSION)
    string(APPEND its_manifest "plugin ${key} ${plugin} ${version}\n")
  endforeach()
  set(documents ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/copyright)
  install(FILES ${documents} DESTINATION share/doc/${name} COMPONENT ${key} EXCLUDE_FROM_ALL)
  install(FILES ${documents} DESTINATION ${name} COMPONENT ${key}_tarball EXCLUDE_FROM_ALL)

  string(TOUPPER ${key} KEY)
  set(CPACK_DEBIAN_${KEY}_PACKAGE_NAME ${name})
  # The map page (-z lumo.map) inlines the map library when it is written.
  if("lumo" IN_LIST built)
    set(CPACK_DEBIAN_${KEY}_PACKAGE_DEPENDS "${ITS_HOST_LIBRARY_PACKAGE} (= ${ITS_HOST_LIBRARY_VERSION}), libjs-leaflet")
  endif()
  string(REPLACE ";" ", " listed "${built}")
  set(CPACK_DEBIAN_${KEY}_DESCRIPTION "${ITS_PACKAGE_${key}_SUMMARY}
Dissector plug-ins for Wireshark ${ITS_HOST_SERIES} that decode cooperative-ITS (ITS-G5) traffic:
${listed}.")
  set(CPACK_ARCHIVE_${KEY}_TARBALL_FILE_NAME
    ${name}-${ITS_RELEASE_VERSION}-wireshark${ITS_HOST_SERIES}-${ITS_PACKAGE_ARCH})
  string(APPEND its_manifest "deb ${key} ${name}_${ITS_DEB_VERSION}_${ITS_PACKAGE_ARCH}.deb ${name}\n")
  string(APPEND its_manifest "tarball ${key} ${CPACK_ARCHIVE_${KEY}_TARBALL_FILE_NAME}.tar.gz ${name}\n")
endforeach()

# A conflict holds both ways and is declared whichever packages this build makes (each build
# makes one Upper Tester package): dpkg needs it on either side only, apt reads both. The
# package that conflicts also replaces the other one, so installing it swaps them.
foreach(key IN LISTS its_built_packages)
  string(TOUPPER ${key} KEY)
  set(conflicts)
  foreach(other IN LISTS ITS_PACKAGES)
    if(other IN_LIST ITS_PACKAGE_${key}_CONFLICTS OR key IN_LIST ITS_PACKAGE_${other}_CONFLICTS)
      list(APPEND conflicts ${ITS_PACKAGE_${other}_NAME})
      string(APPEND its_manifest "conflicts ${key} ${ITS_PACKAGE_${other}_NAME}\n")
    endif()
  endforeach()
  if(conflicts)
    string(REPLACE ";" ", " conflicts "${conflicts}")
    set(CPACK_DEBIAN_${KEY}_PACKAGE_CONFLICTS ${conflicts})
    set(CPACK_DEBIAN_${KEY}_PACKAGE_REPLACES ${conflicts})
  endif()
endforeach()

# What the package check expects (tests/packaging).
string(APPEND its_manifest "folder ${ITS_SYSTEM_PLUGIN_FOLDER}\n")
string(APPEND its_manifest "depends ${ITS_HOST_LIBRARY_PACKAGE} (= ${ITS_HOST_LIBRARY_VERSION})\n")
file(WRITE ${CMAKE_BINARY_DIR}/packaging/manifest ${its_manifest})

# ---------------------------------------------------------------- cpack

set(CPACK_PACKAGE_NAME ${ITS_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${ITS_RELEASE_VERSION})
set(CPACK_PACKAGE_VENDOR "ITS dissectors team")
set(CPACK_PACKAGE_CONTACT "ITS dissectors team")
# No CPACK_PACKAGE_DESCRIPTION_SUMMARY: cpack would head every package with it.
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
# Each generator takes its own components: see packaging/CPackOptions.cmake.in.
set(ITS_DEB_COMPONENTS ${its_built_packages})
# ---------------------------------------------------------------- its-campaign
#
# its-campaign_<release>_<arch>.deb: the campaign command in /usr/lib/its-campaign (with the
# Node packages of its store as `npm ci` installed them into campaign/node_modules, DuckDB's
# native library among them) and /usr/bin/its-campaign. Not in the tarballs.
# Made only from a campaign/ where `npm ci` has run (scripts/install-deps --tests runs it):
# without its Node packages the command has no store.
if(EXISTS ${PROJECT_SOURCE_DIR}/campaign/node_modules)
  set(ITS_CAMPAIGN_SOURCE ${PROJECT_SOURCE_DIR}/campaign)
  set(ITS_CAMPAIGN_LIB lib/its-campaign)
  file(WRITE ${CMAKE_BINARY_DIR}/packaging/its-campaign
    "#!/bin/sh\nexec /usr/bin/python3 ${ITS_PACKAGE_PREFIX}/${ITS_CAMPAIGN_LIB}/its-campaign \"$@\"\n")
  install(PROGRAMS ${CMAKE_BINARY_DIR}/packaging/its-campaign DESTINATION bin COMPONENT campaign EXCLUDE_FROM_ALL)
  # What its-campaign --version prints (from a checkout it reads cmake/Versions.cmake).
  file(WRITE ${CMAKE_BINARY_DIR}/packaging/campaign-version "${ITS_RELEASE_VERSION}\n")
  install(FILES ${CMAKE_BINARY_DIR}/packaging/campaign-version DESTINATION ${ITS_CAMPAIGN_LIB}
    RENAME VERSION COMPONENT campaign EXCLUDE_FROM_ALL)
  install(PROGRAMS ${ITS_CAMPAIGN_SOURCE}/its-campaign DESTINATION ${ITS_CAMPAIGN_LIB} COMPONENT campaign EXCLUDE_FROM_ALL)
  install(FILES ${ITS_CAMPAIGN_SOURCE}/store.mjs ${ITS_CAMPAIGN_SOURCE}/map_data.mjs ${ITS_CAMPAIGN_SOURCE}/field-profile.json
    ${ITS_CAMPAIGN_SOURCE}/package.json ${ITS_CAMPAIGN_SOURCE}/package-lock.json
    DESTINATION ${ITS_CAMPAIGN_LIB} COMPONENT campaign EXCLUDE_FROM_ALL)
  install(DIRECTORY ${ITS_CAMPAIGN_SOURCE}/its_campaign ${ITS_CAMPAIGN_SOURCE}/node_modules
    DESTINATION ${ITS_CAMPAIGN_LIB} COMPONENT campaign EXCLUDE_FROM_ALL PATTERN __pycache__ EXCLUDE)
  # What the map pages share and their style sheet, as the lumo plug-in embeds them (tracks --html).
  install(FILES ${PROJECT_SOURCE_DIR}/plugins/exports/map_page/common.js ${PROJECT_SOURCE_DIR}/plugins/exports/map_page/page.css
    DESTINATION ${ITS_CAMPAIGN_LIB}/map_page COMPONENT campaign EXCLUDE_FROM_ALL)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/copyright
    DESTINATION share/doc/its-campaign COMPONENT campaign EXCLUDE_FROM_ALL)
  list(APPEND ITS_DEB_COMPONENTS campaign)
  set(CPACK_DEBIAN_CAMPAIGN_PACKAGE_NAME its-campaign)
  set(CPACK_DEBIAN_CAMPAIGN_DESCRIPTION "Test campaigns of cooperative-ITS captures as one queryable table
  Ingests thousands of captures through tshark and the ITS dissector plug-ins into a
  compressed Parquet store of one row per message, and answers SQL, statistics and
  station tracks from it; batches run locally or on a Dask cluster.")
  set(CPACK_DEBIAN_CAMPAIGN_PACKAGE_DEPENDS
    "${ITS_PACKAGE_NAME} (= ${ITS_DEB_VERSION}), tshark, wireshark-common, python3, nodejs, libjs-leaflet, libjs-leaflet.markercluster")
  set(CPACK_DEBIAN_CAMPAIGN_PACKAGE_RECOMMENDS "python3-tqdm, python3-distributed")
  # The prebuilt DuckDB library comes with the Node package as it is.
  set(CPACK_DEBIAN_CAMPAIGN_PACKAGE_SHLIBDEPS OFF)
else()
  message(STATUS "its-campaign package left out: run npm ci in campaign/ and configure again")
endif()
list(TRANSFORM its_built_packages APPEND _tarball OUTPUT_VARIABLE ITS_TARBALL_COMPONENTS)
configure_file(${PROJECT_SOURCE_DIR}/packaging/CPackOptions.cmake.in
  ${CMAKE_BINARY_DIR}/packaging/CPackOptions.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/packaging/CPackOptions.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${ITS_DEB_VERSION})
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${ITS_PACKAGE_ARCH})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The host loads plug-ins only from its own release series and they use its internal
# interface: pin the exact library build, and let dpkg-shlibdeps add the C++ runtime.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${ITS_HOST_LIBRARY_PACKAGE} (= ${ITS_HOST_LIBRARY_VERSION})")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_ENHANCES "wireshark, tshark")

include(CPack)
