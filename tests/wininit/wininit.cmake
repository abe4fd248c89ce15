# Native tests of the wininit.ini rewrite (fileout/wininit_text.cpp), which
# includes no Windows headers: a table test and a fuzz target, both built for
# the build machine with the address and undefined-behaviour sanitizers and
# run directly, without Wine. Included from tests/CMakeLists.txt, after
# host.cmake.

set(wininit_dir "${CMAKE_CURRENT_LIST_DIR}")
set(wininit_unit "${CMAKE_SOURCE_DIR}/fileout/wininit_text.cpp")
set(wininit_unit_header "${CMAKE_SOURCE_DIR}/fileout/wininit_text.h")
set(wininit_host_dir "${VORN_HOST_TEST_DIR}")

# The table test.
vorn_add_host_test(wininit_text SOURCES "${wininit_dir}/wininit_text_test.cpp" "${wininit_unit}")

# The fuzz target needs clang's libFuzzer runtime. It is one of the tests,
# not an extra: without clang the configuration stops instead of leaving it
# out.
find_program(VORN_FUZZ_CXX NAMES clang++-14 DOC "clang++ with libFuzzer, for the native fuzz tests")
if(VORN_FUZZ_CXX)
  set(wininit_fuzz "${wininit_host_dir}/wininit_text_fuzz")
  # New inputs the fuzzer finds go to a corpus in the build tree, kept from
  # run to run; the seeds in the source tree are only read.
  set(wininit_fuzz_work "${wininit_host_dir}/fuzz-corpus")
  file(MAKE_DIRECTORY "${wininit_fuzz_work}")
  add_custom_command(OUTPUT "${wininit_fuzz}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${wininit_host_dir}" "${wininit_fuzz_work}"
    COMMAND "${VORN_FUZZ_CXX}" ${VORN_HOST_TEST_FLAGS} -fsanitize=fuzzer
            "${wininit_dir}/wininit_text_fuzz.cpp" "${wininit_unit}" -o "${wininit_fuzz}"
    DEPENDS "${wininit_dir}/wininit_text_fuzz.cpp" "${wininit_unit}" "${wininit_unit_header}"
    COMMENT "Building the host fuzz target wininit_text_fuzz"
    VERBATIM)
  add_custom_target(wininit_text_fuzz_host ALL DEPENDS "${wininit_fuzz}")
  add_test(NAME wininit_text_fuzz
    COMMAND "${wininit_fuzz}" -runs=500000 -max_len=4096
            "-dict=${wininit_dir}/wininit.dict"
            "-artifact_prefix=${wininit_host_dir}/"
            "${wininit_fuzz_work}" "${wininit_dir}/corpus"
    WORKING_DIRECTORY "${wininit_host_dir}")
  set_tests_properties(wininit_text_fuzz PROPERTIES
    LABELS "native;fuzz" TIMEOUT 300
    FAIL_REGULAR_EXPRESSION "ERROR: AddressSanitizer;runtime error:;ERROR: libFuzzer;wininit property broken")
else()
  message(FATAL_ERROR "clang++-14 not found: the wininit.ini fuzz test needs it "
                      "(bash .ci/install-deps installs clang-14 and libclang-rt-14-dev; or -DVORN_TESTS=OFF)")
endif()
