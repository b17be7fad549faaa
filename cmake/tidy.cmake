# The tidy test: clang-tidy with the checks of .clang-tidy over every source
# of src/, host/ and tools/ in the compile database, a few at a time; any
# finding fails it. Natively only: the cross build's sources are the same
# but for the backend, which clang-tidy cannot parse for Windows here.
find_program(LOBBYSTORE_RUN_CLANG_TIDY NAMES run-clang-tidy run-clang-tidy-14)
find_program(LOBBYSTORE_CLANG_TIDY NAMES clang-tidy clang-tidy-14)
if(NOT LOBBYSTORE_RUN_CLANG_TIDY OR NOT LOBBYSTORE_CLANG_TIDY)
  # A suite without the check must not pass for one that made it.
  add_test(NAME tidy COMMAND ${CMAKE_COMMAND} -E echo "clang-tidy not found: run scripts/install-deps.sh")
  set_tests_properties(tidy PROPERTIES WILL_FAIL TRUE)
  return()
endif()

cmake_host_system_information(RESULT tidy_jobs QUERY NUMBER_OF_LOGICAL_CORES)
if(tidy_jobs GREATER 4)
  set(tidy_jobs 4)
endif()
set(ours "^${PROJECT_SOURCE_DIR}/(src|host|tools)/")
add_test(NAME tidy
  COMMAND ${LOBBYSTORE_RUN_CLANG_TIDY} -quiet -j ${tidy_jobs}
    -clang-tidy-binary ${LOBBYSTORE_CLANG_TIDY} -p ${PROJECT_BINARY_DIR}
    -header-filter "^${PROJECT_SOURCE_DIR}/(src|host|tools|include)/" ${ours})
set_tests_properties(tidy PROPERTIES PROCESSORS ${tidy_jobs})
