# melodrift_fuzzer(<name> SOURCES <files...> RUNS <n> MAX_LEN <n> [CORPUS <folder>])
# A libFuzzer harness built with the sources it exercises, so that they are instrumented too,
# and a short run of it as a test labelled fuzz. With CORPUS the run starts from the committed
# seeds there and keeps new inputs in a scratch folder of the build tree, so the seeds stay as
# they are. Does nothing unless MELODRIFT_FUZZ is on and the compiler is clang.
function(melodrift_fuzzer name)
  if(NOT MELODRIFT_FUZZ OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 fuzz "" "RUNS;MAX_LEN;CORPUS" "SOURCES")
  set(flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_executable(${name} ${fuzz_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${flags})
  target_link_options(${name} PRIVATE ${flags})
  set(folders)
  if(fuzz_CORPUS)
    set(scratch ${CMAKE_CURRENT_BINARY_DIR}/corpus/${name})
    file(MAKE_DIRECTORY ${scratch})
    set(folders ${scratch} ${fuzz_CORPUS})
  endif()
  add_test(NAME fuzz.${name} COMMAND ${name} -runs=${fuzz_RUNS} -max_len=${fuzz_MAX_LEN} ${folders})
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 300)
endfunction()
