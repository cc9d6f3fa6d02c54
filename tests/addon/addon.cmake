# The add-on as a game project receives it, and the version every part reports.

if(TARGET zelkor)
  # zelkor.gdextension names this build's library, and cmake --install writes the add-on folder.
  add_test(NAME addon.layout COMMAND ${CMAKE_COMMAND}
    -DBUILD_DIR=${CMAKE_BINARY_DIR}
    -DADDON_DIR=${ZELKOR_ROOT}/addons/zelkor
    -DLIBRARY_NAME=$<TARGET_FILE_NAME:zelkor>
    -DLIBRARY_DIR=$<TARGET_FILE_DIR:zelkor>
    -DOUTPUT_DIR=${ZELKOR_EXTENSION_OUTPUT_DIR}
    -DRELEASE_BUILD=$<AND:$<CONFIG:Release>,$<NOT:$<BOOL:${ZELKOR_SANITIZE}>>>
    -DPLATFORM=$<IF:$<BOOL:${WIN32}>,windows,linux>
    -DMIN_ENGINE_VERSION=${ZELKOR_MIN_ENGINE_VERSION}
    -DWORK_DIR=${CMAKE_BINARY_DIR}/addon-install-test
    -P ${ZELKOR_ROOT}/tests/addon/check_layout.cmake)
endif()

if(TARGET zelkor-sim)
  string(REPLACE "." "\\." _zelkor_version_re "${PROJECT_VERSION}")
  add_test(NAME addon.sim_version COMMAND zelkor-sim --version)
  set_tests_properties(addon.sim_version PROPERTIES
    PASS_REGULAR_EXPRESSION "^zelkor-sim ${_zelkor_version_re}\n$")
endif()
