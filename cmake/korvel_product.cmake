# A product build is what packages and installs are made from; it trusts nothing that only
# development needs. Each refusal is one line naming the setting to change.
if(NOT KORVEL_PRODUCT)
    return()
endif()

# The leading space keeps CMake from wrapping the line.
function(korvel_refuse what)
    message(FATAL_ERROR " Korvel product build refuses ${what}")
endfunction()

# True when URL's host is a loopback name or address.
function(korvel_is_loopback url out)
    set(host "")
    if(url MATCHES "^[a-zA-Z][a-zA-Z0-9+.-]*://([^/?#]*@)?(\\[[^]]*\\]|[^/?#:]*)")
        string(TOLOWER "${CMAKE_MATCH_2}" host)
    endif()
    string(REGEX REPLACE "\\.$" "" host "${host}")
    if(host MATCHES "^(localhost|.*\\.localhost|127\\.[0-9.]+|0\\.0\\.0\\.0|\\[[0:]*:0*1\\]|\\[::ffff:127\\..*\\]|\\[0*:[0:]*\\])$")
        set(${out} TRUE PARENT_SCOPE)
    else()
        set(${out} FALSE PARENT_SCOPE)
    endif()
endfunction()

if(KORVEL_DROPPED_EXTRA_CA_FILE OR KORVEL_SETTING_extra_ca_file)
    korvel_refuse("an extra trusted CA (\"extraCaFile\" must be null in ${KORVEL_SETTINGS_FILE})")
endif()
# The service and the chat widget are reached over https on a public host only.
function(korvel_require_public what url)
    if(NOT url MATCHES "^https://")
        korvel_refuse("the ${what} ${url}: it must be https")
    endif()
    korvel_is_loopback("${url}" loopback)
    if(loopback)
        korvel_refuse("the loopback ${what} ${url}")
    endif()
endfunction()
korvel_require_public("service origin" "${KORVEL_SETTING_origin}")
korvel_require_public("chat widget" "${KORVEL_SETTING_chat_widget_url}")
if(KORVEL_AUTOMATION)
    korvel_refuse("KORVEL_AUTOMATION (test builds only)")
endif()
if(KORVEL_DEV_SERVER)
    korvel_refuse("KORVEL_DEV_SERVER (development only)")
endif()

# The hardening Debian's own packages get from dpkg-buildflags.
add_compile_options(-fstack-protector-strong -D_FORTIFY_SOURCE=2 -fcf-protection)
add_link_options(-Wl,-z,relro -Wl,-z,now)
