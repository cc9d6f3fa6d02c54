# zelkor_core: everything that needs no engine, standard library only. Shared by the root
# build and the fuzz build, which compiles the same sources with its own instrumentation.
file(GLOB_RECURSE ZELKOR_CORE_SOURCES CONFIGURE_DEPENDS
  ${ZELKOR_ROOT}/src/sim/*.cpp
  ${ZELKOR_ROOT}/src/data/*.cpp
  ${ZELKOR_ROOT}/src/modes/*.cpp
  ${ZELKOR_ROOT}/src/vault/*.cpp
  ${ZELKOR_ROOT}/src/host/*.cpp)
# The engine binding and the vault's platform seams go into the extension, not the core.
list(FILTER ZELKOR_CORE_SOURCES EXCLUDE REGEX "/src/vault/platform/|/src/host/gdextension/")
add_library(zelkor_core STATIC ${ZELKOR_CORE_SOURCES})
target_include_directories(zelkor_core PUBLIC ${ZELKOR_ROOT}/src)
include(${ZELKOR_ROOT}/src/data/art.cmake)
