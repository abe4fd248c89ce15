# Native tests: built for the build machine with the host compiler, the
# address and undefined-behaviour sanitizers and Debian's googletest, and run
# directly, without Wine. Included from tests/CMakeLists.txt.
#
# The cross toolchain is CMake's C++ compiler here, so these are built by
# custom commands, like the catalogue tool. Only product sources that need no
# Windows (or a stand-in header of the test's own) can be built this way.
#
#   vorn_add_host_test(NAME SOURCES file... [INCLUDES dir...] [LIBRARIES flag...])

set(VORN_HOST_TEST_DIR "${CMAKE_BINARY_DIR}/tests/host")
set(VORN_HOST_TEST_FLAGS
    -std=c++17 -O1 -g -Wall -Wextra -Werror
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
    -I${CMAKE_SOURCE_DIR})

function(vorn_add_host_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;INCLUDES;LIBRARIES")
  set(output "${VORN_HOST_TEST_DIR}/${name}")
  set(includes)
  set(headers)
  foreach(dir IN LISTS arg_INCLUDES)
    list(APPEND includes "-I${dir}")
    file(GLOB dir_headers "${dir}/*.h")
    list(APPEND headers ${dir_headers})
  endforeach()
  set(source_headers)
  foreach(source IN LISTS arg_SOURCES)
    get_filename_component(stem "${source}" NAME_WE)
    get_filename_component(dir "${source}" DIRECTORY)
    if(EXISTS "${dir}/${stem}.h")
      list(APPEND source_headers "${dir}/${stem}.h")
    endif()
  endforeach()
  add_custom_command(OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${VORN_HOST_TEST_DIR}"
    COMMAND ${HOST_CXX} ${VORN_HOST_TEST_FLAGS} ${includes} ${arg_SOURCES}
            -lgtest_main -lgtest -pthread ${arg_LIBRARIES} -o "${output}"
    DEPENDS ${arg_SOURCES} ${source_headers} ${headers}
    COMMENT "Building the host test ${name}"
    VERBATIM)
  add_custom_target(${name}_host ALL DEPENDS "${output}")
  add_test(NAME ${name} COMMAND "${output}")
  set_tests_properties(${name} PROPERTIES LABELS "native" TIMEOUT 60)
endfunction()
