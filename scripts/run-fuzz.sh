#!/usr/bin/env bash
# Builds the command-line fuzzer with clang's libFuzzer (and ASan/UBSan) and
# runs it for the given number of seconds (default 30).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
out=$root/build/fuzz
mkdir -p "$out/corpus"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/src/app" -I"$root/src/framework/linux" -I"$root/src/framework/x11" \
  "$root/tests/fuzz/CommandLineFuzz.cpp" "$root/src/app/SaverMode.cpp" \
  "$root/src/framework/linux/Runtime.cpp" -o "$out/command_line_fuzz"
printf '/p\0001234' > "$out/corpus/preview"
printf '/S' > "$out/corpus/saver"
printf 'c:12' > "$out/corpus/configure"
echo "== fuzzing the command line for ${seconds}s"
"$out/command_line_fuzz" -max_total_time="$seconds" -max_len=64 "$out/corpus" 2>&1 | tail -n 4
