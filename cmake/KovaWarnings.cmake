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

# kova_add_library(name DIR dir [FLAT] [LIBS ...])
# A static library from every .cpp below the folder (new files are picked up on the next build);
# FLAT takes only the folder's own files, not its subfolders'.
function(kova_add_library name)
  cmake_parse_arguments(ARG "FLAT" "DIR" "LIBS;SUBDIRS" ${ARGN})
  if(ARG_FLAT)
    # The folder's own files, and those of the named subfolders (the others are libraries of
    # their own).
    file(GLOB srcs CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
    foreach(sub ${ARG_SUBDIRS})
      file(GLOB_RECURSE sub_srcs CONFIGURE_DEPENDS ${ARG_DIR}/${sub}/*.cpp)
      list(APPEND srcs ${sub_srcs})
    endforeach()
  else()
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  endif()
  if(NOT srcs)
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC kova_options ${ARG_LIBS})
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
endfunction()
