# The art contact table is compiled from data/art_contact_frames.csv: a cmake -P step turns
# the CSV into initialisers that art.cpp includes (no other tool is needed, so the cross
# build works the same way).
set(ZELKOR_ART_CSV ${ZELKOR_ROOT}/data/art_contact_frames.csv)
set(ZELKOR_ART_GEN_DIR ${CMAKE_BINARY_DIR}/generated/data)
set(ZELKOR_ART_INC ${ZELKOR_ART_GEN_DIR}/art_contact_frames.inc)
file(MAKE_DIRECTORY ${ZELKOR_ART_GEN_DIR})
add_custom_command(
  OUTPUT ${ZELKOR_ART_INC}
  COMMAND ${CMAKE_COMMAND} -DIN=${ZELKOR_ART_CSV} -DOUT=${ZELKOR_ART_INC}
          -P ${ZELKOR_ROOT}/tools/artgen/csv_to_source.cmake
  DEPENDS ${ZELKOR_ART_CSV} ${ZELKOR_ROOT}/tools/artgen/csv_to_source.cmake
  COMMENT "Art contact table from data/art_contact_frames.csv"
  VERBATIM)
target_sources(zelkor_rules PRIVATE ${ZELKOR_ART_INC})
set_source_files_properties(${ZELKOR_ART_INC} PROPERTIES HEADER_FILE_ONLY ON)
set_source_files_properties(${ZELKOR_ROOT}/src/data/art.cpp PROPERTIES OBJECT_DEPENDS ${ZELKOR_ART_INC})
target_include_directories(zelkor_rules PRIVATE ${CMAKE_BINARY_DIR}/generated)

# The generator, built on request only; `zelkor_art_csv` rewrites the checked-in CSV.
add_executable(zelkor_artgen EXCLUDE_FROM_ALL ${ZELKOR_ROOT}/tools/artgen/main.cpp)
target_link_libraries(zelkor_artgen PRIVATE zelkor_flags)
if(NOT CMAKE_CROSSCOMPILING)
  add_custom_target(zelkor_art_csv
    COMMAND zelkor_artgen ${ZELKOR_ART_CSV}
    COMMENT "Writing data/art_contact_frames.csv from the pose model"
    VERBATIM)
endif()
