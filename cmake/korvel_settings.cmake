# Generates C++ constants from the one settings file that the page build reads too.
# KORVEL_SETTINGS_FILE picks the file; its "extraCaFile" (null or a PEM file, relative to the
# settings file) is the only source of an extra trusted root.
set(KORVEL_SETTINGS_FILE "${PROJECT_SOURCE_DIR}/config/service.json" CACHE FILEPATH "service settings file")
# The former KORVEL_EXTRA_CA_FILE setting is dropped from an older build folder's cache, where it
# would outlive the settings file (a product configuration refuses it outright).
set(KORVEL_DROPPED_EXTRA_CA_FILE "${KORVEL_EXTRA_CA_FILE}")
if(KORVEL_DROPPED_EXTRA_CA_FILE AND NOT KORVEL_PRODUCT)
    message(WARNING "KORVEL_EXTRA_CA_FILE is ignored: name the CA as \"extraCaFile\" in ${KORVEL_SETTINGS_FILE}")
endif()
unset(KORVEL_EXTRA_CA_FILE CACHE)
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

set(KORVEL_SETTING_extra_ca_file "")
string(JSON _ca_type ERROR_VARIABLE _ca_missing TYPE "${_korvel_json}" extraCaFile)
if(_ca_type STREQUAL "STRING")
    string(JSON KORVEL_SETTING_extra_ca_file GET "${_korvel_json}" extraCaFile)
    get_filename_component(_settings_dir "${KORVEL_SETTINGS_FILE}" DIRECTORY)
    get_filename_component(KORVEL_SETTING_extra_ca_file "${KORVEL_SETTING_extra_ca_file}" ABSOLUTE
                           BASE_DIR "${_settings_dir}")
endif()
set(KORVEL_SETTING_extra_ca_pem "")
if(KORVEL_SETTING_extra_ca_file AND NOT KORVEL_PRODUCT)
    file(READ "${KORVEL_SETTING_extra_ca_file}" KORVEL_SETTING_extra_ca_pem)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${KORVEL_SETTING_extra_ca_file}")
    message(STATUS "Korvel: extra trusted CA ${KORVEL_SETTING_extra_ca_file}")
endif()

configure_file("${PROJECT_SOURCE_DIR}/cmake/build_settings_generated.h.in"
               "${PROJECT_BINARY_DIR}/generated/core/build_settings_generated.h" @ONLY)
