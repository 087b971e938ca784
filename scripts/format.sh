#!/usr/bin/env bash
# Rewrites every C++ file under src/ as .clang-format has it (the check of
# make test runs clang-format --dry-run over the same files).
set -euo pipefail
cd "$(dirname "$0")/.."
find src \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format -i
