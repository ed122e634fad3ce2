#!/usr/bin/env bash
# Sets up, builds (Release) and validates the sample data file of the sample repository with the headless
# validator, printing its findings, record counts by action and acceptance verdict.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
build="${VALDRIX_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$(nproc)"
sample="$root/MetaData/SampleData/BrelmFD1920Sample.txt"
echo "Validating $sample (collection BrelmFD1920):"
"$build/bin/valdrix2-validate" --collection BrelmFD1920 "$sample"
