#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang and runs each of them for SECONDS (default 600), all at
# once, each on seeds taken from the fixtures. Crashes are left in build-fuzz/findings/<target>/.
#   bash scripts/fuzz.sh [SECONDS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-600}"
bash "$root/scripts/setup.sh"
if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-*.a >/dev/null 2>&1; then
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends clang libclang-rt-dev
fi
build="${VALDRIX_FUZZ_BUILD_DIR:-$root/build-fuzz}"
CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVALDRIX_FUZZ=ON
cmake --build "$build" -j"$(nproc)" --target fuzzXML fuzzDatTable fuzzFilter fuzzScript fuzzDataFile

# Seeds: small fixture files of each kind.
seeds() {
    local target="$1"
    shift
    local corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    find "$@" -type f -size -64k -exec cp -t "$corpus" {} + 2>/dev/null || true
}
seeds XML "$root/MetaData/Brelm/BrelmFD1920" "$root/tests/foundation/fixtures/xml" "$root/tests/foundation/fixtures/xmltable"
seeds DatTable "$root/tests/fuzz/seeds/dat"
seeds Filter "$root/tests/fuzz/seeds/filter"
seeds Script "$root/tests/fuzz/seeds/script"
# Operator chains far longer than any rule: one level of syntax tree per operator.
awk 'BEGIN { printf "var X : Variant;\nbegin\n  X := 1"; for (i = 0; i < 50000; i++) printf "+1"; print ";\nend;" }' \
    >"$build/corpus/Script/chain-50000.pas"
awk 'BEGIN { printf "X := (CurrentRecord.Postcode = 1)"; for (i = 0; i < 50000; i++) printf " or (CurrentRecord.Postcode = 1)"; print ";" }' \
    >"$build/corpus/Script/or-chain-50000.pas"
# Elements nested deeper than the reader accepts.
awk 'BEGIN { for (i = 0; i < 5000; i++) print "<e>"; for (i = 0; i < 5000; i++) print "</e>" }' >"$build/corpus/XML/deep.xml"
seeds DataFile "$root/MetaData/SampleData/BrelmFD1920Sample.txt" "$root/tests/validation/fixtures/fdrules/FDRulesLongFileHeader.txt"

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
pids=()
for target in XML DatTable Filter Script DataFile; do
    findings="$build/findings/$target"
    mkdir -p "$findings"
    "$build/bin/fuzz$target" "$build/corpus/$target" -max_total_time="$seconds" -timeout=30 \
        -rss_limit_mb=4096 -artifact_prefix="$findings/" >"$build/findings/$target.log" 2>&1 &
    pids+=("$!")
done
status=0
for i in "${!pids[@]}"; do
    if ! wait "${pids[$i]}"; then
        status=1
    fi
done
for target in XML DatTable Filter Script DataFile; do
    echo "== fuzz$target: $(grep -E '^(#[0-9]+.*DONE|Done [0-9]+ runs)' "$build/findings/$target.log" | tail -1)"
    grep -E 'ERROR: |SUMMARY: ' "$build/findings/$target.log" | head -3 || true
done
exit "$status"
