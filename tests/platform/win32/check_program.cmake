# Checks what kestrova.exe and its zip must carry for a Windows machine with
# nothing installed. -DPROGRAM=<kestrova.exe> -DZIP=<the zip> -DQT_VERSION=<Qt's version>
# -DICON=<the program's .ico>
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
get_filename_component(folder "${ZIP}" NAME)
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

# The icon holds every size Windows shows it at, each in 32-bit colour with
# alpha, the largest as PNG (its directory: 6 bytes, then 16 an image).
file(READ "${ICON}" directory LIMIT 262 HEX)
string(SUBSTRING "${directory}" 8 2 count)
if(NOT count STREQUAL "08")
  message(FATAL_ERROR "${ICON} holds 0x${count} images, not 8")
endif()
set(sizes "")
foreach(i RANGE 7)
  math(EXPR at "(6 + 16 * ${i}) * 2")
  string(SUBSTRING "${directory}" ${at} 2 width)
  math(EXPR bits_at "${at} + 12")
  string(SUBSTRING "${directory}" ${bits_at} 4 bits)
  math(EXPR offset_at "${at} + 24")
  string(SUBSTRING "${directory}" ${offset_at} 8 offset)
  string(REGEX REPLACE "(..)(..)(..)(..)" "0x\\4\\3\\2\\1" offset "${offset}")
  math(EXPR offset "${offset}")
  list(APPEND sizes "${width}:${bits}")
endforeach()
if(NOT sizes STREQUAL "10:2000;14:2000;18:2000;20:2000;28:2000;30:2000;40:2000;00:2000")
  message(FATAL_ERROR "${ICON} holds the sizes and depths ${sizes}")
endif()
file(READ "${ICON}" largest OFFSET ${offset} LIMIT 4 HEX)
if(NOT largest STREQUAL "89504e47")
  message(FATAL_ERROR "the 256-pixel image of ${ICON} is not a PNG")
endif()
