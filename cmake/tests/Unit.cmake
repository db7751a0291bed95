# The unit tests: pieces of the program and the watcher alone, and the
# scripts' own readers. No display, no other process.
velomire_add_test(saver_mode PROGRAM saver_mode_test LABELS unit
    SOURCES tests/unit/SaverModeTest.cpp src/app/SaverMode.cpp LINKS framework_linux GTest::gtest_main)
target_include_directories(saver_mode_test PRIVATE src/app)

velomire_add_test(scene_logic PROGRAM scene_logic_test LABELS unit
    SOURCES tests/unit/SpinAngleTest.cpp tests/unit/BannerFontTest.cpp LINKS GTest::gtest_main)
target_include_directories(scene_logic_test PRIVATE src/scene)

velomire_add_test(daemon_command_line PROGRAM daemon_command_line_test LABELS unit
    SOURCES tests/unit/DaemonCommandLineTest.cpp src/launcher/DaemonCommandLine.cpp LINKS GTest::gtest_main)
target_include_directories(daemon_command_line_test PRIVATE src/launcher)

# The layer's OpenGL rules and driver choice, over a stand-in driver.
velomire_add_test(gl_policy PROGRAM gl_policy_test LABELS unit
    SOURCES tests/unit/GlPolicyTest.cpp LINKS framework_linux GTest::gtest_main)

# The layer's input calls, read back from its window table and queue.
velomire_add_test(layer_input PROGRAM layer_input_test LABELS unit
    SOURCES tests/unit/LayerInputTest.cpp LINKS framework_linux GTest::gtest_main)

# The fresh-root scripts' reader of apt's mirror configuration.
velomire_add_test(apt_source LABELS unit COMMAND bash ${CMAKE_SOURCE_DIR}/tests/scripts/apt_source_test.sh)

# What another user runs, staged where that user can reach it.
velomire_add_test(staged_files PROGRAM staged_files_test LABELS unit
    SOURCES tests/unit/StagedFilesTest.cpp LINKS test_support GTest::gtest_main)

# The program path, its installation's places and the signals' reader.
velomire_add_test(common PROGRAM common_test LABELS unit
    SOURCES tests/common/ProgramPathTest.cpp tests/common/SignalReaderTest.cpp tests/common/SaverContractTest.cpp
    LINKS velomire_common GTest::gtest_main)

# The watcher's command line and its table of inhibitors.
velomire_add_test(idle_command_line PROGRAM idle_command_line_test LABELS unit
    SOURCES tests/unit/IdleCommandLineTest.cpp src/idle/CommandLine.cpp LINKS velomire_common GTest::gtest_main)
target_include_directories(idle_command_line_test PRIVATE src/idle)

velomire_add_test(inhibitor_table PROGRAM inhibitor_table_test LABELS unit
    SOURCES tests/unit/InhibitorTableTest.cpp src/idle/bus/InhibitorTable.cpp LINKS GTest::gtest_main)
target_include_directories(inhibitor_table_test PRIVATE src/idle)

# The watcher's event loop and its throttled log line.
velomire_add_test(idle_event_loop PROGRAM idle_event_loop_test LABELS unit
    SOURCES tests/unit/EventLoopTest.cpp src/idle/EventLoop.cpp src/idle/ThrottledLine.cpp
    LINKS velomire_common GTest::gtest_main)
target_include_directories(idle_event_loop_test PRIVATE src/idle)

# The program's settings of Mesa's software renderer: its threads for the
# window's size, its shader cache where the user's own cannot be written.
velomire_add_test(renderer_settings PROGRAM renderer_settings_test LABELS unit
    SOURCES tests/unit/RendererThreadsTest.cpp tests/unit/ShaderCacheFolderTest.cpp
            src/framework/linux/RendererThreads.cpp src/launcher/ShaderCacheFolder.cpp
    LINKS GTest::gtest_main)
target_include_directories(renderer_settings_test PRIVATE src/framework/linux src/launcher)
