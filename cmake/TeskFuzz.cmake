# tesk_add_fuzzer(<name> SOURCES ... [LIBS ...] [COVER ...] [DEPENDS ...] [SEEDS <files or folders>...])
# A libFuzzer target fuzz_<name> of the test build (TESK_FUZZ: clang with
# ASan and UBSan), part of the target `fuzzers`; its seed inputs are listed in
# fuzz/<name>.seeds of the build folder for scripts/run-fuzzers. COVER names
# the libraries whose code the target fuzzes (LIBS when not given): the
# target links a copy of each compiled with the fuzzer's coverage hooks, so
# that the tests and plug-ins of the same build keep their objects without
# them (every hook costs the tests' run time; a plug-in loaded again and
# again would register its counters with the fuzzer at every load). A target
# that loads renderer plug-ins takes the build's own (TESK_FUZZ_PLUGIN_DIR,
# TESK_FUZZ_TEST_PLUGIN_DIR).
set(TESK_FUZZ_COMPILE_OPTIONS -fsanitize=fuzzer-no-link -O1)
# The coverage copies of the host libraries the fuzz targets load
# (tesk_fuzz_coverage_module), as the host finds them: the test library alone
# in a folder, the GLSL library with its MetaSL front end in mentalmill/.
set(TESK_FUZZ_HOST_PLUGIN_DIR ${CMAKE_BINARY_DIR}/fuzz/hostplugins)
set(TESK_FUZZ_HOST_TEST_PLUGIN_DIR ${CMAKE_BINARY_DIR}/fuzz/hosttestplugins)
if(TESK_FUZZ AND NOT TARGET fuzzers)
  add_custom_target(fuzzers)
endif()

# tesk_fuzz_sources(<out> <target>): the target's sources as absolute paths.
function(tesk_fuzz_sources out target)
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(bindir ${target} BINARY_DIR)
  get_target_property(sources ${target} SOURCES)
  set(files)
  foreach(s ${sources})
    if(s MATCHES "^\\$<")
      message(FATAL_ERROR "tesk_add_fuzzer: ${target} takes its objects from another target (${s}); cover that one")
    elseif(IS_ABSOLUTE ${s})
      list(APPEND files ${s})
    elseif(EXISTS ${dir}/${s})
      list(APPEND files ${dir}/${s})
    else()
      list(APPEND files ${bindir}/${s})
    endif()
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# tesk_fuzz_copy_properties(<from> <to> <property>...): the properties <from> sets.
function(tesk_fuzz_copy_properties from to)
  foreach(p ${ARGN})
    get_target_property(v ${from} ${p})
    if(v)
      set_property(TARGET ${to} PROPERTY ${p} "${v}")
    endif()
  endforeach()
endfunction()

# tesk_fuzz_coverage_copy(<lib>): <lib>_fuzzcov, an object library of <lib>'s
# sources with its settings and the coverage hooks. A program that links it
# takes every object from it: the original archive's members then define
# nothing still missing and are never pulled in beside them.
function(tesk_fuzz_coverage_copy lib)
  set(copy ${lib}_fuzzcov)
  if(TARGET ${copy})
    return()
  endif()
  get_target_property(type ${lib} TYPE)
  if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY)$")
    message(FATAL_ERROR "tesk_add_fuzzer: COVER ${lib} is a ${type}; only static and object libraries are copied")
  endif()
  tesk_fuzz_sources(files ${lib})
  add_library(${copy} OBJECT ${files})
  tesk_fuzz_copy_properties(${lib} ${copy} INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS CXX_VISIBILITY_PRESET
    VISIBILITY_INLINES_HIDDEN INTERFACE_INCLUDE_DIRECTORIES INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_OPTIONS)
  get_target_property(deps ${lib} LINK_LIBRARIES)
  if(deps)
    target_link_libraries(${copy} PUBLIC ${deps})
  endif()
  target_compile_options(${copy} PRIVATE ${TESK_FUZZ_COMPILE_OPTIONS})
endfunction()

function(tesk_add_fuzzer name)
  if(NOT TESK_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;COVER;DEPENDS;SEEDS" ${ARGN})
  if(NOT ARG_COVER)
    set(ARG_COVER ${ARG_LIBS})
  endif()
  set(target fuzz_${name})
  add_executable(${target} ${ARG_SOURCES})
  target_compile_options(${target} PRIVATE ${TESK_FUZZ_COMPILE_OPTIONS})
  foreach(lib ${ARG_COVER})
    tesk_fuzz_coverage_copy(${lib})
    target_link_libraries(${target} PRIVATE ${lib}_fuzzcov)
  endforeach()
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  # libFuzzer named after the program's own objects: clang's -fsanitize=fuzzer
  # would put the C++ library ahead of the shared sanitizer runtime, whose
  # operator new must come first. The coverage hooks the copies' counters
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

# tesk_fuzz_coverage_module(<module> <folder> [COVER <lib>...]): a copy of the
# loadable library <module> (a host library, the MetaSL front end) under the
# same file name in <folder>, for the fuzz targets that load it once per
# process: its own sources, and the static libraries of COVER it links, with
# the coverage hooks; the rest of what it links as the original does.
function(tesk_fuzz_coverage_module module folder)
  if(NOT TESK_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "COVER" ${ARGN})
  set(copy ${module}_fuzzcov)
  tesk_fuzz_sources(files ${module})
  add_library(${copy} MODULE ${files})
  tesk_fuzz_copy_properties(${module} ${copy} INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS
    CXX_VISIBILITY_PRESET VISIBILITY_INLINES_HIDDEN LINK_OPTIONS LINK_DEPENDS BUILD_RPATH)
  get_target_property(prefix ${module} PREFIX)  # "" for every loadable library here
  if(NOT prefix STREQUAL "prefix-NOTFOUND")
    set_target_properties(${copy} PROPERTIES PREFIX "${prefix}")
  endif()
  get_target_property(name ${module} OUTPUT_NAME)
  if(NOT name)
    set(name ${module})
  endif()
  set_target_properties(${copy} PROPERTIES OUTPUT_NAME ${name} LIBRARY_OUTPUT_DIRECTORY ${folder})
  get_target_property(deps ${module} LINK_LIBRARIES)
  foreach(dep ${deps})
    if(dep IN_LIST ARG_COVER)
      tesk_fuzz_coverage_copy(${dep})
      set(dep ${dep}_fuzzcov)
    endif()
    target_link_libraries(${copy} PRIVATE ${dep})
  endforeach()
  target_compile_options(${copy} PRIVATE ${TESK_FUZZ_COMPILE_OPTIONS})
endfunction()
