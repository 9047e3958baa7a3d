#!/usr/bin/env bash
# Fails when a C++ source of the project differs from the house style in the root .clang-format.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
format="$(command -v clang-format-14 || command -v clang-format)"
git ls-files -z -- '*.cpp' '*.h' | xargs -0 "$format" --dry-run --Werror
echo "House style: $(git ls-files -- '*.cpp' '*.h' | wc -l) sources follow .clang-format"
