# The GNOME idle source of the idle watcher: the compositor's idle monitor
# and the session manager on the session bus (sd-bus), the desktop's blank
# delay from GSettings (GIO). Linked into the watcher only: the saver itself
# loads neither.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDBUS REQUIRED IMPORTED_TARGET libsystemd)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)

add_library(idle_gnome STATIC src/idle/sources/GnomeIdle.cpp)
target_include_directories(idle_gnome PUBLIC src/idle)
target_link_libraries(idle_gnome PUBLIC PkgConfig::SDBUS PRIVATE PkgConfig::GIO)
