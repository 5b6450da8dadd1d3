#!/usr/bin/env bash
# Checks that every tracked C++ file is laid out as .clang-format says; prints the
# differences and exits non-zero if any file differs.
# To lay the files out instead: git ls-files '*.cpp' '*.h' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
[ ${#files[@]} -gt 0 ] || exit 0
clang-format --version
clang-format --style=file --dry-run -Werror "${files[@]}"
echo "formatting: ${#files[@]} files as .clang-format says"
