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

# Precompiled headers: the system's headers (windows.h alone is most of what
# a small source costs to compile) and, for test code, the test framework's.
# One precompiled header serves all product code (made with foundation's
# options) and one all test code (made with test_support's): every other
# target that compiles C++ reuses the one of its kind. Off by default when a
# compiler cache runs the compiler: the cache cannot store compiles that use
# a precompiled header (unless told to be sloppy about it), and a cached
# build needs none.
set(jov_pch_default ON)
foreach(launcher "${CMAKE_CXX_COMPILER_LAUNCHER}" "$ENV{CMAKE_CXX_COMPILER_LAUNCHER}")
  if(launcher MATCHES "ccache|sccache")
    set(jov_pch_default OFF)
  endif()
endforeach()
option(JOV_PRECOMPILED_HEADERS "Compile the system and test-framework headers once per build" ${jov_pch_default})

# Only the headers that most sources include: a bigger precompiled header
# costs every source more to load than it saves the few that use the rest.
set(JOV_PCH_SYSTEM_HEADERS <windows.h> <string> <vector> <cstring> <cwchar> <cstdint> <new>)
set(JOV_PCH_TEST_HEADERS ${JOV_PCH_SYSTEM_HEADERS} <gtest/gtest.h>)

# Every build-system target of a folder and its sub-folders.
function(jov_collect_targets var dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    jov_collect_targets(more ${sub})
    list(APPEND targets ${more})
  endforeach()
  set(${var} ${targets} PARENT_SCOPE)
endfunction()

# jov_precompiled_headers(<product donor> <test donor> <target to leave out>...):
# called once every target exists. A test target is one compiled with the
# test code's options (-Og -g0).
function(jov_precompiled_headers product_donor test_donor)
  if(NOT JOV_PRECOMPILED_HEADERS)
    return()
  endif()
  set(product_headers)
  foreach(h ${JOV_PCH_SYSTEM_HEADERS})
    list(APPEND product_headers "$<$<COMPILE_LANGUAGE:CXX>:${h}>")
  endforeach()
  target_precompile_headers(${product_donor} PRIVATE ${product_headers})
  if(TARGET ${test_donor})
    set(test_headers)
    foreach(h ${JOV_PCH_TEST_HEADERS})
      list(APPEND test_headers "$<$<COMPILE_LANGUAGE:CXX>:${h}>")
    endforeach()
    target_precompile_headers(${test_donor} PRIVATE ${test_headers})
  endif()
  jov_collect_targets(all ${PROJECT_SOURCE_DIR})
  foreach(t ${all})
    if(t STREQUAL product_donor OR t STREQUAL test_donor OR t IN_LIST ARGN)
      continue()
    endif()
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(sources ${t} SOURCES)
    set(cxx FALSE)
    set(c_sources)
    foreach(src ${sources})
      if(src MATCHES "\\.(cpp|cc|cxx)$")
        set(cxx TRUE)
      elseif(src MATCHES "\\.c$")
        list(APPEND c_sources ${src})
      endif()
    endforeach()
    if(NOT cxx)
      continue()
    endif()
    # The headers are C++ only: C sources (RPC stubs) compile without them.
    if(c_sources)
      set_source_files_properties(${c_sources} TARGET_DIRECTORY ${t} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
    # Test code is compiled with -Og -g0, the stand-ins with -g0 alone: a
    # header precompiled with debugging information serves a compile without.
    get_target_property(options ${t} COMPILE_OPTIONS)
    if(options AND "-g0" IN_LIST options AND "-Og" IN_LIST options)
      if(TARGET ${test_donor})
        target_precompile_headers(${t} REUSE_FROM ${test_donor})
      endif()
    else()
      target_precompile_headers(${t} REUSE_FROM ${product_donor})
    endif()
  endforeach()
endfunction()
