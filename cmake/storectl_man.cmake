# storectl's man page from its own help: the main --help through help2man,
# and each command's --help in a COMMANDS section, so that the page never
# says other than the program.
#   cmake -DSTORECTL=<program> -DHELP2MAN=<help2man> -DVERSION=<v> -DOUT=<page.1.gz> -P storectl_man.cmake
# With -DCHECK=<page>, renders the page with man and fails unless it shows
# every command the program lists (the storectl_man test).
cmake_minimum_required(VERSION 3.25)
get_filename_component(bin_dir ${STORECTL} DIRECTORY)
get_filename_component(program ${STORECTL} NAME)
# Run through PATH, so that the usage lines say "storectl", not a build path.
set(run ${CMAKE_COMMAND} -E env "PATH=${bin_dir}:$ENV{PATH}")

function(storectl_help out)
  execute_process(COMMAND ${run} ${program} ${ARGN} --help
    OUTPUT_VARIABLE text RESULT_VARIABLE code)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${program} ${ARGN} --help: exit ${code}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The commands, from the "Subcommands:" list of the main help.
storectl_help(main_help)
string(REGEX MATCH "\nSubcommands:\n(.*)" list "${main_help}")
string(REGEX MATCHALL "\n  [a-z][a-z0-9-]*" lines "\n${CMAKE_MATCH_1}")
set(commands)
foreach(line IN LISTS lines)
  string(STRIP "${line}" command)
  list(APPEND commands ${command})
endforeach()
if(NOT commands)
  message(FATAL_ERROR "no commands in ${program} --help")
endif()

if(DEFINED CHECK)
  find_program(MAN man)
  if(NOT MAN)
    message(FATAL_ERROR "man not found: run scripts/install-deps.sh")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=100 ${MAN} -l ${CHECK}
    OUTPUT_VARIABLE page ERROR_VARIABLE errors RESULT_VARIABLE code)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "man -l ${CHECK}: exit ${code}\n${errors}")
  endif()
  # groff may print a hyphen as U+2010; compare plain words.
  string(REPLACE "‐" "-" page "${page}")
  foreach(needle "NAME" "storectl - " "SYNOPSIS" "COMMANDS" "--data")
    string(FIND "${page}" "${needle}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the page lacks \"${needle}\":\n${page}")
    endif()
  endforeach()
  foreach(command IN LISTS commands)
    string(FIND "${page}" "storectl ${command}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the page lacks the command ${command}:\n${page}")
    endif()
  endforeach()
  message(STATUS "${CHECK}: ${commands}")
  return()
endif()

# roff takes a backslash, and a dot or quote at the start of a line, as its
# own; help2man takes a line in brackets for a section name.
set(include "[COMMANDS]\n")
foreach(command IN LISTS commands)
  storectl_help(text ${command})
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'[])" "\\1\\\\&\\2" text "${text}")
  string(APPEND include ".SS ${command}\n.nf\n${text}.fi\n")
endforeach()
get_filename_component(out_dir ${OUT} DIRECTORY)
string(REGEX REPLACE "\\.gz$" "" page ${OUT})
file(WRITE ${out_dir}/storectl-man.include "${include}")
execute_process(COMMAND ${run} ${HELP2MAN} --no-info --no-discard-stderr
    --version-string=${VERSION} --section=1
    "--name=inspect, check, export, import and repair a client's data folder"
    --include=${out_dir}/storectl-man.include --output=${page} ${program}
  RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "help2man: exit ${code}")
endif()
execute_process(COMMAND gzip -9nf ${page} RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "gzip ${page}: exit ${code}")
endif()
