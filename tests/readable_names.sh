#!/usr/bin/env bash
# No test program lists a case of a parameterised test as the bytes of its struct ("56-byte
# object <35-53 ...>", different in every build): each case prints by its name or in words.
# The test programs to list are the arguments.
set -uo pipefail
status=0
for program in "$@"; do
    if ! listed=$(QT_QPA_PLATFORM=offscreen "$program" --gtest_list_tests 2>/dev/null); then
        echo "FAILED: $program --gtest_list_tests"
        status=1
    elif grep -- '-byte object' <<<"$listed"; then
        echo "FAILED: $(basename "$program") prints the cases above as bytes; give their struct a PrintTo"
        status=1
    fi
done
[ $status -eq 0 ] && echo "ok: every case of $# test programs prints readably"
exit $status
