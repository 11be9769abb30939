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
# TESK_FUZZ_TEST_PLUGIN_DIR). Beneath the code it fuzzes, a target also runs
# the libraries of TESK_FUZZ_COVER_BENEATH that it links (directly or through
# others): it takes their coverage copies too, once the whole tree is
# configured, so that the fuzzer sees the edges it reaches in them.
# Without TESK_FUZZ_COVERAGE (make test) a target links the libraries the
# build has already compiled and loads the build's own host libraries: only
# its own source has the hooks, so the fuzzer mutates its seeds without
# steering, which still finds a reader that breaks on them, and the copies'
# compile (an eighth of the test build's) is left to make fuzz.
set(TESK_FUZZ_COMPILE_OPTIONS -fsanitize=fuzzer-no-link -O1)
# The code of ours that the fuzz targets run beneath the code they fuzz: the
# core, the framework and its base, the file readers and the host SDK they
# share, the GLSL engine, front end and shader machine. A shared library here
# gets a copy under its own file name in TESK_FUZZ_SHARED_DIR, which the fuzz
# targets and the loadable copies search first (and a plug-in they load then
# finds it already loaded).
set(TESK_FUZZ_COVER_BENEATH tesk tesk_base tesk_framework tesk_imagefile tesk_meshio paramdump_lib tesk_hostsdk
  tesk_glslengine teskglslfront tesk_glslfront shadervm shadervm_objects trcompilerbackend_msl11a tesk_xmsl)
set(TESK_FUZZ_SHARED_DIR ${CMAKE_BINARY_DIR}/fuzz/lib)
# What a copy's objects need beyond what its library links: the program takes
# all of them, where the archive gave it only the members it called (the
# framework's call the core, which plug-ins link beside it).
set(TESK_FUZZ_COVER_NEEDS_tesk_framework tesk)
# The coverage copies of the host libraries the fuzz targets load
# (tesk_fuzz_coverage_module), as the host finds them: the test library alone
# in a folder, the GLSL library with its MetaSL front end in mentalmill/.
if(TESK_FUZZ_COVERAGE)
  set(TESK_FUZZ_HOST_PLUGIN_DIR ${CMAKE_BINARY_DIR}/fuzz/hostplugins)
  set(TESK_FUZZ_HOST_TEST_PLUGIN_DIR ${CMAKE_BINARY_DIR}/fuzz/hosttestplugins)
else()
  set(TESK_FUZZ_HOST_PLUGIN_DIR ${TESK_HOST_PLUGIN_DIR})
  set(TESK_FUZZ_HOST_TEST_PLUGIN_DIR ${TESK_HOST_TEST_PLUGIN_DIR})
endif()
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
    if(s MATCHES "^\\$<TARGET_OBJECTS:([^>]+)>$")
      tesk_fuzz_coverage_copy(${CMAKE_MATCH_1})
      list(APPEND files "$<TARGET_OBJECTS:${CMAKE_MATCH_1}_fuzzcov>")
    elseif(s MATCHES "^\\$<")
      message(FATAL_ERROR "tesk_add_fuzzer: ${target} takes its sources from an expression (${s}); cover another target")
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
  if(type STREQUAL "SHARED_LIBRARY")
    tesk_fuzz_shared_copy(${lib})
    return()
  elseif(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY)$")
    message(FATAL_ERROR "tesk_add_fuzzer: COVER ${lib} is a ${type}; only static, object and shared libraries are copied")
  endif()
  tesk_fuzz_sources(files ${lib})
  add_library(${copy} OBJECT ${files})
  tesk_fuzz_compile_as(${copy} ${lib})
  # What the objects need at the link comes with <lib> itself (its archive
  # then adds nothing): resolved where <lib> was made, as the copy may be
  # made in another folder (the imported targets of <lib>'s folder).
  get_target_property(type ${lib} TYPE)
  if(type STREQUAL "OBJECT_LIBRARY")
    get_target_property(deps ${lib} LINK_LIBRARIES)
    if(deps)
      target_link_libraries(${copy} INTERFACE ${deps})
    endif()
  else()
    target_link_libraries(${copy} INTERFACE ${lib})
  endif()
  target_link_libraries(${copy} INTERFACE ${TESK_FUZZ_COVER_NEEDS_${lib}})
endfunction()

