# The command-line decision under libFuzzer (clang), for a bounded time;
# `make fuzz` runs it longer.
velomire_add_test(fuzz_command_line LABELS fuzz TIMEOUT 300
    COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/run-fuzz.sh 20)
