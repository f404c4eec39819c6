# Helpers so that every folder adds its units the same way: a folder's .cpp files
# (tests and mains excluded) join the static library named for it.
function(kuv_add_folder_sources target dir)
  file(GLOB _srcs CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  list(FILTER _srcs EXCLUDE REGEX "/main\\.cpp$")
  target_sources(${target} PRIVATE ${_srcs})
endfunction()

# A test folder becomes one GoogleTest executable; each test is registered with CTest. Further
# arguments: the libraries it tests.
function(kuv_add_test_folder name dir)
  file(GLOB _srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  target_link_libraries(${name} PRIVATE kuvtestsupport ${ARGN})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST TEST_PREFIX "${name}."
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KUV_TEST=1")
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
