#!/usr/bin/env bash
# Sets up and builds (Release). With a display it starts the program's window on the sample repository; without
# one it validates the sample data file with the headless validator, printing its findings, record counts by
# action and acceptance verdict.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
build="${VALDRIX_BUILD_DIR:-$root/build}"
# The same configuration as the test command, so that the two commands share one build of build/.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVALDRIX_WERROR=ON
cmake --build "$build" -j"$(nproc)"
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" && "${QT_QPA_PLATFORM:-}" != "offscreen" ]]; then
    echo "Starting the window. Choose this data file to validate:"
    echo "  $build/bin/MetaData/SampleData/BrelmFD1920Sample.txt"
    exec "$build/bin/Valdrix2"
fi
sample="$root/MetaData/SampleData/BrelmFD1920Sample.txt"
echo "Validating $sample (collection BrelmFD1920):"
"$build/bin/valdrix2-validate" --collection BrelmFD1920 "$sample"
echo
echo "No display was found: $build/bin/Valdrix2 starts the program's window in a desktop session."
