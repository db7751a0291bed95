# The shipped Windows file, and the 64-bit test build, read back: headers,
# imports and resources.
add_executable(resource_check tests/resources/ResourceCheckTest.cpp tests/resources/PeResources.cpp)
target_link_libraries(resource_check PRIVATE GTest::gtest_main)
velomire_add_test(resources_win32 PROGRAM resource_check LABELS resources
  ENVIRONMENT VELOMIRE_SCR=${CMAKE_SOURCE_DIR}/build/win32/Velomire.scr VELOMIRE_EXPECT_MACHINE=i386)
velomire_add_test(resources_win64 PROGRAM resource_check LABELS resources
  ENVIRONMENT VELOMIRE_SCR=${CMAKE_SOURCE_DIR}/build/win64/Velomire.scr VELOMIRE_EXPECT_MACHINE=amd64)
