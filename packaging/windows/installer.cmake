# korvel-setup-<version>.exe from the Windows program, with Debian's makensis; the test stand-in
# of the web engine is a separate target and never goes in.
option(KORVEL_WINDOWS_INSTALLER "build the Windows installer (needs makensis)" ON)
if(KORVEL_WINDOWS_INSTALLER)
    find_program(KORVEL_MAKENSIS makensis REQUIRED)
    set(_korvel_nsi "${CMAKE_CURRENT_LIST_DIR}/korvel.nsi")
    set(_korvel_setup "${PROJECT_BINARY_DIR}/korvel-setup-${PROJECT_VERSION}.exe")
    add_custom_command(OUTPUT "${_korvel_setup}"
        COMMAND "${KORVEL_MAKENSIS}" -V2 "-DVERSION=${PROJECT_VERSION}" "-DPROGRAM=$<TARGET_FILE:korvel>"
                "-DOUTFILE=${_korvel_setup}" "${_korvel_nsi}"
        DEPENDS korvel "${_korvel_nsi}"
        COMMENT "Building korvel-setup-${PROJECT_VERSION}.exe" VERBATIM)
    add_custom_target(korvel_setup ALL DEPENDS "${_korvel_setup}")
endif()
