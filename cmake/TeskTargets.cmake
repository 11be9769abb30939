# The build's own targets by kind, so that `make demo` and `make bench` build
# only what they run. Call after every add_subdirectory.

# tesk_collect_targets(<out> <folder>): every target defined in <folder> and
# below it.
function(tesk_collect_targets out folder)
  get_property(found DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subfolders})
    tesk_collect_targets(below ${sub})
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# demo-programs: every plug-in library of the plug-in folder (paramdump lists
# them all), the test plug-ins the scenes name, paramdump and tesk-render.
# benches: every bench_ program with what it loads (its own dependencies).
function(tesk_add_run_targets)
  tesk_collect_targets(all ${PROJECT_SOURCE_DIR})
  set(plugins)
  set(benches)
  foreach(t ${all})
    get_target_property(type ${t} TYPE)
    get_target_property(folder ${t} LIBRARY_OUTPUT_DIRECTORY)
    if(type STREQUAL "MODULE_LIBRARY" AND folder STREQUAL TESK_PLUGIN_DIR)
      list(APPEND plugins ${t})
    elseif(type STREQUAL "EXECUTABLE" AND t MATCHES "^bench_")
      list(APPEND benches ${t})
    endif()
  endforeach()
  get_directory_property(scene_plugins DIRECTORY ${PROJECT_SOURCE_DIR}/platform/renderer
    DEFINITION TESK_SCENE_PLUGINS)
  add_custom_target(demo-programs)
  add_dependencies(demo-programs ${plugins} ${scene_plugins} paramdump tesk-render)
  add_custom_target(benches)
  if(benches)
    add_dependencies(benches ${benches})
  endif()
  # The sanitizer build only compiles the benches (make bench runs the Release ones):
  # unoptimised, as its test sources are.
  if(TESK_TEST_COMPILE_OPTIONS)
    foreach(b ${benches})
      target_compile_options(${b} PRIVATE ${TESK_TEST_COMPILE_OPTIONS})
    endforeach()
  endif()
endfunction()

# TESK_UNITY_BUILD (the test build): every program and library is compiled
# as unity sources of up to eight files each, which parse their shared
# headers and instantiate their shared templates once (a static library in
# 43 % less time, the fuzz targets' coverage copies in a third less). A
# library whose sources cannot share a unit, or whose objects must stay apart
# (a program pulls one in without the rest, or defines one itself), says so
# with the target property TESK_SEPARATE_SOURCES (its fuzz copy then too).
function(tesk_use_unity_builds)
  tesk_collect_targets(all ${PROJECT_SOURCE_DIR})
  foreach(t ${all})
    get_target_property(type ${t} TYPE)
    set(unity OFF)
    if(type MATCHES "^(EXECUTABLE|MODULE_LIBRARY|SHARED_LIBRARY)$")
      set(unity ON)
    elseif(type STREQUAL "OBJECT_LIBRARY" AND NOT t MATCHES "_fuzzcov$")
      # An object library of the tree stays apart (its objects make more than
      # one library), but a plug-in's kit, whose objects go whole into each.
      get_target_property(unity ${t} TESK_PLUGIN_KIT)
    elseif(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "OBJECT_LIBRARY")
      set(lib ${t})
      if(t MATCHES "^(.+)_fuzzcov$")
        set(lib ${CMAKE_MATCH_1})
      endif()
      get_target_property(separate ${lib} TESK_SEPARATE_SOURCES)
      if(NOT separate)
        set(unity ON)
      endif()
    endif()
    if(unity)
      set_target_properties(${t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    endif()
  endforeach()
endfunction()
