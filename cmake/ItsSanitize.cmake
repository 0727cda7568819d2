# Instrumented builds of the plug-ins (plugins/CMakeLists.txt applies ITS_PLUGIN_SANITIZE_FLAGS to all below it).
#
# ITS_SANITIZE=ON: AddressSanitizer + UndefinedBehaviorSanitizer. The Debian tshark is not
#   instrumented, so the runtime must be preloaded into it: ITS_SANITIZER_PRELOAD is the
#   LD_PRELOAD value, ITS_SANITIZER_OPTIONS the ASAN_OPTIONS/UBSAN_OPTIONS; the test
#   harness sets both for every tshark it starts, scripts/tshark-with-plugins when
#   ITS_SANITIZER_PRELOAD is in its environment.
# ITS_FUZZ=ON (clang only): the plug-ins built for coverage-guided fuzzing
#   (-fsanitize=fuzzer-no-link,address,undefined) and the libFuzzer driver in fuzz/.
option(ITS_SANITIZE "Build the plug-ins with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(ITS_FUZZ "Build the plug-ins for libFuzzer and the fuzz driver (clang)" OFF)

set(ITS_PLUGIN_SANITIZE_FLAGS)
set(ITS_SANITIZER_PRELOAD "")
# Leaks are the host's at exit; our plug-ins allocate through the host's scoped pools only.
set(ITS_SANITIZER_OPTIONS "detect_leaks=0:halt_on_error=1:abort_on_error=1:print_stacktrace=1")
set(its_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)

if(ITS_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_C_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ITS_FUZZ needs clang for C and C++: CC=clang CXX=clang++")
  endif()
  set(ITS_PLUGIN_SANITIZE_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
elseif(ITS_SANITIZE)
  set(ITS_PLUGIN_SANITIZE_FLAGS ${its_sanitizers})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # clang's shared runtime holds both sanitizers; the modules link against it.
    list(APPEND ITS_PLUGIN_SANITIZE_FLAGS -shared-libsan)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-runtime-dir OUTPUT_VARIABLE its_rt_dir
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(its_runtimes ${its_rt_dir}/libclang_rt.asan-${CMAKE_SYSTEM_PROCESSOR}.so)
  else()
    set(its_runtimes)
    foreach(lib libasan.so libubsan.so)
      execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${lib} OUTPUT_VARIABLE path
                      OUTPUT_STRIP_TRAILING_WHITESPACE)
      # The versioned file the link records, so the preload is the very same runtime.
      get_filename_component(path ${path} REALPATH)
      list(APPEND its_runtimes ${path})
    endforeach()
  endif()
  foreach(rt IN LISTS its_runtimes)
    if(NOT EXISTS ${rt})
      message(FATAL_ERROR "ITS_SANITIZE: sanitizer runtime ${rt} not found (install libclang-rt-dev or gcc's libasan)")
    endif()
  endforeach()
  # Test programs that link plug-in code directly need the runtime as well.
  add_link_options(${ITS_PLUGIN_SANITIZE_FLAGS})
  string(REPLACE ";" ":" ITS_SANITIZER_PRELOAD "${its_runtimes}")
  message(STATUS "Sanitizer build: preload ${ITS_SANITIZER_PRELOAD}")
  # For the scripts (tshark-with-plugins, fuzz-mutate --build): what to set around tshark.
  file(WRITE ${CMAKE_BINARY_DIR}/sanitizer.env
       "ITS_SANITIZER_PRELOAD=${ITS_SANITIZER_PRELOAD}\nITS_SANITIZER_OPTIONS=${ITS_SANITIZER_OPTIONS}\n")
endif()
