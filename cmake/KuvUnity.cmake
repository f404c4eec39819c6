# KUV_UNITY_BUILD compiles each target's sources in batches, one unit that includes several of them:
# the Qt and test headers they share are then read once a batch instead of once a source, which takes
# about half off a build from nothing. scripts/test uses it for the sanitizer build, which only runs the
# suite. KUV_UNITY_TESTS does the same for the test programs and their support only (more than half of
# a build/, taking about half as long), while each source of the programs (Software/, tools/) is still
# compiled on its own, including what it uses, with every warning seen where it belongs. Every other build compiles each source on its own.
#
# Sources of one target share a batch, and with it their unnamed namespaces and file statics. A source
# that defines such a name another source of its target defines too (a local kText constant, a test's
# struct Case) is listed below and compiled alone; a target where many do is compiled source by source.
# The test support's main() is alone too: a benchmark with its own main() links that library, and
# takes the support's main() from it only with an object that holds nothing else it needs.
option(KUV_UNITY_BUILD "Compile each target's sources in batches (the sanitizer build)" OFF)
option(KUV_UNITY_TESTS "Compile the test programs' sources in batches (CI's build/)" OFF)
if(NOT KUV_UNITY_BUILD AND NOT KUV_UNITY_TESTS)
  return()
endif()

set(_kuv_unity_alone
  Software/KUVLOCAL/logic/nudam/NdStateMachine.cpp
  Software/KUVPACKAGE/Platform/process/ProcessControl.cpp
  Software/KUVPACKAGE/Platform/session/ShutdownBlockReason.cpp
  Software/KUVPACKAGE/Shared/StatlokRow.cpp
  Software/engine/logic/alarm/AlarmTimers.cpp
  Software/engine/logic/alarm/tmCheckCall.cpp
  Software/engine/logic/alarm/tmOproep.cpp
  Software/engine/logic/comm/QX2Prog.cpp
  Software/engine/logic/comm/QX2Speak.cpp
  Software/engine/logic/comm/frmRep.cpp
  tests/KUVPACKAGE/Components/BitwiseTest.cpp
  tests/KUVPACKAGE/Components/ConvIntTest.cpp
  tests/KUVPACKAGE/Components/KuvClockTest.cpp
  tests/KUVPACKAGE/Components/KuvLogLineTest.cpp
  tests/KUVPACKAGE/Components/Sapi5/FldTtsTest.cpp
  tests/KUVPACKAGE/Components/Sapi5/SpVoiceTest.cpp
  tests/KUVPACKAGE/Components/Sapi5/SpeechServiceTest.cpp
  tests/KUVPACKAGE/Components/Tvx_IniTest.cpp
  tests/KUVPACKAGE/Components/TxtFileTest.cpp
  tests/KUVPACKAGE/Components/Year2000Test.cpp
  tests/KUVPACKAGE/Windows/widgets/TbuttonledTest.cpp
  tests/KUVPACKAGE/Windows/widgets/VersieTest.cpp
  tests/console/window/MenuTest.cpp
  tests/console/window/OperatorTest.cpp
  tests/console/window/ServicePrintsTest.cpp
  tests/console/window/frmStatAlrmTest.cpp
  tests/console/window/prev2_32Test.cpp
  tests/e2e/DemoSiteTest.cpp
  tests/e2e/FieldDuplineTest.cpp
  tests/support/TestMain.cpp
  tools/kuvdemo/DemoSite.cpp
)
# The console's forms and its logic units each keep their texts, columns and small readers (kNaam,
# Int, Str) under the same short names, as do the console logic's tests (Rows, All): those targets
# are compiled source by source.
set(_kuv_unity_never kuvbedien_window kuvbedien_logic test_console_logic)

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
