# The shipped 32-bit Velomire.scr itself, in an emulated PC where this
# machine's kernel refuses 32-bit code (the guest image is built once and
# cached). Slow: a generous limit only stops a hung run.
velomire_add_test(emulator_win32 LABELS emulator TIMEOUT 5400 PROPERTIES SKIP_RETURN_CODE 77
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/emulator/run-in-emulator.sh $<TARGET_FILE:process_test>)
