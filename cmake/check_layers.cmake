# Refuses an include against the layers of the library:
#
#   platform < frame < each subsystem < module
#
# A file may include its own layer and any layer below it; a subsystem never
# includes another subsystem; the platform includes nothing of ours, not even
# the host-facing headers in include/lobbystore. A layer's testing library
# (<layer>/testing/) sits beside it: only a testing library includes one.
#
#   cmake -DSOURCE_ROOT=<src> -DSUBSYSTEMS=a,b,... [-DSTAMP=<file>]
#         -P check_layers.cmake
#
# Each breach is printed as file:line and the check fails; on success the
# stamp file (if named) is written.
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_ROOT OR NOT SUBSYSTEMS)
  message(FATAL_ERROR "check_layers: SOURCE_ROOT and SUBSYSTEMS must be set")
endif()
string(REPLACE "," ";" SUBSYSTEMS "${SUBSYSTEMS}")

# The rank of a top-level folder of SOURCE_ROOT; -1 for a folder outside the
# order, which is itself a breach, so that a new folder gets a place.
function(layer_rank folder out)
  if(folder STREQUAL "platform")
    set(${out} 0 PARENT_SCOPE)
  elseif(folder STREQUAL "frame")
    set(${out} 1 PARENT_SCOPE)
  elseif(folder IN_LIST SUBSYSTEMS)
    set(${out} 2 PARENT_SCOPE)
  elseif(folder STREQUAL "module")
    set(${out} 3 PARENT_SCOPE)
  else()
    set(${out} -1 PARENT_SCOPE)
  endif()
endfunction()

# Empty when `layer` may include a header under `target`, else the reason.
function(include_breach layer target out)
  set(${out} "" PARENT_SCOPE)
  if(target STREQUAL layer)
    return()
  endif()
  layer_rank(${layer} own)
  if(target STREQUAL "lobbystore")
    if(own EQUAL 0)
      set(${out} "the platform includes nothing of ours" PARENT_SCOPE)
    endif()
    return()
  endif()
  layer_rank(${target} other)
  if(other EQUAL -1)
    return()  # a system or third-party header
  endif()
  if(own EQUAL 2 AND other EQUAL 2)
    set(${out} "a subsystem never includes another subsystem" PARENT_SCOPE)
  elseif(other GREATER_EQUAL own)
    set(${out} "${layer} is below ${target}" PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE sources RELATIVE ${SOURCE_ROOT}
  ${SOURCE_ROOT}/*.h ${SOURCE_ROOT}/*.cc ${SOURCE_ROOT}/*.in)
set(breaches 0)
foreach(source ${sources})
  string(REGEX MATCH "^[^/]+" layer "${source}")
  if(layer STREQUAL source)
    continue()  # a file at the root belongs to no layer
  endif()
  layer_rank(${layer} rank)
  if(rank EQUAL -1)
    message("${source}: ${layer}/ has no place in the layers")
    math(EXPR breaches "${breaches} + 1")
    continue()
  endif()
  # One list element per line, empty lines kept for the numbering; the
  # characters a CMake list treats specially mean nothing here.
  file(READ ${SOURCE_ROOT}/${source} text)
  string(REGEX REPLACE "[][;\\]" "_" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/")
      continue()
    endif()
    set(target ${CMAKE_MATCH_1})
    include_breach(${layer} ${target} reason)
    if(NOT reason AND line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/testing/"
       AND NOT source MATCHES "^[^/]+/testing/")
      set(reason "only a testing library includes a testing library")
    endif()
    if(reason)
      message("${source}:${number}: includes ${target}/: ${reason}")
      math(EXPR breaches "${breaches} + 1")
    endif()
  endforeach()
endforeach()

if(breaches GREATER 0)
  message(FATAL_ERROR "check_layers: ${breaches} include(s) against the layers")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
