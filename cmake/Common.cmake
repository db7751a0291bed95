# The small libraries that both programs, the saver and the idle watcher,
# link: what they do alike on Linux. velomire_common needs the C library
# alone (messages to standard error, the program's own path and its
# installation's places, the signals' reader, and the contract between the
# two programs: options, the saver's report); the X and Wayland pieces are
# libraries of their own, so that linking one never brings the other's
# client library into a program or the Wayland driver's module.
find_package(PkgConfig REQUIRED)
add_library(velomire_common STATIC
    src/common/MessageOutput.cpp
    src/common/ProcessHandle.cpp
    src/common/ProgramPath.cpp
    src/common/SaverContract.cpp
    src/common/SignalReader.cpp)
target_include_directories(velomire_common PUBLIC ${CMAKE_SOURCE_DIR}/src/common)

# The X error scope, the DPMS query and the RandR monitors by name.
add_library(velomire_common_x11 STATIC src/common/XErrorScope.cpp src/common/DpmsQuery.cpp
            src/common/RandRMonitors.cpp)
target_link_libraries(velomire_common_x11 PUBLIC velomire_common X11::X11 X11::Xext X11::Xrandr)

# The Wayland read-and-dispatch round, the registry's binding and the
# outputs' names (WaylandOutputName.h, header only).
pkg_check_modules(COMMON_WAYLAND REQUIRED IMPORTED_TARGET wayland-client)
add_library(velomire_common_wayland STATIC src/common/WaylandPump.cpp)
target_link_libraries(velomire_common_wayland PUBLIC velomire_common PkgConfig::COMMON_WAYLAND)

# The Wayland driver's module links its own copies (it sees only the layer's
# symbols of the program).
set_target_properties(velomire_common velomire_common_wayland PROPERTIES POSITION_INDEPENDENT_CODE ON)
