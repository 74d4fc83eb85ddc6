# Compiler flags shared by every target of the project.
add_library(kova_options INTERFACE)
target_compile_options(kova_options INTERFACE -Wall -Wextra)
if(KOVA_WERROR)
  target_compile_options(kova_options INTERFACE -Werror)
endif()
# GCC 12, optimising, reports overlaps and overflows inside its own library's string and vector
# code once that is inlined (string concatenation, a byte vector growing from empty): warnings
# about code that is not ours, which the sanitizer build runs clean. Off for those compilers'
# optimised builds only.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(kova_options INTERFACE "$<$<NOT:$<CONFIG:Debug>>:-Wno-restrict;-Wno-stringop-overflow>")
endif()
if(KOVA_SANITIZE)
  target_compile_options(kova_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                         -fno-sanitize-recover=undefined)
  target_link_options(kova_options INTERFACE -fsanitize=address,undefined)
endif()
if(KOVA_TSAN)
  if(KOVA_SANITIZE)
    message(FATAL_ERROR "KOVA_TSAN and KOVA_SANITIZE are builds of their own: configure a separate build folder")
  endif()
  target_compile_options(kova_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(kova_options INTERFACE -fsanitize=thread)
endif()

# kova_add_library(name DIR dir [FLAT [SUBDIRS subdirs...]] [INCLUDE_ROOT] [LIBS ...])
# A static library from every .cpp below the folder (new files are picked up on the next build);
# FLAT takes only the folder's own files and those of the named subfolders (the others are
# libraries of their own). INCLUDE_ROOT gives the library an include folder of its own (see
# kova_include_root); without it the caller names the library's include folders.
function(kova_add_library name)
  cmake_parse_arguments(ARG "FLAT;INCLUDE_ROOT" "DIR" "LIBS;SUBDIRS" ${ARGN})
  if(ARG_FLAT)
    file(GLOB srcs CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
    foreach(sub ${ARG_SUBDIRS})
      file(GLOB_RECURSE sub_srcs CONFIGURE_DEPENDS ${ARG_DIR}/${sub}/*.cpp)
      list(APPEND srcs ${sub_srcs})
    endforeach()
  else()
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  endif()
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC kova_options ${ARG_LIBS})
  if(ARG_INCLUDE_ROOT)
    kova_include_root(${name} ${ARG_DIR} "${ARG_FLAT}" "${ARG_SUBDIRS}")
  endif()
endfunction()

# kova_include_root(name dir flat subdirs)
# The library's own include folder in the build tree: it holds one link, named as the library's
# folder is below src/ (core -> src/core, platform/sdl -> src/platform/sdl), so that
# `#include "core/streams/stream.h"` is found wherever kova_core is linked and a header of a layer
# that a target does not link is not found at all. For a FLAT library the folder holds links to
# the library's own headers and to the named subfolders only, not to the subfolders that are
# libraries of their own.
function(kova_include_root name dir flat subdirs)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${dir})
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  file(REMOVE_RECURSE ${root})
  if(flat)
    file(MAKE_DIRECTORY ${root}/${rel})
    file(GLOB headers CONFIGURE_DEPENDS ${dir}/*.h ${dir}/*.def ${dir}/*.inl)
    foreach(entry ${headers})
      get_filename_component(leaf ${entry} NAME)
      file(CREATE_LINK ${entry} ${root}/${rel}/${leaf} SYMBOLIC)
    endforeach()
    foreach(sub ${subdirs})
      file(CREATE_LINK ${dir}/${sub} ${root}/${rel}/${sub} SYMBOLIC)
    endforeach()
  else()
    get_filename_component(parent ${root}/${rel} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${dir} ${root}/${rel} SYMBOLIC)
  endif()
  target_include_directories(${name} PUBLIC ${root})
endfunction()

# kova_add_test(name DIR dir [LIBS ...])
# One GoogleTest program from every .cpp below the folder, registered with CTest.
function(kova_add_test name)
  cmake_parse_arguments(ARG "" "DIR" "LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE kova_options ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # The tests' own folder, where their checked-in corpora lie (not __FILE__, which a compiler cache
  # or a relocated build may make relative).
  target_compile_definitions(${name} PRIVATE KOVA_TESTS_DIR="${PROJECT_SOURCE_DIR}/tests")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
endfunction()

# kova_add_bench(name DIR dir [LIBS ...])
function(kova_add_bench name)
  cmake_parse_arguments(ARG "" "DIR" "LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  # One entry for all of them (bench/bench_main.cpp): the library's options and the programs' usage.
  add_executable(${name} ${srcs} ${PROJECT_SOURCE_DIR}/bench/bench_main.cpp)
  target_link_libraries(${name} PRIVATE kova_options ${ARG_LIBS} benchmark::benchmark)
  # Where the tests are built too, the test suite runs every case once, as briefly as the library
  # allows (BenchSmoke.NAME; benchmarks that fix their own runs make one, bench/bench_runs.h), so
  # that a benchmark that no longer runs, or ends in an error, is seen; its timings there mean
  # nothing. The comparisons with another kovarun run this one's. They start first among the
  # tests run side by side (a high cost), being the longest.
  if(KOVA_TESTS)
    add_test(NAME BenchSmoke.${name} COMMAND ${name} --benchmark_min_time=0.000001)
    set_tests_properties(BenchSmoke.${name} PROPERTIES
                         ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;KOVA_BENCH_SMOKE=1;KOVA_BENCH_OTHER_KOVARUN=$<TARGET_FILE:kovarun>"
                         FAIL_REGULAR_EXPRESSION "ERROR OCCURRED" COST 1000 TIMEOUT 900)
  endif()
endfunction()
