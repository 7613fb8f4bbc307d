# kestrova_add_test(<name> <sources>... LIBS <libraries>... [QT])
# Builds one GoogleTest executable and registers each of its cases with CTest.
# Every test runs on Qt's offscreen platform, in a fixed locale and with a
# runtime folder of its own, so no test sees the developer's session.
function(kestrova_add_test name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  if(NOT ARG_UNPARSED_ARGUMENTS MATCHES "main\\.cpp")
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  set(runtime_dir "${CMAKE_CURRENT_BINARY_DIR}/${name}-runtime")
  file(MAKE_DIRECTORY "${runtime_dir}")
  file(CHMOD "${runtime_dir}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=zh_CN.UTF-8;LC_ALL=;LANGUAGE=;XDG_RUNTIME_DIR=${runtime_dir}"
      TIMEOUT 300)
endfunction()
