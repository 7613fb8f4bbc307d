# The zip a Windows user unpacks and runs with nothing installed: the program,
# the Qt libraries and plugins it loads, the compiler's run-time libraries,
# Qt's Chinese texts and the Song face for a Windows without SimSun, with the
# readme and the licences; and the installer of the same files.
set(package_name "kestrova-${PROJECT_VERSION}-win64")
set(stage "${CMAKE_BINARY_DIR}/${package_name}")
set(zip "${CMAKE_BINARY_DIR}/${package_name}.zip")
set(installer "${CMAKE_BINARY_DIR}/${package_name}-setup.exe")
set(checksums "${CMAKE_BINARY_DIR}/SHA256SUMS")

# The texts beside the program, with Windows' line ends, the readme marked as
# UTF-8 for Notepad: the readme, the program's licence, and Qt's licence with
# the version it is and the Debian source it was built from (the host Qt's,
# as scripts/windows-toolchain.sh fetches it), which the LGPL asks for.
set(texts "${CMAKE_BINARY_DIR}/windows-texts")
function(write_windows_text name)
  set(content "${ARGN}")
  string(REPLACE "\r\n" "\n" content "${content}")
  string(REPLACE "\n" "\r\n" content "${content}")
  file(WRITE "${texts}/${name}" "${content}")
endfunction()
set(readme_source "${PROJECT_SOURCE_DIR}/res/windows/readme.txt")
set(qt_copyright /usr/share/doc/libqt6core6/copyright)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${readme_source}"
             "${PROJECT_SOURCE_DIR}/LICENSE")
execute_process(COMMAND dpkg-query -W "-f=\${source:Version}" qt6-base-dev
                OUTPUT_VARIABLE qt_source_version RESULT_VARIABLE failed)
if(failed OR NOT qt_source_version)
  message(FATAL_ERROR "cannot tell which qt6-base source Qt was built from")
endif()
foreach(file ${qt_copyright} /usr/share/common-licenses/LGPL-3 /usr/share/common-licenses/GPL-3)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "${file} is missing")
  endif()
