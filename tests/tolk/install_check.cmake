# Installs the build into a scratch DESTDIR whose plug-in folder holds the other Upper Tester
# build from an earlier install, and checks that only the selected build is left there.
#   cmake -DBUILD_DIR=... -DPLUGIN_DIR=... -DINSTALLED=tolk -DOTHER=veka -DWORK=... -P install_check.cmake
file(REMOVE_RECURSE "${WORK}")
set(target "${WORK}${PLUGIN_DIR}")
file(MAKE_DIRECTORY "${target}")
file(WRITE "${target}/${OTHER}.so" "left from an earlier install")
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${WORK} ${CMAKE_COMMAND} --install "${BUILD_DIR}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
if(EXISTS "${target}/${OTHER}.so")
  message(FATAL_ERROR "${OTHER}.so is still installed beside ${INSTALLED}.so")
endif()
if(NOT EXISTS "${target}/${INSTALLED}.so")
  message(FATAL_ERROR "${INSTALLED}.so was not installed")
endif()
file(REMOVE_RECURSE "${WORK}")
