# The Windows build: Velomire.scr and its test-only variants.
enable_language(RC)

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

add_library(framework_win32 STATIC ${VELOMIRE_FRAMEWORK_SOURCES})
target_include_directories(framework_win32 PUBLIC src/framework src/framework/win32)
target_link_libraries(framework_win32 PUBLIC opengl32 glu32 gdi32 user32)

include(cmake/Scene.cmake)

add_library(velomire_app OBJECT ${VELOMIRE_APP_SOURCES})
target_include_directories(velomire_app PUBLIC ${VELOMIRE_APP_INCLUDES})
target_link_libraries(velomire_app PUBLIC framework_win32 velomire_scene)

set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -I${CMAKE_SOURCE_DIR}/res")
# windres reports no dependencies: name the files the scripts pull in.
set_source_files_properties(res/Velomire.rc res/Velomire-nopicture.rc res/Velomire-nomanifest.rc
  PROPERTIES OBJECT_DEPENDS "${CMAKE_SOURCE_DIR}/res/Velomire.manifest;${CMAKE_SOURCE_DIR}/res/Velomire.ico;${CMAKE_SOURCE_DIR}/res/planet.bmp;${CMAKE_SOURCE_DIR}/res/resource.h")

# Everything in the file comes from system DLLs: the C++ runtime is linked in.
function(velomire_saver name rc heap)
  # The entry point is linked directly: from a library it would not be pulled in.
  add_executable(${name} WIN32 $<TARGET_OBJECTS:velomire_app> src/framework/win32/Entry.cpp ${heap} ${rc})
  target_link_libraries(${name} PRIVATE velomire_app framework_win32)
  target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++ -s)
  set_target_properties(${name} PROPERTIES SUFFIX ".scr")
endfunction()

velomire_saver(Velomire res/Velomire.rc src/drawwnd/TextureHeap.cpp)

# Test-only builds: the two set-up failures on demand. Never shipped.
velomire_saver(Velomire-nopicture res/Velomire-nopicture.rc src/drawwnd/TextureHeap.cpp)
velomire_saver(Velomire-nomem res/Velomire.rc tests/support/FailingTextureHeap.cpp)
# Test build only: no manifest, so no declared DPI awareness.
velomire_saver(Velomire-nomanifest res/Velomire-nomanifest.rc src/drawwnd/TextureHeap.cpp)

# A tiny host that plays the screen-saver control panel's part for preview tests.
add_executable(preview_host WIN32 tests/wine/PreviewHost.cpp)
target_link_options(preview_host PRIVATE -static -static-libgcc -static-libstdc++)
target_link_libraries(preview_host PRIVATE user32 gdi32)

# Reads the message box of a failed set-up from its controls, for the tests.
add_executable(fatal_box_reader WIN32 tests/wine/FatalBoxReader.cpp)
target_link_options(fatal_box_reader PRIVATE -static -static-libgcc -static-libstdc++)
target_link_libraries(fatal_box_reader PRIVATE user32 gdi32)

# Reports how the system sees a saver's full-screen window (size, DPI awareness).
add_executable(dpi_probe WIN32 tests/wine/DpiProbe.cpp)
target_link_options(dpi_probe PRIVATE -static -static-libgcc -static-libstdc++)
target_link_libraries(dpi_probe PRIVATE user32 gdi32)
