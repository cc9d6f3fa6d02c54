# The engine-free core, standard library only, in layers that the build keeps one-way.
# Shared by the root build and the fuzz build, which compiles the same sources with its own
# instrumentation (on every target of ZELKOR_CORE_TARGETS).
#
#   zelkor_rules  src/data, src/sim, src/modes   records and routines of the game's rules; each
#                 folder includes only itself and those before it (data, then sim, then modes)
#   zelkor_vault  src/vault (not its platform seams)
#   zelkor_core   src/host/*.cpp: the session, step driver, snapshot and event writers;
#                 links the two above. The engine binding (src/host/gdextension) and the
#                 vault's platform seams go into the extension, not here.
#
# Each target compiles against an include root that holds only the folders it may use, so an
# upward include does not compile; the scan below names the offending line at configure time,
# and holds the rules' folders apart too.
# Users of zelkor_core (binding, tools, tests) see all of src/.
set(ZELKOR_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include-roots)

# The project's flags, carried by every core target to whatever links it. Determinism: no
# fused multiply-add, no fast-math (SSE2 doubles on x86-64). A build may set ZELKOR_WARNINGS
# before including this file to change the warning flags.
if(NOT DEFINED ZELKOR_WARNINGS)
  set(ZELKOR_WARNINGS -Wall -Wextra -Werror)
endif()
add_library(zelkor_flags INTERFACE)
target_compile_options(zelkor_flags INTERFACE ${ZELKOR_WARNINGS} -ffp-contract=off -fno-fast-math)
if(ZELKOR_ASSERTIONS OR ZELKOR_SANITIZE)
  target_compile_definitions(zelkor_flags INTERFACE ZELKOR_ASSERTIONS)
endif()

# An include root NAME holding FOLDERS of src/ (a folder may be given as host/*.hpp: then the
# root gets that folder with only those files, leaving its subfolders out).
function(zelkor_include_root name)
  set(root ${ZELKOR_INCLUDE_ROOTS}/${name})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(entry ${ARGN})
    if(entry MATCHES "^([a-z]+)/(.+)$")
      set(dir ${CMAKE_MATCH_1})
      file(MAKE_DIRECTORY ${root}/${dir})
      file(GLOB headers CONFIGURE_DEPENDS ${ZELKOR_ROOT}/src/${entry})
      foreach(h ${headers})
        get_filename_component(n ${h} NAME)
        file(CREATE_LINK ${h} ${root}/${dir}/${n} SYMBOLIC)
      endforeach()
    else()
      file(CREATE_LINK ${ZELKOR_ROOT}/src/${entry} ${root}/${entry} SYMBOLIC)
    endif()
  endforeach()
endfunction()

# Fails the configuration when a file of SOURCES includes a project header outside ALLOWED
# (folder prefixes such as "sim/" or "host/gdextension/"; DENIED wins over ALLOWED).
function(zelkor_check_includes layer)
  cmake_parse_arguments(ARG "" "" "SOURCES;ALLOWED;DENIED" ${ARGN})
  foreach(f ${ARG_SOURCES})
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" inc "${line}")
      set(ok FALSE)
      foreach(prefix ${ARG_ALLOWED})
        string(FIND "${inc}" "${prefix}" at)
        if(at EQUAL 0)
          set(ok TRUE)
        endif()
      endforeach()
      foreach(prefix ${ARG_DENIED})
        string(FIND "${inc}" "${prefix}" at)
        if(at EQUAL 0)
          set(ok FALSE)
        endif()
      endforeach()
      if(NOT ok)
        file(RELATIVE_PATH rel ${ZELKOR_ROOT} ${f})
        message(FATAL_ERROR "${rel}: the ${layer} may not include \"${inc}\"")
      endif()
    endforeach()
  endforeach()
endfunction()

