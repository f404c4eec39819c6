# Helpers so that every folder adds its units the same way: a folder's .cpp files
# (tests and mains excluded) join the static library named for it.
function(kuv_add_folder_sources target dir)
  file(GLOB _srcs CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  list(FILTER _srcs EXCLUDE REGEX "/main\\.cpp$")
  target_sources(${target} PRIVATE ${_srcs})
endfunction()

# A test folder becomes one GoogleTest executable. Further arguments: the libraries it tests.
# A unit-test program runs as one process, so the application, its fonts and the test support start
# once and not once a case; a long one is cut into shards (GoogleTest's own sharding, see
# kuv_test_shards) that ctest runs side by side. The end-to-end tests keep a process a case: each
# starts real programs, and a case that fails must not take the next one's programs with it.
function(kuv_add_test_folder name dir)
  file(GLOB _srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  target_link_libraries(${name} PRIVATE kuvtestsupport ${ARGN})
  set(_env "QT_QPA_PLATFORM=offscreen;KUV_TEST=1")
  if(name STREQUAL "test_e2e")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST TEST_PREFIX "${name}."
      PROPERTIES ENVIRONMENT "${_env}")
    return()
  endif()
  kuv_test_shards(${name} _shards)
  if(_shards LESS_EQUAL 1)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${_env}" TIMEOUT 1500)
    return()
  endif()
  math(EXPR _last "${_shards} - 1")
  foreach(_i RANGE ${_last})
    add_test(NAME ${name}.shard${_i} COMMAND ${name})
    set_tests_properties(${name}.shard${_i} PROPERTIES TIMEOUT 1500
      ENVIRONMENT "${_env};GTEST_TOTAL_SHARDS=${_shards};GTEST_SHARD_INDEX=${_i}")
  endforeach()
endfunction()

# How many shards a test program runs in: the programs whose cases wait on real programs and sockets
# take longest, and the slowest shard sets how long the suite takes.
function(kuv_test_shards name out)
  set(_long test_console_window:3 test_engine_window:2 test_engine_logic_database:2 test_engine_logic_comm:2 test_engine_logic_alarm:2)
  set(_shards 1)
  foreach(_entry ${_long})
    if(_entry MATCHES "^${name}:([0-9]+)$")
      set(_shards ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(${out} ${_shards} PARENT_SCOPE)
endfunction()

# The version fields of a program, generated from the project version. They are embedded as a
# marked block in the executable, so a program can read its own fields and those of another file.
function(kuv_version_block target internal_name description original_name)
  set(KUV_INTERNAL_NAME "${internal_name}")
  set(KUV_FILE_DESCRIPTION "${description}")
  set(KUV_ORIGINAL_NAME "${original_name}")
  set(_out "${CMAKE_CURRENT_BINARY_DIR}/${target}_version_block.cpp")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/version_block.cpp.in" "${_out}" @ONLY)
  target_sources(${target} PRIVATE "${_out}")
endfunction()

# A layer below the windows (the store, schema, logbook, alarm and comm layers, the console's and
# the field interface's own libraries): it links Qt Core, Network, Sql (and Multimedia for the
# sound layer, which brings Qt Gui's basics) but no widgets. Two checks make a widget there a
# build error: its sources find a widget header's first include replaced by an #error, and once
# every target is known the targets it links, however deep, must hold no widget library. A third
# keeps the window units' headers out of reach: no include directory of the target or of what it
# links may be the shared window folder (or below it), so including "dialogs/Dialogs.h" there is
# "file not found", not merely a link error.
set(KUV_WIDGET_LIBRARIES Qt6::Widgets Qt::Widgets Qt6::PrintSupport Qt::PrintSupport kuvwindows
  CACHE INTERNAL "The libraries a layer below the windows must not link")
set(KUV_WINDOW_INCLUDE_DIR "${PROJECT_SOURCE_DIR}/Software/KUVPACKAGE/Windows"
  CACHE INTERNAL "The folder of the shared window units, on the window layers' include path only")
function(kuv_no_widgets target)
  target_include_directories(${target} BEFORE PRIVATE ${PROJECT_SOURCE_DIR}/cmake/nowidgets)
  # A deferred call reads its arguments when it runs: the target's name is written into it now.
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL _kuv_check_no_widgets [[${target}]])")
  get_property(_layers GLOBAL PROPERTY KUV_BELOW_WINDOWS)
  if(NOT _layers)
    cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL _kuv_layer_includes)
  endif()
  set_property(GLOBAL APPEND PROPERTY KUV_BELOW_WINDOWS ${target})
endfunction()

