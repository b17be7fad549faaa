# GoogleTest for a cross build: Debian ships its libraries for the host only,
# so its sources (/usr/src/googletest) are built once with this build's
# toolchain into the build tree, installed there and found like any package.
set(LOBBYSTORE_GTEST_SOURCE /usr/src/googletest CACHE PATH
  "GoogleTest sources, built with the cross toolchain")
set(gtest_root ${CMAKE_BINARY_DIR}/googletest)
set(gtest_prefix ${gtest_root}/prefix)

if(NOT EXISTS ${gtest_prefix}/lib/cmake/GTest/GTestConfig.cmake)
  message(STATUS "Building GoogleTest from ${LOBBYSTORE_GTEST_SOURCE} for ${CMAKE_SYSTEM_NAME}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${LOBBYSTORE_GTEST_SOURCE} -B ${gtest_root}/build
            -G ${CMAKE_GENERATOR} -DCMAKE_MAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}
            -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
            -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=${gtest_prefix}
            -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
    OUTPUT_QUIET RESULT_VARIABLE failed)
  if(NOT failed)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${gtest_root}/build --parallel 4
                    OUTPUT_QUIET RESULT_VARIABLE failed)
  endif()
  if(NOT failed)
    execute_process(COMMAND ${CMAKE_COMMAND} --install ${gtest_root}/build
                    OUTPUT_QUIET RESULT_VARIABLE failed)
  endif()
  if(failed)
    message(FATAL_ERROR "GoogleTest did not build for the cross toolchain; see ${gtest_root}/build")
  endif()
endif()

find_package(GTest CONFIG REQUIRED PATHS ${gtest_prefix} NO_DEFAULT_PATH
  NO_CMAKE_FIND_ROOT_PATH)