# The rules' folders in their order: each may include itself and the folders before it.
set(ZELKOR_RULES_FILES)
set(allowed)
foreach(dir data sim modes)
  file(GLOB files CONFIGURE_DEPENDS ${ZELKOR_ROOT}/src/${dir}/*.[ch]pp)
  list(APPEND allowed ${dir}/)
  zelkor_check_includes("folder src/${dir}" SOURCES ${files} ALLOWED ${allowed})
  list(APPEND ZELKOR_RULES_FILES ${files})
endforeach()
file(GLOB ZELKOR_VAULT_FILES CONFIGURE_DEPENDS ${ZELKOR_ROOT}/src/vault/*.[ch]pp)
file(GLOB ZELKOR_HOST_FILES CONFIGURE_DEPENDS ${ZELKOR_ROOT}/src/host/*.[ch]pp)
zelkor_check_includes(vault SOURCES ${ZELKOR_VAULT_FILES} ALLOWED vault/)
zelkor_check_includes(session SOURCES ${ZELKOR_HOST_FILES}
  ALLOWED sim/ data/ modes/ host/ DENIED host/gdextension/)

zelkor_include_root(rules sim data modes)
zelkor_include_root(vault vault)
zelkor_include_root(session sim data modes host/*.hpp)

set(ZELKOR_RULES_SOURCES ${ZELKOR_RULES_FILES})
list(FILTER ZELKOR_RULES_SOURCES INCLUDE REGEX "\\.cpp$")
add_library(zelkor_rules STATIC ${ZELKOR_RULES_SOURCES})
target_include_directories(zelkor_rules PRIVATE ${ZELKOR_INCLUDE_ROOTS}/rules)
target_link_libraries(zelkor_rules PUBLIC zelkor_flags)

set(ZELKOR_VAULT_SOURCES ${ZELKOR_VAULT_FILES})
list(FILTER ZELKOR_VAULT_SOURCES INCLUDE REGEX "\\.cpp$")
add_library(zelkor_vault STATIC ${ZELKOR_VAULT_SOURCES})
target_include_directories(zelkor_vault PRIVATE ${ZELKOR_INCLUDE_ROOTS}/vault)
target_link_libraries(zelkor_vault PUBLIC zelkor_flags)

set(ZELKOR_HOST_SOURCES ${ZELKOR_HOST_FILES})
list(FILTER ZELKOR_HOST_SOURCES INCLUDE REGEX "\\.cpp$")
add_library(zelkor_core STATIC ${ZELKOR_HOST_SOURCES})
target_include_directories(zelkor_core PRIVATE ${ZELKOR_INCLUDE_ROOTS}/session
  INTERFACE ${ZELKOR_ROOT}/src)
target_link_libraries(zelkor_core PUBLIC zelkor_rules zelkor_vault)
# A saved state names the library that wrote it: the root project's version, read from its
# project() line where another project (the fuzz build) includes this file.
if(NOT DEFINED zelkor_VERSION_MAJOR)
  file(STRINGS ${ZELKOR_ROOT}/CMakeLists.txt ZELKOR_PROJECT_LINE REGEX "^project\\(zelkor VERSION ")
  string(REGEX MATCH "VERSION ([0-9]+)\\.([0-9]+)\\.([0-9]+)" ZELKOR_PROJECT_VERSION "${ZELKOR_PROJECT_LINE}")
  set(zelkor_VERSION_MAJOR ${CMAKE_MATCH_1})
  set(zelkor_VERSION_MINOR ${CMAKE_MATCH_2})
  set(zelkor_VERSION_PATCH ${CMAKE_MATCH_3})
endif()
target_compile_definitions(zelkor_core PRIVATE ZELKOR_VERSION_MAJOR=${zelkor_VERSION_MAJOR}
  ZELKOR_VERSION_MINOR=${zelkor_VERSION_MINOR} ZELKOR_VERSION_PATCH=${zelkor_VERSION_PATCH})

set(ZELKOR_CORE_TARGETS zelkor_rules zelkor_vault zelkor_core)
include(${ZELKOR_ROOT}/src/data/art.cmake)
