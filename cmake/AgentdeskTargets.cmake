# Helpers that keep every folder's CMakeLists.txt short.

# agentdesk_test(NAME <name> SOURCES ... [LIBS ...] [LABEL unit|integration]
#                [UNIT <pattern> ...] [INTEGRATION <pattern> ...])
# One GoogleTest program per folder; every test case becomes a CTest test. A case is labelled
# "integration" when it starts processes (programs, stand-in servers, child modes of the test
# program) and "unit" when it runs in the test's own process. LABEL is the program's label (unit
# by default); the cases that GoogleTest filter patterns ("Suite.*", "Suite.Case", "*/Suite.*"
# for parameterised ones) name under UNIT or INTEGRATION carry that label instead.
function(agentdesk_test)
  cmake_parse_arguments(T "" "NAME;LABEL" "SOURCES;LIBS;UNIT;INTEGRATION" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(T_LABEL STREQUAL "unit")
    set(other_label integration)
    set(other_cases ${T_INTEGRATION})
  else()
    set(other_label unit)
    set(other_cases ${T_UNIT})
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} testing_main GTest::gmock Threads::Threads)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set_property(GLOBAL APPEND PROPERTY AGENTDESK_TEST_PROGRAMS ${T_NAME})
  # A parameterised case is named by its suite's name generator alone, without the bytes of its parameter.
  set(common WORKING_DIRECTORY ${CMAKE_BINARY_DIR} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
  set(environment ENVIRONMENT "AGENTDESK_BIN_DIR=${AGENTDESK_BIN_DIR}")
  if(NOT other_cases)
    gtest_discover_tests(${T_NAME} ${common} PROPERTIES LABELS ${T_LABEL} ${environment})
    return()
  endif()
  list(JOIN other_cases ":" filter)
  gtest_discover_tests(${T_NAME} ${common} TEST_FILTER "-${filter}" PROPERTIES LABELS ${T_LABEL} ${environment})
  gtest_discover_tests(${T_NAME} ${common} TEST_FILTER "${filter}" PROPERTIES LABELS ${other_label} ${environment})
endfunction()

# agentdesk_fuzzer(NAME <name> SOURCES ... [LIBS ...] [CORPUS <dir>] [SECONDS <n>])
# Built only in the fuzz build (clang, libFuzzer); each target runs for a bounded time as a CTest test.
function(agentdesk_fuzzer)
  cmake_parse_arguments(F "" "NAME;CORPUS;SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT AGENTDESK_FUZZ)
    return()
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 20)
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  set(work ${CMAKE_BINARY_DIR}/fuzz/${F_NAME}.corpus)
  set(seed_args "")
  if(F_CORPUS)
    set(seed_args ${F_CORPUS})
  endif()
  add_test(NAME fuzz.${F_NAME}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
            sh -c "mkdir -p '${work}' && exec \"$0\" -max_total_time=${F_SECONDS} -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 '${work}' $*"
            $<TARGET_FILE:${F_NAME}> ${seed_args})
  set_tests_properties(fuzz.${F_NAME} PROPERTIES LABELS fuzz TIMEOUT 600)
  set_property(GLOBAL APPEND PROPERTY AGENTDESK_FUZZERS ${F_NAME})
endfunction()

# agentdesk_subsystem(NAME <lib> [LIBS ...] [TEST_LIBS ...] [EXCLUDE <file.cpp> ...] [LABEL unit|integration]
#                     [UNIT <pattern> ...] [INTEGRATION <pattern> ...])
# The library of one subsystem folder: every *.cpp directly in the folder (but the EXCLUDEd ones,
# usually a program's main), its test program "<lib>_tests" from tests/*.cpp (labelled as
# agentdesk_test says), and one fuzz target per fuzz/*.cpp file (named after the file, seeded
# from fuzz/<file>_corpus/ when present).
function(agentdesk_subsystem)
  cmake_parse_arguments(S "" "NAME;LABEL" "LIBS;TEST_LIBS;EXCLUDE;UNIT;INTEGRATION" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(x IN LISTS S_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${x})
  endforeach()
  if(sources)
    add_library(${S_NAME} STATIC ${sources})
  else()
    add_library(${S_NAME} INTERFACE)
  endif()
  get_target_property(kind ${S_NAME} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(${S_NAME} INTERFACE ${S_LIBS})
  else()
    target_link_libraries(${S_NAME} PUBLIC ${S_LIBS})
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(tests)
    agentdesk_test(NAME ${S_NAME}_tests SOURCES ${tests} LIBS ${S_NAME} ${S_TEST_LIBS} testing_support
                   LABEL ${S_LABEL} UNIT ${S_UNIT} INTEGRATION ${S_INTEGRATION})
  endif()
  file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
  foreach(f IN LISTS fuzzers)
    get_filename_component(fname ${f} NAME_WE)
    set(corpus "")
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${fname}_corpus)
      set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${fname}_corpus)
    endif()
    agentdesk_fuzzer(NAME ${fname} SOURCES ${f} LIBS ${S_NAME} CORPUS ${corpus})
  endforeach()
endfunction()

# Adds every immediate subfolder that has a CMakeLists.txt (for vendor/, testing/, bench/).
function(agentdesk_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      get_filename_component(name ${child} NAME)
      if(NOT name STREQUAL "support")
        add_subdirectory(${child})
      endif()
    endif()
  endforeach()
endfunction()
