# KUV_UNITY_BUILD compiles each target's sources in batches, one unit that includes several of them:
# the Qt and test headers they share are then read once a batch instead of once a source, which takes
# about half off a build from nothing. scripts/test uses it for the sanitizer build, which only runs the
# suite. KUV_UNITY_TESTS does the same for the test programs and their support only (more than half of
# a build/, taking about half as long), while each source of the programs (Software/, tools/) is still
# compiled on its own, including what it uses, with every warning seen where it belongs. Every other build compiles each source on its own.
#
# Sources of one target share a batch, and with it their unnamed namespaces and file statics: such a
# name is unique within its target (a form's texts carry the form's name, kExportTextCaption; a test's
# cases their own, BitCase), and a reader two sources share comes from its one header (FieldAccess).
# A source that must not share a batch is listed below and compiled alone: the test support's main()
# (a benchmark with its own main() links that library, and takes the support's main() from it only
# with an object that holds nothing else it needs).

set(_kuv_unity_alone
  tests/support/TestMain.cpp
)
# A target whose sources cannot share batches at all would be named here and compiled source by
# source; none is now.
set(_kuv_unity_never)

# Called once every target is there: source properties belong to the folder that made the target.
function(kuv_unity_exclusions)
  set(_dirs ${PROJECT_SOURCE_DIR})
  set(_todo ${PROJECT_SOURCE_DIR})
  while(_todo)
    list(POP_FRONT _todo _dir)
    get_property(_subs DIRECTORY ${_dir} PROPERTY SUBDIRECTORIES)
    list(APPEND _dirs ${_subs})
    list(APPEND _todo ${_subs})
  endwhile()
  set(_files "")
  foreach(_rel ${_kuv_unity_alone})
    if(EXISTS ${PROJECT_SOURCE_DIR}/${_rel})
      list(APPEND _files ${PROJECT_SOURCE_DIR}/${_rel})
    endif()
  endforeach()
  set_source_files_properties(${_files} DIRECTORY ${_dirs} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  if(KUV_UNITY_TESTS AND NOT KUV_UNITY_BUILD)
    # The test programs and their support libraries: the targets made below tests/ (the cases that
    # compile one source alone to see it refused are left as they are).
    foreach(_dir ${_dirs})
      string(FIND "${_dir}/" "${PROJECT_SOURCE_DIR}/tests/" _at)
      if(NOT _at EQUAL 0)
        continue()
      endif()
      get_property(_targets DIRECTORY ${_dir} PROPERTY BUILDSYSTEM_TARGETS)
      foreach(_target ${_targets})
        get_target_property(_type ${_target} TYPE)
        if(_type STREQUAL "EXECUTABLE" OR _type STREQUAL "STATIC_LIBRARY")
          set_target_properties(${_target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
          target_compile_options(${_target} PRIVATE -Wno-subobject-linkage)
        endif()
      endforeach()
    endforeach()
  endif()
  foreach(_target ${_kuv_unity_never})
    if(TARGET ${_target})
      set_target_properties(${_target} PROPERTIES UNITY_BUILD OFF)
    endif()
  endforeach()
endfunction()

# A class a source defines outside its unnamed namespace may hold a type from inside it; in a batch
# that source is an included file, where the compiler would take the class for a header's.
if(KUV_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
  add_compile_options(-Wno-subobject-linkage)
endif()
