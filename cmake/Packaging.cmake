# The Debian package: cpack -G DEB in a release build folder.
set(CPACK_PACKAGE_NAME kestrova)
set(CPACK_PACKAGE_VENDOR "The Kestrova developers")
set(CPACK_PACKAGE_CONTACT "The Kestrova developers <kestrova@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "numbered renaming of every file of one type in a folder")
set(CPACK_PACKAGE_DESCRIPTION
    "Kestrova gives every file of one type in one folder, in one run, a new name:\n\
an identifier and a zero-padded number (A-000.txt, A-001.txt, ...). It never\n\
replaces an existing file and reports every file it could not rename. Its\n\
interface is in Simplified Chinese.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
# Debian's modes whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KESTROVA_HOMEPAGE}")
# The libraries come from dpkg-shlibdeps; the Song face that the windows ask for
# is not a library, so it is named here. Qt's X11 platform plugin ships with
# libqt6gui6; the Wayland one is separate.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-arphic-uming")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")

include(CPack)
