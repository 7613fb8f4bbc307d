# kestrova_add_test(<name> <sources>... LIBS <libraries>... [QT] [LOCK <resource>])
# Builds one GoogleTest executable and registers each of its cases with CTest.
# Every test links the shared test support (tests/support); QT: the tests use
# widgets, and the one Qt test main makes the QApplication. LOCK: no two of
# the cases run at once, nor beside another test holding the same lock.
# Every test runs on Qt's offscreen platform, in a fixed locale and with a
# runtime folder of its own, so no test sees the developer's session.
function(kestrova_add_test name)
  cmake_parse_arguments(ARG "QT" "LOCK" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kestrova_test_support GTest::gtest GTest::gmock)
  if(ARG_QT)
    target_link_libraries(${name} PRIVATE kestrova_qt_test_main Qt6::Test)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  set(runtime_dir "${CMAKE_CURRENT_BINARY_DIR}/${name}-runtime")
  file(MAKE_DIRECTORY "${runtime_dir}")
  # The journals of the runs tests make stay out of the developer's own.
  set(state_dir "${CMAKE_CURRENT_BINARY_DIR}/${name}-state")
  file(CHMOD "${runtime_dir}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(lock)
  if(ARG_LOCK)
    set(lock RESOURCE_LOCK ${ARG_LOCK})
  endif()
  # Wine carries names to the disk in the Unix locale's encoding: it must be
  # UTF-8 there, whichever locales the machine has.
  set(lang zh_CN.UTF-8)
  if(WIN32)
    set(lang C.UTF-8)
  endif()
  # A parameterised case is named by its row alone (RowName()): the value
  # that GoogleTest prints beside it holds the bytes of the row, pointers
  # included, so a name with it would change from build to build.
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES
    TEST_LIST ${name}_cases
    PROPERTIES TIMEOUT 300 ${lock})
  # The environment is set once the cases are known: CMake 3.25 splits a
  # list given among the PROPERTIES above, so that each case would get its
  # first variable only and the properties after it would be lost.
  set(environment "QT_QPA_PLATFORM=offscreen;LANG=${lang};LC_ALL=;LANGUAGE=;XDG_RUNTIME_DIR=${runtime_dir};XDG_STATE_HOME=${state_dir}")
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake")
  file(WRITE "${script}"
       "if(${name}_cases)\n"
       "  set_tests_properties(\${${name}_cases} PROPERTIES ENVIRONMENT [==[${environment}]==])\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()
