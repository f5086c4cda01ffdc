# The test suite. Without GoogleTest the program still builds, and ctest fails at once with one
# test that says what to install, rather than finding no tests.
set(RAVLO_TESTS_OFF_REASON "")
if(RAVLO_TESTS)
  find_package(GTest QUIET)
  find_path(RAVLO_GMOCK_INCLUDE_DIR gmock/gmock.h)
  if(NOT GTest_FOUND OR NOT TARGET GTest::gmock OR NOT RAVLO_GMOCK_INCLUDE_DIR)
    set(RAVLO_TESTS_OFF_REASON "GoogleTest was not found, so the tests are off: to build \
them, install libgtest-dev libgmock-dev (apt-get install libgtest-dev libgmock-dev) and \
configure again; to build without them, configure with -DRAVLO_TESTS=OFF.")
    if(NOT RAVLO_TESTS STREQUAL "AUTO")
      message(FATAL_ERROR "${RAVLO_TESTS_OFF_REASON}")
    endif()
    message(STATUS "${RAVLO_TESTS_OFF_REASON}")
  endif()
else()
  set(RAVLO_TESTS_OFF_REASON "The tests are off (-DRAVLO_TESTS=OFF). To build them, install \
libgtest-dev libgmock-dev and configure with -DRAVLO_TESTS=ON.")
endif()

enable_testing()
# Configure says either way, so that a build directory configured once with the tests off is
# never taken for one that builds them.
if(RAVLO_TESTS_OFF_REASON)
  if(NOT RAVLO_TESTS)
    message(STATUS "${RAVLO_TESTS_OFF_REASON}")
  endif()
else()
  message(STATUS "The tests are on: cmake --build ${PROJECT_BINARY_DIR} builds them and \
ctest --test-dir ${PROJECT_BINARY_DIR} runs them.")
endif()
if(RAVLO_TESTS_OFF_REASON)
  add_test(NAME tests_are_off COMMAND sh -c "echo \"$0\" >&2; exit 1" "${RAVLO_TESTS_OFF_REASON}")
