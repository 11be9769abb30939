# tesk_add_fuzzer(<name> SOURCES ... [LIBS ...] [DEPENDS ...] [SEEDS <files or folders>...])
# A libFuzzer target fuzz_<name>, built only with TESK_FUZZ (clang), part of the
# target `fuzzers`; its seed inputs are listed in fuzz/<name>.seeds of the build
# folder for scripts/run-fuzzers. A target that loads renderer plug-ins takes
# them from the test build (TESK_FUZZ_PLUGIN_DIR, TESK_FUZZ_TEST_PLUGIN_DIR:
# the folders of TESK_FUZZ_PLUGIN_BUILD), which `make test` builds beside it.
if(TESK_FUZZ AND NOT TARGET fuzzers)
  add_custom_target(fuzzers)
endif()
function(tesk_add_fuzzer name)
  if(NOT TESK_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;DEPENDS;SEEDS" ${ARGN})
  set(target fuzz_${name})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  # libFuzzer named after the program's own objects: clang's -fsanitize=fuzzer
  # would put the C++ library ahead of the shared sanitizer runtime, whose
  # operator new must come first. The coverage hooks the libraries' counters
  # register with are the program's (exported).
  target_link_libraries(${target} PRIVATE
    -Wl,--whole-archive ${TESK_SANITIZER_RUNTIME_DIR}/libclang_rt.fuzzer-x86_64.a -Wl,--no-whole-archive)
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  target_compile_definitions(${target} PRIVATE TESK_FUZZ_PLUGIN_DIR="${TESK_FUZZ_PLUGIN_BUILD}/plugins"
    TESK_FUZZ_TEST_PLUGIN_DIR="${TESK_FUZZ_PLUGIN_BUILD}/testplugins")
  if(ARG_DEPENDS)
    add_dependencies(${target} ${ARG_DEPENDS})
  endif()
  add_dependencies(fuzzers ${target})
  string(REPLACE ";" "\n" seeds "${ARG_SEEDS}")
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz/${name}.seeds "${seeds}\n")
endfunction()
