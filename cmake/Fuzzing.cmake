# Fuzz harnesses: one executable per parser of outside input, each with a seed corpus under
# fuzz/corpus/<name>. The `fuzz` preset (clang, QUORVANE_FUZZ=ON) links them with libFuzzer and
# the sanitizers; every other build links a small main() that replays files instead, so the
# ordinary test run keeps each crash that a fuzzer once found fixed.
option(QUORVANE_FUZZ "Link the fuzz harnesses with libFuzzer (clang only)" OFF)
set(QUORVANE_FUZZ_DIR ${CMAKE_SOURCE_DIR}/fuzz)
add_custom_target(fuzzers)

# quorvane_add_fuzzer(<name> SOURCES <harness.cpp>... [LIBRARIES <target>...])
# builds fuzz_<name> and the test fuzz.<name>, which replays fuzz/corpus/<name>.
function(quorvane_add_fuzzer name)
  cmake_parse_arguments(arg "" "" "SOURCES;LIBRARIES" ${ARGN})
  set(target fuzz_${name})
  add_executable(${target} ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE ${arg_LIBRARIES} quorvane_warnings)
  if(QUORVANE_FUZZ)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${target} PRIVATE ${QUORVANE_FUZZ_DIR}/replay_main.cpp)
  endif()
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_dependencies(fuzzers ${target})
  # Both mains take `-runs=0 <dir>` as "run every file once".
  add_test(NAME fuzz.${name}
    COMMAND ${target} -runs=0 ${QUORVANE_FUZZ_DIR}/corpus/${name})
  set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 120)
endfunction()
