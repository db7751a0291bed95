# The Windows release's installer (make dist), run silently under the 32-bit
# Wine through its table of cases; skipped where 32-bit code cannot run, and
# the emulated PC runs the same cases there. The same table on 64-bit test
# builds of the installer under wine64 runs everywhere.
velomire_add_test(installer_win32 LABELS installer TIMEOUT 900 PROPERTIES SKIP_RETURN_CODE 77
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/installer/run-installer-test.sh win32)
velomire_add_test(installer_win64 LABELS installer TIMEOUT 900
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/installer/run-installer-test.sh win64)
