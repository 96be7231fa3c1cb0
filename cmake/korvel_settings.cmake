# Generates C++ constants from the one settings file that the page build reads too.
# KORVEL_SETTINGS_FILE picks the file; KORVEL_EXTRA_CA_FILE overrides its "extraCaFile".
set(KORVEL_SETTINGS_FILE "${PROJECT_SOURCE_DIR}/config/service.json" CACHE FILEPATH "service settings file")
set(KORVEL_EXTRA_CA_FILE "" CACHE FILEPATH "extra trusted CA (PEM) for local builds; overrides the settings file")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${KORVEL_SETTINGS_FILE}")

file(READ "${KORVEL_SETTINGS_FILE}" _korvel_json)
foreach(_pair "origin;origin" "bareDomain;bare_domain" "wwwHost;www_host" "chatWidgetUrl;chat_widget_url")
    list(GET _pair 0 _key)
    list(GET _pair 1 _name)
    string(JSON _value GET "${_korvel_json}" "${_key}")
    set(KORVEL_SETTING_${_name} "${_value}")
endforeach()
string(JSON KORVEL_SETTING_referral_name GET "${_korvel_json}" referral name)
string(JSON KORVEL_SETTING_referral_value GET "${_korvel_json}" referral value)

set(_ca_file "${KORVEL_EXTRA_CA_FILE}")
if(NOT _ca_file)
    string(JSON _ca_type TYPE "${_korvel_json}" extraCaFile)
    if(_ca_type STREQUAL "STRING")
        string(JSON _ca_file GET "${_korvel_json}" extraCaFile)
        get_filename_component(_settings_dir "${KORVEL_SETTINGS_FILE}" DIRECTORY)
        get_filename_component(_ca_file "${_ca_file}" ABSOLUTE BASE_DIR "${_settings_dir}")
    endif()
endif()
set(KORVEL_SETTING_extra_ca_pem "")
if(_ca_file)
    file(READ "${_ca_file}" KORVEL_SETTING_extra_ca_pem)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_ca_file}")
    message(STATUS "Korvel: extra trusted CA ${_ca_file}")
endif()

configure_file("${PROJECT_SOURCE_DIR}/cmake/build_settings_generated.h.in"
               "${PROJECT_BINARY_DIR}/generated/core/build_settings_generated.h" @ONLY)
