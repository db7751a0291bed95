# The saver's picture (src/scene): plain OpenGL 1.1 and GLU, no window
# system. The program's drawing window, the benchmark's floor programs and
# the tests draw through it, on Linux and in both Windows builds alike.
add_library(velomire_scene STATIC
    ${CMAKE_CURRENT_LIST_DIR}/../src/scene/SceneSetUp.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../src/scene/PlanetAndRings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../src/scene/Banner.cpp)
target_include_directories(velomire_scene PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../src/scene)
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  target_link_libraries(velomire_scene PUBLIC opengl32 glu32)
else()
  target_link_libraries(velomire_scene PUBLIC OpenGL::OpenGL OpenGL::GLU)
endif()