endforeach()
file(READ "${readme_source}" readme)
string(REPLACE "@VERSION@" "${PROJECT_VERSION}" readme "${readme}")
string(ASCII 239 187 191 utf8_mark)
write_windows_text("说明.txt" "${utf8_mark}${readme}")
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" licence)
write_windows_text(LICENSE.txt "${licence}")
file(READ /usr/share/common-licenses/LGPL-3 lgpl)
file(READ /usr/share/common-licenses/GPL-3 gpl)
file(READ "${qt_copyright}" qt_parts)
write_windows_text(Qt-LICENSE.txt
"${utf8_mark}Qt ${Qt6_VERSION}

Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll, platforms\\qwindows.dll and
styles\\qwindowsvistastyle.dll are Qt ${Qt6_VERSION}, built without changes for
64-bit Windows from Debian's qt6-base source package, version ${qt_source_version}
(Qt's qtbase-everywhere-src-${Qt6_VERSION}), with the modules Core, Gui and Widgets.
translations\\qtbase_zh_CN.qm is from Debian's qt6-translations source package.

Where the source is:
  apt-get source qt6-base=${qt_source_version}
  https://snapshot.debian.org/package/qt6-base/${qt_source_version}/
  https://download.qt.io/archive/qt/${Qt6_VERSION_MAJOR}.${Qt6_VERSION_MINOR}/${Qt6_VERSION}/submodules/
How it was built: scripts/windows-toolchain.sh in Kestrova's source.

Qt is used under the GNU Lesser General Public License version 3, which
follows, with the GNU General Public License version 3 that it builds on. You
may replace these libraries with your own build of Qt ${Qt6_VERSION_MAJOR}.${Qt6_VERSION_MINOR}.
Last, the copyright and licence of every part of that source, the
third-party code in it included, as Debian records them.

========================================================================
GNU LESSER GENERAL PUBLIC LICENSE, version 3
========================================================================
${lgpl}
========================================================================
GNU GENERAL PUBLIC LICENSE, version 3
========================================================================
${gpl}
========================================================================
The copyright of Debian's qt6-base ${qt_source_version}
========================================================================
${qt_parts}")
set(windows_texts "${texts}/说明.txt" "${texts}/LICENSE.txt" "${texts}/Qt-LICENSE.txt")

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

# Every file the zip holds, below its one folder; the installer installs and
# its uninstaller removes exactly these.
set(stage_files kestrova.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libstdc++-6.dll
    libgcc_s_seh-1.dll libwinpthread-1.dll platforms/qwindows.dll styles/qwindowsvistastyle.dll
    translations/qtbase_zh_CN.qm uming.ttc uming-LICENSE.txt 说明.txt LICENSE.txt Qt-LICENSE.txt)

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
  COMMAND ${CMAKE_COMMAND} -E copy ${windows_texts} "${stage}"
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>
          "${stage}/platforms"
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> "${stage}/styles"
  COMMAND ${CMAKE_COMMAND} -E copy ${qt_texts} "${stage}/translations"
  # The libraries as built carry their symbols: a third of the size.
  COMMAND ${CMAKE_STRIP} --strip-unneeded ${binaries}
  COMMAND ${CMAKE_COMMAND} -E chdir "${CMAKE_BINARY_DIR}" ${CMAKE_COMMAND} -E tar cf "${zip}"
          --format=zip "${package_name}"
  DEPENDS kestrova ${windows_texts}
  COMMENT "Packing ${package_name}.zip"
  VERBATIM)

# The installer, made with Debian's NSIS from the files just packed.
find_program(MAKENSIS makensis)
if(NOT MAKENSIS)
  message(FATAL_ERROR "makensis is missing: run scripts/setup.sh windows")
endif()
set(nsis "${CMAKE_BINARY_DIR}/nsis")
set(install_list "")
set(uninstall_list "")
set(folders "")
foreach(file IN LISTS stage_files)
  get_filename_component(folder "${file}" DIRECTORY)
  string(REPLACE "/" "\\" windows_file "${file}")
  if(folder)
    string(APPEND install_list "SetOutPath \"$INSTDIR\\${folder}\"\n")
    list(APPEND folders "${folder}")
  else()
    string(APPEND install_list "SetOutPath \"$INSTDIR\"\n")
  endif()
  string(APPEND install_list "File \"${stage}/${file}\"\n")
  string(APPEND uninstall_list "Delete \"$INSTDIR\\${windows_file}\"\n")
endforeach()
list(REMOVE_DUPLICATES folders)
foreach(folder IN LISTS folders)
  string(APPEND uninstall_list "RMDir \"$INSTDIR\\${folder}\"\n")
endforeach()
file(WRITE "${nsis}/install.nsh" "${install_list}")
file(WRITE "${nsis}/uninstall.nsh" "${uninstall_list}")
set(nsi "${PROJECT_SOURCE_DIR}/res/windows/kestrova.nsi")
add_custom_command(
  OUTPUT "${installer}"
  COMMAND ${MAKENSIS} -V2 -INPUTCHARSET UTF8 -DVERSION=${PROJECT_VERSION}
          "-DPUBLISHER=The Kestrova developers" -DICON=${PROJECT_SOURCE_DIR}/res/kestrova.ico
          -DFILES=${nsis} -DOUTFILE=${installer} ${nsi}
  DEPENDS "${zip}" "${nsi}" "${nsis}/install.nsh" "${nsis}/uninstall.nsh"
          "${PROJECT_SOURCE_DIR}/res/kestrova.ico"
  COMMENT "Making ${package_name}-setup.exe"
  VERBATIM)
add_custom_command(
  OUTPUT "${checksums}"
  COMMAND sh -c "sha256sum '${package_name}.zip' '${package_name}-setup.exe' >SHA256SUMS"
  DEPENDS "${zip}" "${installer}"
  WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
  COMMENT "Writing SHA256SUMS"
  VERBATIM)
# One target for all three, so that the zip is packed once.
add_custom_target(kestrova-zip ALL DEPENDS "${zip}" "${installer}" "${checksums}")
