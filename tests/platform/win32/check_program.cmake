# Checks what kestrova.exe and its zip must carry for a Windows machine with
# nothing installed. -DPROGRAM=<kestrova.exe> -DZIP=<the zip> -DQT_VERSION=<Qt's version>
file(STRINGS "${PROGRAM}" manifest REGEX "activeCodePage|dpiAwareness|longPathAware|Common-Controls")
foreach(entry "UTF-8</activeCodePage>" "PerMonitorV2</dpiAwareness>" "true</longPathAware>"
              "Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"")
  string(FIND "${manifest}" "${entry}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the manifest in ${PROGRAM} lacks ${entry}")
  endif()
endforeach()

# The version block's texts are UTF-16.
file(STRINGS "${PROGRAM}" version ENCODING UTF-16LE)
foreach(entry "080403A8" "FileDescription" "1.1.0.0")
  string(FIND "${version}" "${entry}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the version block in ${PROGRAM} lacks ${entry}")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf "${ZIP}" OUTPUT_VARIABLE listing
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot read ${ZIP}")
endif()
get_filename_component(folder "${ZIP}" NAME_WE)
string(REGEX REPLACE "\\.zip$" "" folder "${folder}")
foreach(file kestrova.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll
             styles/qwindowsvistastyle.dll libstdc++-6.dll libgcc_s_seh-1.dll
             libwinpthread-1.dll translations/qtbase_zh_CN.qm uming.ttc uming-LICENSE.txt
             说明.txt LICENSE.txt Qt-LICENSE.txt)
  string(FIND "${listing}" "/${file}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${ZIP} lacks ${file}")
  endif()
endforeach()

# The LGPL's due: Qt's licence names the version shipped and where its source is.
set(unpacked "${CMAKE_CURRENT_BINARY_DIR}/check-zip")
file(REMOVE_RECURSE "${unpacked}")
file(MAKE_DIRECTORY "${unpacked}")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${ZIP}" WORKING_DIRECTORY "${unpacked}"
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot unpack ${ZIP}")
endif()
file(READ "${unpacked}/${folder}/Qt-LICENSE.txt" qt_licence)
foreach(entry "Qt ${QT_VERSION}" "apt-get source qt6-base=" "GNU LESSER GENERAL PUBLIC LICENSE"
              "GNU GENERAL PUBLIC LICENSE" "Files: src/3rdparty/")
  string(FIND "${qt_licence}" "${entry}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "Qt-LICENSE.txt in ${ZIP} lacks ${entry}")
  endif()
endforeach()
# Notepad on every Windows 10 reads the texts as UTF-8 by their mark.
foreach(text 说明.txt Qt-LICENSE.txt)
  file(READ "${unpacked}/${folder}/${text}" head LIMIT 3 HEX)
  if(NOT head STREQUAL "efbbbf")
    message(FATAL_ERROR "${text} in ${ZIP} is not marked as UTF-8")
  endif()
endforeach()
file(REMOVE_RECURSE "${unpacked}")
