# Checks what kestrova.exe and its zip must carry for a Windows machine with
# nothing installed. -DPROGRAM=<kestrova.exe> -DZIP=<the zip>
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
             libwinpthread-1.dll translations/qtbase_zh_CN.qm uming.ttc uming-LICENSE.txt)
  string(FIND "${listing}" "/${file}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${ZIP} lacks ${file}")
  endif()
endforeach()
