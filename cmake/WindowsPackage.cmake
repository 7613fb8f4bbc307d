# The zip a Windows user unpacks and runs with nothing installed: the program,
# the Qt libraries and plugins it loads, the compiler's run-time libraries,
# Qt's Chinese texts and the Song face for a Windows without SimSun.
set(package_name "kestrova-${PROJECT_VERSION}-win64")
set(stage "${CMAKE_BINARY_DIR}/${package_name}")
set(zip "${CMAKE_BINARY_DIR}/${package_name}.zip")

set(runtime_dlls)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "the compiler does not know where ${dll} is")
  endif()
  list(APPEND runtime_dlls "${path}")
endforeach()

set(song_font /usr/share/fonts/truetype/arphic/uming.ttc)
set(song_font_licence /usr/share/doc/fonts-arphic-uming/copyright)
set(qt_texts /usr/share/qt6/translations/qtbase_zh_CN.qm)
foreach(file ${song_font} ${song_font_licence} ${qt_texts})
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "${file} is missing: run scripts/windows-toolchain.sh")
  endif()
endforeach()

set(binaries)
foreach(file kestrova.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libstdc++-6.dll libgcc_s_seh-1.dll
             libwinpthread-1.dll platforms/qwindows.dll styles/qwindowsvistastyle.dll)
  list(APPEND binaries "${stage}/${file}")
endforeach()

add_custom_command(
  OUTPUT "${zip}"
  COMMAND ${CMAKE_COMMAND} -E rm -rf "${stage}" "${zip}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${stage}/platforms" "${stage}/styles"
          "${stage}/translations"
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:kestrova> $<TARGET_FILE:Qt6::Core>
          $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets> ${runtime_dlls} ${song_font}
          "${stage}"
  COMMAND ${CMAKE_COMMAND} -E copy ${song_font_licence} "${stage}/uming-LICENSE.txt"
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>
          "${stage}/platforms"
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> "${stage}/styles"
  COMMAND ${CMAKE_COMMAND} -E copy ${qt_texts} "${stage}/translations"
  # The libraries as built carry their symbols: a third of the size.
  COMMAND ${CMAKE_STRIP} --strip-unneeded ${binaries}
  COMMAND ${CMAKE_COMMAND} -E chdir "${CMAKE_BINARY_DIR}" ${CMAKE_COMMAND} -E tar cf "${zip}"
          --format=zip "${package_name}"
  DEPENDS kestrova
  COMMENT "Packing ${package_name}.zip"
  VERBATIM)
add_custom_target(kestrova-zip ALL DEPENDS "${zip}")
