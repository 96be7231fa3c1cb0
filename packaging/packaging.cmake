# Install layout and the Debian package of the program (cmake --install, cpack -G DEB).
include(GNUInstallDirs)
install(FILES "${PROJECT_SOURCE_DIR}/packaging/one.zentiro.client.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
foreach(size 32 48 64 128 256)
    install(FILES "${PROJECT_SOURCE_DIR}/packaging/icons/korvel-${size}.png"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
            RENAME one.zentiro.client.png)
endforeach()

set(CPACK_PACKAGE_NAME korvel)
set(CPACK_PACKAGE_VENDOR zentiro)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Korvel - desktop client for the Zentiro exchange service")
set(CPACK_PACKAGE_CONTACT "Korvel developers <korvel@zentiro.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_STRIP_FILES ON)
# dpkg-shlibdeps finds the libraries' packages; the web engine's helper processes and the
# TLS roots are not linked libraries, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libwebkit2gtk-4.1-0 (>= 2.40), libgtk-3-0, ca-certificates")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)
