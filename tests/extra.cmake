# Programs that cannot share the per-folder test executables.

# The allocation checks replace the global operator new/delete, so they get a program of
# their own.
file(GLOB ZELKOR_PERF_TEST_SOURCES CONFIGURE_DEPENDS ${ZELKOR_ROOT}/tests/perf/*.cpp)
if(ZELKOR_PERF_TEST_SOURCES)
  add_executable(zelkor_perf_tests ${ZELKOR_PERF_TEST_SOURCES})
  target_link_libraries(zelkor_perf_tests PRIVATE zelkor_core ${ZELKOR_GTEST})
  target_include_directories(zelkor_perf_tests PRIVATE ${ZELKOR_ROOT}/tests)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME perf COMMAND zelkor_perf_tests)
  else()
    include(GoogleTest)
    gtest_discover_tests(zelkor_perf_tests TEST_PREFIX "perf." DISCOVERY_MODE PRE_TEST
                         DISCOVERY_TIMEOUT 60)
  endif()
endif()

# The generator of random session scripts for scripts/replay-check runs on the build host
# only; the scripts it writes are fed to both builds of zelkor-sim.
if(NOT CMAKE_CROSSCOMPILING)
  add_executable(zelkor_session_gen ${ZELKOR_ROOT}/tests/replay/session_gen.cpp)
  target_link_libraries(zelkor_session_gen PRIVATE zelkor_core)
  set_target_properties(zelkor_session_gen PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/replay)
endif()