# tesk_fuzz_compile_as(<copy> <lib>): <copy> compiles as <lib> does (with what
# <lib> takes from the libraries it links), with the coverage hooks.
function(tesk_fuzz_compile_as copy lib)
  target_include_directories(${copy} PRIVATE $<TARGET_PROPERTY:${lib},INCLUDE_DIRECTORIES>)
  target_compile_definitions(${copy} PRIVATE $<TARGET_PROPERTY:${lib},COMPILE_DEFINITIONS>)
  target_compile_options(${copy} PRIVATE $<TARGET_PROPERTY:${lib},COMPILE_OPTIONS> ${TESK_FUZZ_COMPILE_OPTIONS})
  tesk_fuzz_copy_properties(${lib} ${copy} CXX_VISIBILITY_PRESET VISIBILITY_INLINES_HIDDEN)
endfunction()

# tesk_fuzz_same_file_name(<copy> <original> <folder>): <copy> is built as
# <folder>/ and the file name of <original>, for the loader to find in its place.
function(tesk_fuzz_same_file_name copy original folder)
  get_target_property(prefix ${original} PREFIX)  # "" for the host libraries and the shader machine
  if(NOT prefix STREQUAL "prefix-NOTFOUND")
    set_target_properties(${copy} PROPERTIES PREFIX "${prefix}")
  endif()
  get_target_property(name ${original} OUTPUT_NAME)
  if(NOT name)
    set(name ${original})
  endif()
  set_target_properties(${copy} PROPERTIES OUTPUT_NAME ${name} LIBRARY_OUTPUT_DIRECTORY ${folder})
endfunction()

# tesk_fuzz_shared_copy(<lib>): <lib>_fuzzcov, the shared library <lib> with
# the coverage hooks under its own file name in TESK_FUZZ_SHARED_DIR, built
# from copies of the libraries of TESK_FUZZ_COVER_BENEATH it links.
function(tesk_fuzz_shared_copy lib)
  set(copy ${lib}_fuzzcov)
  tesk_fuzz_sources(files ${lib})
  add_library(${copy} SHARED ${files})
  tesk_fuzz_compile_as(${copy} ${lib})
  tesk_fuzz_copy_properties(${lib} ${copy} LINK_OPTIONS LINK_DEPENDS)
  tesk_fuzz_same_file_name(${copy} ${lib} ${TESK_FUZZ_SHARED_DIR})
  get_target_property(deps ${lib} LINK_LIBRARIES)
  if(deps)
    target_link_libraries(${copy} PRIVATE ${deps})
  endif()
  tesk_fuzz_link_covered(${copy} ${lib})
endfunction()

