# Small helpers shared by the subsystem folders.

# jov_sources(<var> <dir>...): every C/C++ source directly in the folders.
function(jov_sources var)
  set(all)
  foreach(dir ${ARGN})
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    list(APPEND all ${found})
  endforeach()
  list(SORT all)
  set(${var} ${all} PARENT_SCOPE)
endfunction()

# jov_resource_dll(<target> <rc file> [DEFS ...]): a resource-only library.
function(jov_resource_dll target rc)
  cmake_parse_arguments(A "" "" "DEFS;INCLUDES" ${ARGN})
  add_library(${target} SHARED ${rc})
  set_target_properties(${target} PROPERTIES PREFIX "" LINKER_LANGUAGE C)
  # GNU ld for PE has no --no-entry: entry address 0 means no entry point.
  target_link_options(${target} PRIVATE -nostdlib -Wl,--entry,0)
  if(A_DEFS)
    target_compile_definitions(${target} PRIVATE ${A_DEFS})
  endif()
  if(A_INCLUDES)
    target_include_directories(${target} PRIVATE ${A_INCLUDES})
  endif()
endfunction()

# The one product version of the shipped files is the project's version;
# their version resources take it from the generated jov_version.h.
set(JOV_VERSION_DIR ${CMAKE_BINARY_DIR}/version)
configure_file(${CMAKE_CURRENT_LIST_DIR}/jov_version.h.in ${JOV_VERSION_DIR}/jov_version.h @ONLY)

# jov_version_resource(<target> <rc file>): the target's version resource.
function(jov_version_resource target rc)
  target_sources(${target} PRIVATE ${rc})
  target_include_directories(${target} PRIVATE $<$<COMPILE_LANGUAGE:RC>:${JOV_VERSION_DIR}>)
  # windres names no included files to the build: a new version must
  # rebuild the resource all the same.
  get_property(depends SOURCE ${rc} PROPERTY OBJECT_DEPENDS)
  if(NOT "${JOV_VERSION_DIR}/jov_version.h" IN_LIST depends)
    set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${JOV_VERSION_DIR}/jov_version.h)
  endif()
endfunction()
