# cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DPREFIX=... -DAPP_ID=... -P check_install.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(path
    bin/kestrova
    share/applications/${APP_ID}.desktop
    share/metainfo/${APP_ID}.metainfo.xml
    share/icons/hicolor/16x16/apps/kestrova.png
    share/icons/hicolor/22x22/apps/kestrova.png
    share/icons/hicolor/24x24/apps/kestrova.png
    share/icons/hicolor/32x32/apps/kestrova.png
    share/icons/hicolor/48x48/apps/kestrova.png
    share/icons/hicolor/64x64/apps/kestrova.png
    share/icons/hicolor/128x128/apps/kestrova.png
    share/icons/hicolor/256x256/apps/kestrova.png
    share/icons/hicolor/scalable/apps/kestrova.svg
    share/man/man1/kestrova.1.gz
    share/man/zh_CN/man1/kestrova.1.gz)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
file(READ "${PREFIX}/share/metainfo/${APP_ID}.metainfo.xml" metainfo)
if(metainfo MATCHES "@[A-Z_]+@")
  message(FATAL_ERROR "the metainfo file still holds a placeholder")
endif()
# The program icon of the windows is the 32-pixel picture of the theme.
file(SHA256 "${PREFIX}/share/icons/hicolor/32x32/apps/kestrova.png" installed_icon)
file(SHA256 "${SOURCE_DIR}/res/kestrova.png" program_icon)
if(NOT installed_icon STREQUAL program_icon)
  message(FATAL_ERROR "the 32x32 theme icon is not the program icon")
endif()
file(REMOVE_RECURSE "${PREFIX}")
