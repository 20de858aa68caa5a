# Shared build helpers: warnings, tests, fuzz targets and benchmarks.

if(PIXMIRA_FUZZ_BUILD)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "The fuzz build needs clang (CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
endif()

# The sanitizer build (clang, AddressSanitizer and UndefinedBehaviorSanitizer)
# builds everything with the normal tests; scripts/test runs its suite beside
# the Release one. Any finding stops the test that hit it.
option(PIXMIRA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(PIXMIRA_SANITIZE AND NOT PIXMIRA_FUZZ_BUILD)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(PIXMIRA_CHECKED_PIXELS)
endif()
add_compile_definitions($<$<CONFIG:Debug>:PIXMIRA_CHECKED_PIXELS>)

# Warnings on for our own targets (not for third-party code).
function(pixmira_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wshadow=local)
  endif()
endfunction()

set(PIXMIRA_TEST_BIN ${CMAKE_BINARY_DIR}/tests/bin)
set(PIXMIRA_BENCH_BIN ${CMAKE_BINARY_DIR}/bench/bin)
set(PIXMIRA_FUZZ_BIN ${CMAKE_BINARY_DIR}/fuzz/bin)

# pixmira_add_gtest(NAME n SOURCES ... [LIBS ...] [LABELS ...] [ENV ...] [OWN_MAIN])
# A GoogleTest executable registered with CTest as one test per TEST().
# OWN_MAIN: the sources bring main() (for example to create a Qt application).
function(pixmira_add_gtest)
  cmake_parse_arguments(T "OWN_MAIN" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_OWN_MAIN)
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest)
  else()
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  endif()
  pixmira_set_warnings(${T_NAME})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PIXMIRA_TEST_BIN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 60) # per test case
  endif()
  include(GoogleTest)
  # Discovered tests get their properties through a generated script that
  # splits list values, so the environment travels as a launcher instead:
  # every test (and the discovery) runs as "env VAR=... test".
  set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR
    "/usr/bin/env;QT_QPA_PLATFORM=offscreen;PIXMIRA_SOURCE_DIR=${CMAKE_SOURCE_DIR};PIXMIRA_BINARY_DIR=${CMAKE_BINARY_DIR};${T_ENV}")
  set(properties TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    list(APPEND properties LABELS ${T_LABELS})
  endif()
  gtest_discover_tests(${T_NAME}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ${properties}
    DISCOVERY_TIMEOUT 60)
endfunction()

# pixmira_add_qtest(NAME n SOURCES ... [LIBS ...] [LABELS ...] [ENV ...])
# A Qt Test executable (windows under the offscreen platform) as one CTest test.
function(pixmira_add_qtest)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} Qt6::Test)
  pixmira_set_warnings(${T_NAME})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PIXMIRA_TEST_BIN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120) # the whole executable
  endif()
  # QtTest's crash handler forks a debugger from the signal handler; after a
  # heap corruption that fork can deadlock on the allocator's lock and the
  # test hangs until the time-out. A crash ends the test at once instead.
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} -nocrashhandler WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${T_NAME} PROPERTIES LABELS "gui;${T_LABELS}" TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTEST_DISABLE_STACK_DUMP=1;PIXMIRA_SOURCE_DIR=${CMAKE_SOURCE_DIR};PIXMIRA_BINARY_DIR=${CMAKE_BINARY_DIR};${T_ENV}")
endfunction()

# pixmira_add_fuzzer(NAME n SOURCES ... [LIBS ...] [CORPUS dir] [SECONDS s])
# The sources define LLVMFuzzerTestOneInput. In the fuzz build this is a
# libFuzzer target and CTest runs it for SECONDS (default 20) from CORPUS. In
# the normal build a small main replays every file of CORPUS once, so the seeds
# and every crash added to the corpus stay regression tests.
function(pixmira_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;CORPUS;SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT F_SECONDS)
    set(F_SECONDS 20)
  endif()
  if(PIXMIRA_FUZZ_BUILD)
    add_executable(${F_NAME} ${F_SOURCES})
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PIXMIRA_FUZZ_BIN})
    set(work ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}-corpus)
    add_test(NAME ${F_NAME}
      COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
              UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
              ${CMAKE_SOURCE_DIR}/scripts/run-fuzzer.sh $<TARGET_FILE:${F_NAME}> ${work} ${F_CORPUS} ${F_SECONDS})
    set_tests_properties(${F_NAME} PROPERTIES LABELS fuzz TIMEOUT 600)
    # fuzz/run-long.sh finds every target and its corpus in this list.
    set_property(GLOBAL APPEND PROPERTY PIXMIRA_FUZZ_TARGETS "${F_NAME}|$<TARGET_FILE:${F_NAME}>|${F_CORPUS}")
  else()
    add_executable(${F_NAME} ${F_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/common/ReplayMain.cpp)
    set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PIXMIRA_FUZZ_BIN})
    if(F_CORPUS)
      add_test(NAME ${F_NAME}_replay COMMAND ${F_NAME} ${F_CORPUS})
      set_tests_properties(${F_NAME}_replay PROPERTIES LABELS fuzz-replay TIMEOUT 300)
    endif()
  endif()
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  pixmira_set_warnings(${F_NAME})
endfunction()

# Writes fuzz/targets.txt of the fuzz build: one "name|binary|corpus" line per
# target. Called once after every fuzz folder was added.
function(pixmira_write_fuzz_target_list)
  get_property(targets GLOBAL PROPERTY PIXMIRA_FUZZ_TARGETS)
  list(JOIN targets "\n" lines)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz/targets.txt CONTENT "${lines}\n")
endfunction()

# pixmira_add_benchmark(NAME n SOURCES ... [LIBS ...])
# A Google Benchmark executable in build/bench/bin; not part of CTest.
function(pixmira_add_benchmark)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark)
  pixmira_set_warnings(${B_NAME})
  set_target_properties(${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PIXMIRA_BENCH_BIN})
endfunction()

# pixmira_add_translations(target TS_FILE...)
# Compiles the translations into the target's resources under :/i18n, where
# the program loads them from (common/ui/Language.cpp). They are not installed
# as files: nothing would read them there.
function(pixmira_add_translations target)
  qt_add_translations(${target} TS_FILES ${ARGN} RESOURCE_PREFIX /i18n)
endfunction()
