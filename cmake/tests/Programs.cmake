# The programs the tests start beside their own: test builds of the saver and
# the watcher that fail on demand through the linker (so the product carries
# no switch for it), the tests' helpers and stand-ins, and headless mutter's
# harness, which starts two of those. Never installed.
find_package(PkgConfig REQUIRED)
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
pkg_check_modules(XKBCOMMON REQUIRED IMPORTED_TARGET xkbcommon)

# The two set-up failures.
velomire_program(velomire-nopicture res/linux/ResourcesNoPicture.cpp src/drawwnd/TextureHeap.cpp)
velomire_program(velomire-nomem "res/linux/Resources.cpp;${PLANET_ASM}" tests/support/FailingTextureHeap.cpp)
# A fresh start at a new size met by a stop signal just before its exec,
# and by a library's descriptor without close-on-exec.
velomire_program(velomire-stopatrestart "res/linux/Resources.cpp;${PLANET_ASM}" src/drawwnd/TextureHeap.cpp)
target_sources(velomire-stopatrestart PRIVATE tests/support/StopAtRestart.cpp)
target_link_options(velomire-stopatrestart PRIVATE -Wl,--wrap=execv)
velomire_program(velomire-leakyfd "res/linux/Resources.cpp;${PLANET_ASM}" src/drawwnd/TextureHeap.cpp)
target_sources(velomire-leakyfd PRIVATE tests/support/LeakyDisplayOpen.cpp)
target_link_options(velomire-leakyfd PRIVATE -Wl,--wrap=XOpenDisplay)

# The watcher with a client gone between its listing of the X clients and
# its query of their resources, on every listing
# (tests/support/ClientGoneAfterListing.cpp).
velomire_watcher_program(velomire-idle-client-gone tests/support/ClientGoneAfterListing.cpp)
target_link_options(velomire-idle-client-gone PRIVATE -Wl,--wrap=XResQueryClients)

# The input helper that holds virtual devices on a compositor's seat (wlroots'
# virtual keyboard and pointer, or KWin's fake input).
set(virtual_input_protocols)
velomire_wayland_protocol(virtual_input_protocols ${CMAKE_SOURCE_DIR}/protocols/virtual-keyboard-unstable-v1.xml)
velomire_wayland_protocol(virtual_input_protocols ${CMAKE_SOURCE_DIR}/protocols/wlr-virtual-pointer-unstable-v1.xml)
velomire_wayland_protocol(virtual_input_protocols ${PLASMA_WAYLAND_PROTOCOLS_DIR}/fake-input.xml)
add_executable(virtual_input tests/wayland/virtual_input.c ${virtual_input_protocols})
target_include_directories(virtual_input PRIVATE ${VELOMIRE_PROTOCOL_DIR})
target_link_libraries(virtual_input PRIVATE PkgConfig::WAYLAND_CLIENT PkgConfig::XKBCOMMON)

# An X client's XScreenSaverSuspend, and a plain Wayland window.
add_executable(x_suspend tests/idle/x_suspend.c)
target_link_libraries(x_suspend PRIVATE X11::X11 X11::Xss)
set(wl_window_protocols)
velomire_wayland_protocol(wl_window_protocols ${WAYLAND_PROTOCOLS_DIR}/stable/xdg-shell/xdg-shell.xml)
add_executable(wl_window tests/idle/wl_window.c ${wl_window_protocols})
target_include_directories(wl_window PRIVATE ${VELOMIRE_PROTOCOL_DIR})
target_link_libraries(wl_window PRIVATE PkgConfig::WAYLAND_CLIENT)

# The GNOME idle source driven alone, the tests' stand-in for the session
# manager (a real one cannot run headless beside mutter), and a keyboard on
# mutter's seat.
add_executable(gnome_idle_probe tests/idle/gnome_idle_probe.cpp)
target_link_libraries(gnome_idle_probe PRIVATE idle_gnome)
add_executable(session_manager_standin tests/idle/session_manager_standin.cpp)
target_link_libraries(session_manager_standin PRIVATE PkgConfig::SDBUS)
add_executable(mutter_keyboard tests/idle/mutter_keyboard.cpp)
target_link_libraries(mutter_keyboard PRIVATE PkgConfig::SDBUS)
# KWin's picture of its workspace, through its screenshot service.
add_executable(kwin_screenshot tests/idle/kwin_screenshot.cpp)
target_link_libraries(kwin_screenshot PRIVATE PkgConfig::SDBUS)
# GNOME Shell offers its lock screen only where a display manager answers.
add_executable(display_manager_standin tests/idle/display_manager_standin.cpp)
target_link_libraries(display_manager_standin PRIVATE PkgConfig::SDBUS)
# Pictures of GNOME Shell's screen, through its own screenshot call.
add_executable(shell_pictures tests/idle/shell_pictures.cpp)
target_link_libraries(shell_pictures PRIVATE PkgConfig::SDBUS)
# Headless mutter (or the whole GNOME Shell) in a session of its own, with
# those four at hand.
add_library(test_mutter STATIC tests/idle/HeadlessMutter.cpp tests/idle/ShellPictures.cpp)
target_include_directories(test_mutter PUBLIC tests/idle)
target_link_libraries(test_mutter PUBLIC test_harness)
target_compile_definitions(test_mutter PRIVATE
  VELOMIRE_SESSION_MANAGER_STANDIN="$<TARGET_FILE:session_manager_standin>"
  VELOMIRE_MUTTER_KEYBOARD="$<TARGET_FILE:mutter_keyboard>"
  VELOMIRE_DISPLAY_MANAGER_STANDIN="$<TARGET_FILE:display_manager_standin>"
  VELOMIRE_SHELL_PICTURES="$<TARGET_FILE:shell_pictures>")
add_dependencies(test_mutter session_manager_standin mutter_keyboard display_manager_standin shell_pictures)

# An application's org.freedesktop.ScreenSaver inhibit, and the desktop
# services the watcher asks.
add_executable(screensaver_inhibitor tests/idle/screensaver_inhibitor.c)
target_link_libraries(screensaver_inhibitor PRIVATE PkgConfig::IDLE_DEPS)
add_executable(desktop_standin tests/idle/desktop_standin.cpp)
target_link_libraries(desktop_standin PRIVATE PkgConfig::IDLE_DEPS)
