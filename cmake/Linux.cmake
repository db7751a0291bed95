# The native Linux build: the Linux framework (its shared layer and display
# drivers), the `velomire` program and the watcher, and with VELOMIRE_TESTS
# every test (cmake/tests/) and the bench.
option(VELOMIRE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(VELOMIRE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # LeakSanitizer's options for every test of this build (the suppressions
  # name frames inside Mesa's GLX, which is built without frame pointers, so
  # its allocations' stacks are read in full where that is safe).
  # NOTE: reading them in full means an unwind through libgcc at each
  # allocation. Before GCC 13, libgcc searches the frames JIT code registers
  # (llvmpipe's LLVM registers its own) under a lock it keeps while it
  # allocates: the sanitizer's allocation hook then unwinds again and waits
  # on that same lock for ever (seen with Debian 12's GCC 12 at the first
  # frame drawn). There the stacks stay short, except in the tests that draw
  # no frame (below).
  set(VELOMIRE_LSAN_OPTIONS "suppressions=${CMAKE_SOURCE_DIR}/tests/lsan/program.supp:print_suppressions=0")
  set(VELOMIRE_LSAN_FULL_STACKS "${VELOMIRE_LSAN_OPTIONS}:fast_unwind_on_malloc=0")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 13)
    set(VELOMIRE_LSAN_OPTIONS "${VELOMIRE_LSAN_FULL_STACKS}")
  endif()
  # A test that draws no frame registers no JIT code, so its stacks are read
  # in full with every compiler: a short stack of the leak the suppressions
  # name ends inside Mesa's GLX, before the visual choice (Debian 12's Mesa
  # loses it too, on some machines, where a death test's child closes the
  # display at its exit).
  set(VELOMIRE_TESTS_DRAWING_NO_FRAME window_callback_boundary_test)
endif()
# NOTE: the tables of listeners name only the members they set, the others
# null as in any aggregate, where GCC would warn of each one not named.
add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)

# `--version` says the project's version; the Windows file's version resource
# and the Debian package say theirs: one version, or the build stops here.
file(STRINGS ${CMAKE_SOURCE_DIR}/debian/changelog changelog_head LIMIT_COUNT 1)
file(STRINGS ${CMAKE_SOURCE_DIR}/res/Velomire.rc rc_version REGEX "^ *FILEVERSION ")
string(REPLACE "." "," rc_expected "${PROJECT_VERSION}")
if(NOT changelog_head MATCHES "^velomire \\(${PROJECT_VERSION}\\) " OR NOT rc_version MATCHES " ${rc_expected}$")
  message(FATAL_ERROR "the version differs: ${PROJECT_VERSION} in CMakeLists.txt, \"${changelog_head}\" in "
                      "debian/changelog, \"${rc_version}\" in res/Velomire.rc")
endif()

find_package(X11 REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
# Off for `make run`, which builds the program alone: no GoogleTest needed.
option(VELOMIRE_TESTS "Build the tests, test-only programs and the benchmark" ON)
if(VELOMIRE_TESTS)
  find_package(GTest REQUIRED)
  enable_testing()
endif()

include(cmake/Common.cmake)
include(cmake/LinuxFramework.cmake)
include(cmake/Scene.cmake)
include(cmake/WaylandDriver.cmake)
include(cmake/GnomeIdle.cmake)

# The planet picture, embedded in the binary.
function(velomire_embed_bitmap out symbol bmp)
  set(SYMBOL ${symbol})
  set(BMP_PATH ${bmp})
  configure_file(${CMAKE_SOURCE_DIR}/res/linux/embed_bitmap.S.in ${CMAKE_BINARY_DIR}/${symbol}.S @ONLY)
  set_source_files_properties(${CMAKE_BINARY_DIR}/${symbol}.S PROPERTIES OBJECT_DEPENDS ${bmp})
  set(${out} ${CMAKE_BINARY_DIR}/${symbol}.S PARENT_SCOPE)
endfunction()
enable_language(ASM)
velomire_embed_bitmap(PLANET_ASM velomire_planet_bmp ${CMAKE_SOURCE_DIR}/res/planet.bmp)

add_library(velomire_app OBJECT ${VELOMIRE_APP_SOURCES})
target_include_directories(velomire_app PUBLIC ${VELOMIRE_APP_INCLUDES})
target_link_libraries(velomire_app PUBLIC framework_linux velomire_scene)

function(velomire_program name resources heap)
  add_executable(${name} $<TARGET_OBJECTS:velomire_app> ${resources} ${heap})
  target_link_libraries(${name} PRIVATE velomire_app framework_linux framework_linux_main)
  velomire_exports_layer(${name})
endfunction()

velomire_program(velomire "res/linux/Resources.cpp;${PLANET_ASM}" src/drawwnd/TextureHeap.cpp)
include(cmake/Package.cmake)
include(cmake/Idle.cmake)

if(VELOMIRE_TESTS)
  # Each layer's tests in a file named after its label (cmake/tests/AddTest.cmake).
  include(cmake/TestSupport.cmake)
  include(cmake/tests/AddTest.cmake)
  include(cmake/tests/Programs.cmake)
  foreach(layer Unit Window Process Resources Installer Emulator Fuzz Valgrind Daemon Package Wayland Idle Gnome)
    include(cmake/tests/${layer}.cmake)
  endforeach()
  include(cmake/Bench.cmake)
  if(VELOMIRE_SANITIZE)
    get_property(sanitized_tests DIRECTORY PROPERTY TESTS)
    foreach(test IN LISTS sanitized_tests)
      if(test IN_LIST VELOMIRE_TESTS_DRAWING_NO_FRAME)
        set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "LSAN_OPTIONS=${VELOMIRE_LSAN_FULL_STACKS}")
      else()
        set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "LSAN_OPTIONS=${VELOMIRE_LSAN_OPTIONS}")
      endif()
    endforeach()
  endif()
endif()

# Generators of the committed pictures, and the font preview. Not run by the
# build: their outputs are kept in res/.
foreach(tool make_planet make_icon render_font_preview)
  add_executable(${tool} EXCLUDE_FROM_ALL tools/${tool}.cpp)
endforeach()
target_include_directories(render_font_preview PRIVATE src/scene)
