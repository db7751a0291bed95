# The small library that both programs, the saver and the idle watcher,
# link: what they do alike on Linux (their messages to standard error).
add_library(velomire_common STATIC src/common/MessageOutput.cpp)
target_include_directories(velomire_common PUBLIC ${CMAKE_SOURCE_DIR}/src/common)
# The Wayland driver's module links its own copy (it sees only the layer's
# symbols of the program).
set_target_properties(velomire_common PROPERTIES POSITION_INDEPENDENT_CODE ON)
