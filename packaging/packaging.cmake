# Install layout and the Debian package of the product build (cmake --install, cpack -G DEB).
# Included only when KORVEL_PRODUCT is on, so nothing of a development build gets installed.
include(GNUInstallDirs)
set(_pkg "${PROJECT_SOURCE_DIR}/packaging")
set(_gen "${PROJECT_BINARY_DIR}/packaging")

install(TARGETS korvel RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${_pkg}/one.zentiro.client.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${_pkg}/one.zentiro.client.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
foreach(size 32 48 64 128 256)
    install(FILES "${_pkg}/icons/korvel-${size}.png"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
            RENAME one.zentiro.client.png)
endforeach()

# The manual page is the program's own --help (which needs no display), and the changelog is
# compressed the way Debian's tools do it (gzip -9n: no name, no time stamp).
find_program(KORVEL_HELP2MAN help2man REQUIRED)
find_program(KORVEL_GZIP gzip REQUIRED)
add_custom_command(OUTPUT "${_gen}/korvel.1.gz"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${_gen}"
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 SOURCE_DATE_EPOCH=1797400800
            ${KORVEL_HELP2MAN} --locale=C.UTF-8 --no-info --include "${_pkg}/korvel.h2m"
            --output "${_gen}/korvel.1" $<TARGET_FILE:korvel>
    COMMAND ${KORVEL_GZIP} -9nf "${_gen}/korvel.1"
    DEPENDS korvel "${_pkg}/korvel.h2m" VERBATIM)
add_custom_command(OUTPUT "${_gen}/changelog.gz"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${_gen}"
    COMMAND ${KORVEL_GZIP} -9nc "${_pkg}/changelog" > "${_gen}/changelog.gz"
    DEPENDS "${_pkg}/changelog" VERBATIM)
add_custom_target(korvel_package_docs ALL DEPENDS "${_gen}/korvel.1.gz" "${_gen}/changelog.gz")
install(FILES "${_gen}/korvel.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${_pkg}/copyright" "${_gen}/changelog.gz" DESTINATION "${CMAKE_INSTALL_DOCDIR}")

set(CPACK_PACKAGE_NAME korvel)
set(CPACK_PACKAGE_VENDOR zentiro)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Korvel developers <korvel@zentiro.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.zentiro.example/")
# First line: the synopsis; the rest: the extended description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "desktop client for the Zentiro exchange service
Korvel gives the Zentiro currency-exchange service a compact, app-like
window: sign in, exchange along the service's directions with a live
estimate, create and follow orders, keep the account's profile, security
settings, payment accounts and identity verification up to date, and reach
the service's support and live chat.
.
The window shows a page built into the program; only the program talks to
the service, over HTTPS checked against Mozilla's CA list as built in.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# dpkg-shlibdeps finds the libraries' packages; the web engine's helper processes are not
# linked libraries, and the engine's own https (the chat widget) checks against the system's
# roots, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libwebkit2gtk-4.1-0 (>= 2.40), libgtk-3-0, ca-certificates")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)
