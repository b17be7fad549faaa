# One step of the consumer tests, run with cmake -P:
#   STEP=install    installs BUILD_DIR into PREFIX (a fresh one)
#   STEP=cmake      configures, builds and runs cmake/ against PREFIX
#   STEP=pkgconfig  compiles main.cc with pkg-config's flags and runs it
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed)
  if(failed)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${failed}): ${command}")
  endif()
endfunction()

# The program runs in a folder of its own: the library keeps its files
# beside the executable.
function(run_program program)
  if(EMULATOR)
    # Under Wine, in the build's own prefix.
    set(ENV{LOBBYSTORE_WINE_BUILD_DIR} ${BUILD_DIR})
    run(${EMULATOR} ${program})
  else()
    run(${program})
  endif()
endfunction()

if(STEP STREQUAL "install")
  file(REMOVE_RECURSE ${PREFIX})
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX})
elseif(STEP STREQUAL "cmake")
  set(build ${WORK_DIR}/cmake-build)
  file(REMOVE_RECURSE ${build})
  set(args -S ${SOURCE_DIR}/cmake -B ${build} -G ${GENERATOR}
      -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_PREFIX_PATH=${PREFIX}
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
  if(TOOLCHAIN)
    list(APPEND args -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
  else()
    list(APPEND args -DCMAKE_CXX_COMPILER=${CXX})
  endif()
  if(SANITIZER_FLAGS)
    list(JOIN SANITIZER_FLAGS " " flags)
    list(APPEND args "-DCMAKE_CXX_FLAGS=${flags}")
  endif()
  run(${CMAKE_COMMAND} ${args})
  run(${CMAKE_COMMAND} --build ${build})
  if(TOOLCHAIN)
    run_program(${build}/consumer.exe)
  else()
    run_program(${build}/consumer)
  endif()
elseif(STEP STREQUAL "pkgconfig")
  set(build ${WORK_DIR}/pkgconfig-build)
  file(REMOVE_RECURSE ${build})
  file(MAKE_DIRECTORY ${build})
  file(GLOB_RECURSE pc_files ${PREFIX}/*/lobbystore.pc)
  list(GET pc_files 0 pc_file)
  get_filename_component(pc_dir ${pc_file} DIRECTORY)
  set(ENV{PKG_CONFIG_PATH} ${pc_dir})
  execute_process(COMMAND pkg-config --cflags --libs lobbystore lobbystore-hostkit
    OUTPUT_VARIABLE pc_flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "pkg-config does not know lobbystore in ${pc_dir}")
  endif()
  execute_process(COMMAND pkg-config --modversion lobbystore
    OUTPUT_VARIABLE pc_version OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT pc_version STREQUAL VERSION)
    message(FATAL_ERROR "lobbystore.pc gives version ${pc_version}, not ${VERSION}")
  endif()
  message(STATUS "pkg-config: ${pc_flags}")
  separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
  run(${CXX} -std=c++20 -Wall -Wextra -Werror ${SANITIZER_FLAGS}
      -DEXPECTED_VERSION="${VERSION}" ${SOURCE_DIR}/main.cc ${pc_flags}
      -o ${build}/consumer)
  # An installed library is found through the loader's path.
  set(ENV{LD_LIBRARY_PATH} ${pc_dir}/..)
  run_program(${build}/consumer)
else()
  message(FATAL_ERROR "unknown STEP '${STEP}'")
endif()
