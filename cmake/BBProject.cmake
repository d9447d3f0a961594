# Shared build settings and helpers of the project.

add_compile_options(-Wall -Wextra -Werror=address-of-packed-member)

if(BB_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Every program is put into one folder of the build tree, as on the board.
set(BB_BIN_DIR ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${BB_BIN_DIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)

# bb_test(NAME name [PREFIX text] [PROCESSORS n] [TIMEOUT s] SOURCES a.cpp ... LIBS lib ... [ENV VAR=value ...])
# A GoogleTest executable whose cases each run in their own process; PREFIX
# goes in front of every case's name in ctest. PROCESSORS (1 when not given)
# is what ctest -j counts for each case: cases that keep several cores busy
# (video encoding) say so, so that a parallel run does not overload the
# machine with them. TIMEOUT (120 s when not given) bounds each case.
function(bb_test)
  cmake_parse_arguments(T "" "NAME;PREFIX;PROCESSORS;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT BB_TESTS)
    return()
  endif()
  if(NOT T_PROCESSORS)
    set(T_PROCESSORS 1)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock pthread)
  target_compile_definitions(${T_NAME} PRIVATE BB_BIN_DIR="${BB_BIN_DIR}" BB_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set(env "BB_BIN_DIR=${BB_BIN_DIR}" ${T_ENV})
  gtest_discover_tests(${T_NAME}
    TEST_PREFIX "${T_PREFIX}"
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${T_TIMEOUT} PROCESSORS ${T_PROCESSORS} ENVIRONMENT "${env}")
endfunction()

# bb_benchmark(NAME name SOURCES a.cpp ... LIBS lib ...)
# Benchmarks are built, never run by ctest.
function(bb_benchmark)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT BB_BENCHMARKS)
    return()
  endif()
  add_executable(${B_NAME} ${B_SOURCES})
  set_target_properties(${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark pthread)
endfunction()
