# Installing on a Linux desktop, and the Debian package. The desktop files are named and filled
# from the program's own records: a small program built from them prints the identifier, names,
# version and icon list (packaging/linux/package_data.cpp), and packaging/linux/stage.cmake lays
# the files out as they are installed.
include(GNUInstallDirs)

set(TESSALINE_RELEASE_DATE "2026-12-16")
set(TESSALINE_PACKAGE_MAINTAINER "Tessaline <packages@tessaline.example>"
    CACHE STRING "Maintainer field of the Debian package (name <address>)")

add_executable(tessaline_package_data packaging/linux/package_data.cpp)
target_link_libraries(tessaline_package_data PRIVATE tessaline_core)

set(TESSALINE_STAGE ${CMAKE_CURRENT_BINARY_DIR}/desktop)
file(GLOB _icon_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/icons/*.png)
file(GLOB _desktop_templates CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/linux/*.in)
add_custom_command(
  OUTPUT ${TESSALINE_STAGE}/stamp
  COMMAND ${CMAKE_COMMAND}
    -DPACKAGE_DATA=$<TARGET_FILE:tessaline_package_data>
    -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}
    -DSTAGE=${TESSALINE_STAGE}
    -DEXECUTABLE=$<TARGET_FILE_NAME:tessaline>
    -DPROJECT_NAME=${PROJECT_NAME}
    -DPROJECT_VERSION=${PROJECT_VERSION}
    -DRELEASE_DATE=${TESSALINE_RELEASE_DATE}
    -DMAINTAINER=${TESSALINE_PACKAGE_MAINTAINER}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/packaging/linux/stage.cmake
  DEPENDS tessaline_package_data ${_icon_files} ${_desktop_templates}
          ${CMAKE_CURRENT_SOURCE_DIR}/packaging/linux/stage.cmake
  COMMENT "Laying out the desktop files"
  VERBATIM)
add_custom_target(tessaline_desktop_files ALL DEPENDS ${TESSALINE_STAGE}/stamp)

install(TARGETS tessaline RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${TESSALINE_STAGE}/share/ DESTINATION ${CMAKE_INSTALL_DATADIR})

# cpack -G DEB: dependencies from the binary's shared libraries (dpkg-shlibdeps); the name,
# version and description come from the program's records when cpack runs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not libraries, so dpkg-shlibdeps cannot find them: the engine starts its sandboxed web
# processes with bwrap, and their view of the session bus through xdg-dbus-proxy.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "bubblewrap, xdg-dbus-proxy")
# Spell checking in the page's fields uses the desktop's dictionaries where they are installed;
# without one nothing is checked and nothing else changes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hunspell-en-us | hunspell-dictionary")
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TESSALINE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_CONTACT ${TESSALINE_PACKAGE_MAINTAINER})
set(TESSALINE_PACKAGE_DATA ${TESSALINE_STAGE}/package_data.cmake)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/linux/cpack_project.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/CPackProjectConfig.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/CPackProjectConfig.cmake)
include(CPack)