else()
  file(GLOB_RECURSE RAVLO_TEST_SOURCES CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/src/*_test.cpp ${PROJECT_SOURCE_DIR}/tests/*.cpp)
  # The tests of the vocabulary and the host layer make a binary of their own that links
  # ravlo_host and the scratch directory only: they show that those layers stand without the
  # console and the file services, and they neither run the program nor need it built.
  set(RAVLO_HOST_TEST_SOURCES ${RAVLO_TEST_SOURCES})
  list(FILTER RAVLO_HOST_TEST_SOURCES INCLUDE REGEX "/src/(base|platform)/")
  list(FILTER RAVLO_TEST_SOURCES EXCLUDE REGEX "/src/(base|platform)/")
  add_executable(ravlo_host_tests ${RAVLO_HOST_TEST_SOURCES}
                                  ${PROJECT_SOURCE_DIR}/tests/support/scratch_dir.cpp)
  target_link_libraries(ravlo_host_tests PRIVATE ravlo_host GTest::gtest GTest::gtest_main)
  target_include_directories(ravlo_host_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)

  # Everything else: the unit tests of the other layers, the end-to-end tests that run the
  # built program, the tests of its installation, and all of tests/support.
  add_executable(ravlo_tests ${RAVLO_TEST_SOURCES})
  target_link_libraries(ravlo_tests PRIVATE ravlo_core GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(ravlo_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # The shims of the signal tests. ravlo_pause_in_call holds the program inside fsync while the
  # editor writes, inside the open of a named file, or just after the unlink of one;
  # ravlo_interrupt_before_wait raises SIGINT just before a piped question's wait begins. They
  # are preloaded into a dynamic program. A static one cannot have them preloaded: each is then
  # linked into a test build of the program (the linker's --wrap), linked as the program is.
  set(RAVLO_PAUSED_BINARY "")
  set(RAVLO_INTERRUPTED_BINARY "")
  foreach(shim "pause_in_call:ravlo_paused:open,open64,openat,openat64,fsync,unlink,unlinkat"
               "interrupt_before_wait:ravlo_interrupted:ppoll")
    string(REPLACE ":" ";" shim ${shim})
    list(GET shim 0 source)
    list(GET shim 1 program)
    list(GET shim 2 calls)
    add_library(ravlo_${source} SHARED ${PROJECT_SOURCE_DIR}/tests/shims/${source}.cc)
    target_link_libraries(ravlo_${source} PRIVATE ${CMAKE_DL_LIBS})
    target_include_directories(ravlo_${source} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    add_dependencies(ravlo_tests ravlo_${source})
    if(RAVLO_LINKED_STATIC)
      add_executable(${program} ${PROJECT_SOURCE_DIR}/src/main.cpp
                                ${PROJECT_SOURCE_DIR}/tests/shims/${source}.cc)
      target_link_libraries(${program} PRIVATE ravlo_core)
      target_include_directories(${program} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
      target_compile_definitions(${program} PRIVATE RAVLO_SHIM_WRAPPED)
      string(REPLACE "," ";" calls ${calls})
      list(TRANSFORM calls PREPEND "LINKER:--wrap=")
      target_link_options(${program} PRIVATE ${RAVLO_STATIC_LINK_OPTIONS} ${calls})
      set_property(TARGET ${program} PROPERTY RAVLO_STATIC ON)
      add_dependencies(ravlo_tests ${program})
    endif()
  endforeach()
  if(RAVLO_LINKED_STATIC)
    set(RAVLO_PAUSED_BINARY "$<TARGET_FILE:ravlo_paused>")
    set(RAVLO_INTERRUPTED_BINARY "$<TARGET_FILE:ravlo_interrupted>")
  endif()
  add_dependencies(ravlo_tests ravlo)
  target_compile_definitions(ravlo_tests PRIVATE
    RAVLO_PAUSE_LIBRARY="$<TARGET_FILE:ravlo_pause_in_call>"
    RAVLO_INTERRUPT_LIBRARY="$<TARGET_FILE:ravlo_interrupt_before_wait>"
    RAVLO_PAUSED_BINARY="${RAVLO_PAUSED_BINARY}"
    RAVLO_INTERRUPTED_BINARY="${RAVLO_INTERRUPTED_BINARY}"
    RAVLO_BINARY="$<TARGET_FILE:ravlo>"
    RAVLO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    RAVLO_BUILD_DIR="${PROJECT_BINARY_DIR}"
    RAVLO_CMAKE_COMMAND="${CMAKE_COMMAND}"
    RAVLO_CPACK_COMMAND="${CMAKE_CPACK_COMMAND}"
    RAVLO_VERSION="${PROJECT_VERSION}"
    RAVLO_CXX_COMPILER="${CMAKE_CXX_COMPILER}"
    RAVLO_SANITIZED=$<BOOL:${RAVLO_SANITIZE}>
    RAVLO_HARDENED=$<BOOL:${RAVLO_HARDEN}>
    RAVLO_FORTIFIED=$<BOOL:${RAVLO_FORTIFIED}>
    RAVLO_LINKED_STATIC=$<BOOL:${RAVLO_LINKED_STATIC}>)

  include(GoogleTest)
  gtest_discover_tests(ravlo_host_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
  gtest_discover_tests(ravlo_tests DISCOVERY_TIMEOUT 60
                       TEST_FILTER "-ReadmeCommands.*:DebianReproducible.*" PROPERTIES TIMEOUT 120)
  # The README's commands build the program in a copy of the source tree, and the package is
  # built twice from two copies.
  gtest_discover_tests(ravlo_tests DISCOVERY_TIMEOUT 60
                       TEST_FILTER "ReadmeCommands.*:DebianReproducible.*" PROPERTIES TIMEOUT 900)

  # Every C++ file as clang-format 14 writes it; skipped where that is not installed.
  add_test(NAME format_check COMMAND bash ${PROJECT_SOURCE_DIR}/tests/check_format.sh
                                     ${PROJECT_SOURCE_DIR})
  set_tests_properties(format_check PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
  # Every #include under src/ keeps to the folder graph written in the script, and only the host
  # layer (src/platform/) calls the system.
  add_test(NAME layering_check COMMAND bash ${PROJECT_SOURCE_DIR}/tests/check_layering.sh
                                       ${PROJECT_SOURCE_DIR})
  set_tests_properties(layering_check PROPERTIES TIMEOUT 60)
endif()
