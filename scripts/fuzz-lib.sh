# Shared by scripts/fuzz and scripts/fuzz-smoke: tools, the clang build of fuzz/, corpora.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

FUZZ_TARGETS=(load_timings stage_bout_stats session restore_state)
FUZZ_BUILD="$ROOT/build/fuzz"

fuzz_build() {
    need_packages clang libclang-rt-14-dev libfuzzer-14-dev cmake make googletest libgtest-dev \
        nlohmann-json3-dev
    CC=clang CXX=clang++ cmake -S "$ROOT/fuzz" -B "$FUZZ_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$FUZZ_BUILD" -j"$(jobs)"
}

# Longest input each target is given.
fuzz_max_len() {
    case "$1" in
        session) echo 8192 ;;
        *) echo 65536 ;;
    esac
}

# Seed folders of a target: its checked-in corpus and, for the loaders, every JSON document
# of examples/ and tests/ (the targets parse input that starts like JSON).
fuzz_seed_dirs() {
    local t=$1 seeds="$FUZZ_BUILD/seeds/$t"
    rm -rf "$seeds"
    mkdir -p "$seeds"
    cp "$ROOT/tests/fuzz/corpus/$t/"* "$ROOT/tests/fuzz/regressions/$t/"* "$seeds/" 2>/dev/null || true
    if [ "$t" != session ]; then
        local f n=0
        while IFS= read -r f; do
            n=$((n + 1))
            cp "$f" "$seeds/doc-$n-$(basename "$f")"
        done < <(find "$ROOT/examples" "$ROOT/tests" -name '*.json' -type f | sort)
    fi
    echo "$seeds"
}

# Runs one target; prints "<target> <executions> <findings>" on the last line of its log.
# Arguments: target, corpus folder (grows), log file, then extra libFuzzer flags.
fuzz_run() {
    local t=$1 corpus=$2 log=$3
    shift 3
    local artifacts="$FUZZ_BUILD/findings/$t"
    mkdir -p "$corpus" "$artifacts"
    local seeds rc=0
    seeds=$(fuzz_seed_dirs "$t")
    ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$FUZZ_BUILD/fuzz_$t" -max_len="$(fuzz_max_len "$t")" -timeout=20 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$artifacts/" "$@" "$corpus" "$seeds" >"$log" 2>&1 || rc=$?
    local execs findings
    execs=$(grep -E '^stat::number_of_executed_units:' "$log" | awk '{print $2}' | tail -1)
    if [ -z "$execs" ]; then  # fork mode prints only its progress lines
        execs=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#')
    fi
    findings=$(find "$artifacts" -type f -newer "$log.start" 2>/dev/null | wc -l)
    if [ "$rc" -ne 0 ] && [ "$findings" -eq 0 ]; then findings=1; fi
    echo "$t ${execs:-0} $findings"
    return "$rc"
}
