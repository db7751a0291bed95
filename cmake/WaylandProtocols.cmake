# wayland-scanner's headers and code for the protocol XML files, generated
# into one folder of the build and shared by every target that speaks a
# protocol: the Wayland driver, the watcher, the tests' helpers, the bench.
include_guard(GLOBAL)
find_package(PkgConfig)
if(PKG_CONFIG_FOUND)
  pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
  pkg_get_variable(WAYLAND_SCANNER wayland-scanner wayland_scanner)
endif()
set(VELOMIRE_PROTOCOL_DIR ${CMAKE_BINARY_DIR}/protocols)
file(MAKE_DIRECTORY ${VELOMIRE_PROTOCOL_DIR})

# Generates the client header of one protocol XML (the server header with
# SERVER) and its code, and appends both to the list named by `sources`. The
# code is the same for either end, so each file gets one rule however many
# targets ask for it.
function(velomire_wayland_protocol sources xml)
  cmake_parse_arguments(arg "SERVER" "" "" ${ARGN})
  get_filename_component(name ${xml} NAME_WE)
  set(side client)
  if(arg_SERVER)
    set(side server)
  endif()
  set(header ${VELOMIRE_PROTOCOL_DIR}/${name}-${side}-protocol.h)
  set(code ${VELOMIRE_PROTOCOL_DIR}/${name}-protocol.c)
  velomire_wayland_scanner_rule(${header} ${side}-header ${xml})
  velomire_wayland_scanner_rule(${code} private-code ${xml})
  set(${sources} ${${sources}} ${header} ${code} PARENT_SCOPE)
endfunction()

function(velomire_wayland_scanner_rule output kind xml)
  get_property(made GLOBAL PROPERTY VELOMIRE_WAYLAND_SCANNER_OUTPUTS)
  if(NOT output IN_LIST made)
    add_custom_command(OUTPUT ${output} COMMAND ${WAYLAND_SCANNER} ${kind} ${xml} ${output}
                       DEPENDS ${xml} VERBATIM)
    set_property(GLOBAL APPEND PROPERTY VELOMIRE_WAYLAND_SCANNER_OUTPUTS ${output})
  endif()
endfunction()