# tesk_fuzz_closure(<out> <lib>...): the libraries of ours that a program or
# loadable library linking <lib>... takes objects from: the targets and the
# static libraries they link, on through static libraries (a shared library
# ends a road: its own copy covers what it links).
function(tesk_fuzz_closure out)
  set(seen)
  set(todo ${ARGN})
  while(todo)
    list(POP_FRONT todo lib)
    if(lib MATCHES "^\\$<LINK_ONLY:([^>]+)>$")
      set(lib ${CMAKE_MATCH_1})
    endif()
    if(NOT TARGET ${lib} OR lib IN_LIST seen)
      continue()
    endif()
    get_target_property(imported ${lib} IMPORTED)
    if(imported)
      continue()
    endif()
    list(APPEND seen ${lib})
    list(APPEND todo ${TESK_FUZZ_COVER_NEEDS_${lib}})
    get_target_property(type ${lib} TYPE)
    if(type MATCHES "^(SHARED_LIBRARY|MODULE_LIBRARY)$" AND NOT lib STREQUAL ARGV1)
      continue()
    endif()
    foreach(p LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(deps ${lib} ${p})
      if(deps)
        list(APPEND todo ${deps})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# tesk_fuzz_beneath(<out> <lib>...): the libraries of TESK_FUZZ_COVER_BENEATH
# that linking <lib>... brings in, as the names of the copies to take (a
# static library made of an object library's objects as that object library).
function(tesk_fuzz_beneath out)
  tesk_fuzz_closure(closure ${ARGN})
  set(found)
  foreach(lib ${closure})
    get_target_property(type ${lib} TYPE)
    get_target_property(sources ${lib} SOURCES)
    if(type STREQUAL "STATIC_LIBRARY" AND sources MATCHES "^\\$<TARGET_OBJECTS:([^>]+)>$")
      set(lib ${CMAKE_MATCH_1})
    endif()
    if(lib IN_LIST TESK_FUZZ_COVER_BENEATH AND NOT lib IN_LIST found)
      list(APPEND found ${lib})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# tesk_fuzz_link_covered(<copy> <original> [<lib>...]): <copy> (a loadable
# copy of <original>, linking what <original> links) takes the coverage copies
# of the libraries of TESK_FUZZ_COVER_BENEATH (and <lib>...) that <original>
# links, and searches TESK_FUZZ_SHARED_DIR first for the shared libraries.
function(tesk_fuzz_link_covered copy original)
  tesk_fuzz_beneath(beneath ${original})
  list(APPEND beneath ${ARGN})
  list(REMOVE_DUPLICATES beneath)
  list(REMOVE_ITEM beneath ${original})
  foreach(lib ${beneath})
    tesk_fuzz_coverage_copy(${lib})
    get_target_property(type ${lib} TYPE)
    if(NOT type STREQUAL "SHARED_LIBRARY")
      target_link_libraries(${copy} PRIVATE ${lib}_fuzzcov)
    else()
      add_dependencies(${copy} ${lib}_fuzzcov)
    endif()
  endforeach()
  get_target_property(rpath ${original} BUILD_RPATH)
  if(NOT rpath)
    set(rpath)
  endif()
  set_target_properties(${copy} PROPERTIES BUILD_RPATH "${TESK_FUZZ_SHARED_DIR};${rpath}")
endfunction()

# tesk_fuzz_cover_beneath(<target> <lib>...): <target> (a fuzz target linking
# <lib>...) takes the copies of TESK_FUZZ_COVER_BENEATH that those bring in and
# has not yet; run once every target of the tree is known.
function(tesk_fuzz_cover_beneath target)
  tesk_fuzz_beneath(beneath ${ARGN})
  get_target_property(have ${target} LINK_LIBRARIES)
  foreach(lib ${beneath})
    if("${lib}_fuzzcov" IN_LIST have)
      continue()
    endif()
    tesk_fuzz_coverage_copy(${lib})
    get_target_property(type ${lib} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
      add_dependencies(${target} ${lib}_fuzzcov)
    else()
      target_link_libraries(${target} PRIVATE ${lib}_fuzzcov)
    endif()
  endforeach()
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
    if(TESK_FUZZ_COVERAGE)
      tesk_fuzz_coverage_copy(${lib})
      target_link_libraries(${target} PRIVATE ${lib}_fuzzcov)
    else()
      target_link_libraries(${target} PRIVATE ${lib})
    endif()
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
  if(TESK_FUZZ_COVERAGE)
    # The shared copies first: ahead of the build's own in the search path.
    target_link_options(${target} PRIVATE -Wl,-rpath,${TESK_FUZZ_SHARED_DIR})
    # (the deferred call's arguments are taken now, not when it runs)
    cmake_language(EVAL CODE
      "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL tesk_fuzz_cover_beneath ${target} ${ARG_LIBS} ${ARG_COVER})")
  endif()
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
# process: its own sources, the static libraries of COVER and those of
# TESK_FUZZ_COVER_BENEATH it links, with the coverage hooks; the rest of what
# it links as the original does (the shared copies first).
function(tesk_fuzz_coverage_module module folder)
  if(NOT TESK_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "COVER" ${ARGN})
  set(copy ${module}_fuzzcov)
  if(NOT TESK_FUZZ_COVERAGE)
    # The targets load the build's own library from its own folder.
    add_custom_target(${copy})
    add_dependencies(${copy} ${module})
    return()
  endif()
  tesk_fuzz_sources(files ${module})
  add_library(${copy} MODULE ${files})
  tesk_fuzz_copy_properties(${module} ${copy} INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS
    CXX_VISIBILITY_PRESET VISIBILITY_INLINES_HIDDEN LINK_OPTIONS LINK_DEPENDS BUILD_RPATH)
  tesk_fuzz_same_file_name(${copy} ${module} ${folder})
  get_target_property(deps ${module} LINK_LIBRARIES)
  if(deps)
    target_link_libraries(${copy} PRIVATE ${deps})
  endif()
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL tesk_fuzz_link_covered ${copy} ${module} ${ARG_COVER})")
  target_compile_options(${copy} PRIVATE ${TESK_FUZZ_COMPILE_OPTIONS})
endfunction()
