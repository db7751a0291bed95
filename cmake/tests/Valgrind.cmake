# valgrind memcheck over a short full-screen run ended by a key.
velomire_add_test(memcheck_fullscreen LABELS valgrind TIMEOUT 300
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/valgrind/memcheck-fullscreen.sh $<TARGET_FILE:velomire>)
# The same run of a program that never draws (here Mesa finds no driver, so
# GL cannot start and no window comes) must fail, not come out clean.
velomire_add_test(memcheck_never_drew LABELS valgrind TIMEOUT 300
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/valgrind/memcheck-fullscreen.sh $<TARGET_FILE:velomire>
    ENVIRONMENT LIBGL_DRIVERS_PATH=/nonexistent
    PROPERTIES PASS_REGULAR_EXPRESSION "memcheck failed: the program('s full-screen window never came| drew no frame)")