# The include path keeps the window headers out of a lower layer's reach, but a quoted include is
# looked for beside the including file first, and any include climbs from a folder of the path:
# "../../window/Form.h" and <../Windows/dialogs/Dialogs.h> would get past it. Every build reads the
# lower layers' folders and fails on an include, quoted or bracketed, that climbs out of its folder or
# lands in a window folder, beside its file or along the lower layers' include path.
function(_kuv_layer_includes)
  get_property(_layers GLOBAL PROPERTY KUV_BELOW_WINDOWS)
  set(_dirs "")
  set(_path "")
  foreach(_target ${_layers})
    _kuv_layer_include_path(${_target} _path)
    get_target_property(_sources ${_target} SOURCES)
    get_target_property(_base ${_target} SOURCE_DIR)
    foreach(_source ${_sources})
      if(_source MATCHES "\\.(cpp|h)$")
        get_filename_component(_dir "${_source}" DIRECTORY BASE_DIR "${_base}")
        if(_dir MATCHES "^${PROJECT_SOURCE_DIR}/Software/")
          list(APPEND _dirs "${_dir}")
        endif()
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES _dirs)
  list(SORT _dirs)
  set(_files "")
  foreach(_dir ${_dirs})
    file(GLOB _found CONFIGURE_DEPENDS "${_dir}/*.h" "${_dir}/*.cpp")
    list(APPEND _files ${_found})
  endforeach()
  set(_list "${PROJECT_BINARY_DIR}/kuv_layer_includes.txt")
  string(REPLACE ";" "\n" _text "${_files}")
  file(CONFIGURE OUTPUT "${_list}" CONTENT "${_text}\n")
  list(REMOVE_DUPLICATES _path)
  list(SORT _path)
  set(_pathList "${PROJECT_BINARY_DIR}/kuv_layer_include_path.txt")
  string(REPLACE ";" "\n" _text "${_path}")
  file(CONFIGURE OUTPUT "${_pathList}" CONTENT "${_text}\n")
  set(_stamp "${PROJECT_BINARY_DIR}/kuv_layer_includes.stamp")
  add_custom_command(OUTPUT "${_stamp}"
    COMMAND python3 "${PROJECT_SOURCE_DIR}/cmake/layer_includes.py" "${PROJECT_SOURCE_DIR}" "${_list}" "${_pathList}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${_stamp}"
    DEPENDS "${PROJECT_SOURCE_DIR}/cmake/layer_includes.py" "${_list}" "${_pathList}" ${_files}
    COMMENT "Checking the lower layers' includes" VERBATIM)
  add_custom_target(kuv_layer_includes DEPENDS "${_stamp}")
  foreach(_target ${_layers})
    add_dependencies(${_target} kuv_layer_includes)
  endforeach()
endfunction()

# The folders below Software/ on a lower layer's include path: its own, and those the libraries it
# links at any depth hand on. A folder inside a generator expression counts (the expression may hold).
function(_kuv_layer_include_path target out)
  set(_linked "")
  _kuv_linked_libraries(${target} _linked)
  set(_found ${${out}})
  foreach(_lib ${target} ${_linked})
    if(_lib STREQUAL target)
      get_target_property(_dirs ${_lib} INCLUDE_DIRECTORIES)
    else()
      get_target_property(_dirs ${_lib} INTERFACE_INCLUDE_DIRECTORIES)
    endif()
    foreach(_dir IN LISTS _dirs)
      string(REGEX REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1" _dir "${_dir}")
      if(_dir MATCHES "^${PROJECT_SOURCE_DIR}/Software(/|$)" AND NOT _dir MATCHES "[$<>]")
        list(APPEND _found "${_dir}")
      endif()
    endforeach()
  endforeach()
  set(${out} ${_found} PARENT_SCOPE)
endfunction()

function(_kuv_linked_libraries target out)
  set(_seen ${${out}})
  foreach(_prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(_libs ${target} ${_prop})
    if(NOT _libs)
      continue()
    endif()
    foreach(_lib ${_libs})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _lib "${_lib}")
      if(_lib IN_LIST _seen OR NOT TARGET ${_lib})
        continue()
      endif()
      list(APPEND _seen ${_lib})
      _kuv_linked_libraries(${_lib} _seen)
    endforeach()
  endforeach()
  set(${out} ${_seen} PARENT_SCOPE)
endfunction()

function(_kuv_check_no_widgets target)
  set(_linked "")
  _kuv_linked_libraries(${target} _linked)
  foreach(_lib ${KUV_WIDGET_LIBRARIES})
    if(_lib IN_LIST _linked)
      message(FATAL_ERROR "${target} is a layer below the windows but links ${_lib}: dialogs and forms "
                          "belong to the window layer (kuvwindows, engine_window)")
    endif()
  endforeach()
  # The window folder is matched as text, so that a generator expression around it is caught too.
  string(REGEX REPLACE "([][+.*?()^$|\\])" "\\\\\\1" _windows "${KUV_WINDOW_INCLUDE_DIR}")
  foreach(_lib ${target} ${_linked})
    if(_lib STREQUAL target)
      get_target_property(_dirs ${_lib} INCLUDE_DIRECTORIES)
    else()
      get_target_property(_dirs ${_lib} INTERFACE_INCLUDE_DIRECTORIES)
    endif()
    foreach(_dir IN LISTS _dirs)
      if(_dir MATCHES "${_windows}(/|>|$)")
        message(FATAL_ERROR "${target} is a layer below the windows but ${_lib} puts the window units' "
                            "folder on its include path (${_dir}): dialogs and forms belong to the window layer")
      endif()
    endforeach()
  endforeach()
endfunction()
