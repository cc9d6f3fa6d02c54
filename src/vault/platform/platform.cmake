# The vault's data protection: the user-bound platform service on Windows, a refusing stand-in
# elsewhere so that no build ever writes a secret that anyone can read back.
if(WIN32)
  add_library(zelkor_vault_platform STATIC ${CMAKE_CURRENT_LIST_DIR}/dpapi_protector.cpp)
  target_link_libraries(zelkor_vault_platform PUBLIC zelkor_core crypt32)
else()
  add_library(zelkor_vault_platform STATIC ${CMAKE_CURRENT_LIST_DIR}/fail_closed_protector.cpp)
  target_link_libraries(zelkor_vault_platform PUBLIC zelkor_core)
endif()
