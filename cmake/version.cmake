# lobbystore/version.h from the project version, and the VERSIONINFO
# resource that every DLL carries on Windows.
set(LOBBYSTORE_GENERATED_INCLUDE ${PROJECT_BINARY_DIR}/generated/include)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in
  ${LOBBYSTORE_GENERATED_INCLUDE}/lobbystore/version.h @ONLY)

# Adds a version resource naming the target's file and what it is.
function(lobbystore_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  set(LOBBYSTORE_RC_NAME ${name})
  set(LOBBYSTORE_RC_FILE ${name}.dll)
  set(LOBBYSTORE_RC_DESCRIPTION "${description}")
  set(rc ${PROJECT_BINARY_DIR}/generated/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
