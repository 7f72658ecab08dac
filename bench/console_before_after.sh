#!/usr/bin/env bash
# bench_console built from this tree and from an earlier commit, run in one go: the flood run
# once each, then the view run alternately, with the medians and the ratio this tree / earlier.
#
#     bench/console_before_after.sh <earlier commit> [view runs each, default 5] [view seconds, default 15]
#
# The earlier commit is checked out in a scratch worktree (SCRATCH, default ../wt-console-before
# beside this tree) with this tree's bench_console.cpp and its CMake lines copied in uncommitted,
# built Release there, and removed at the end.
set -euo pipefail

before=${1:?usage: $0 <earlier commit> [runs] [seconds]}
runs=${2:-5}
seconds=${3:-15}
root=$(cd "$(dirname "$0")/.." && pwd)
scratch=${SCRATCH:-$(dirname "$root")/wt-console-before}
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software

build() { # source dir
    cmake -S "$1" -B "$1/build-rel" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$1/build-rel" --parallel 4 --target bench_console >/dev/null
}

git -C "$root" worktree add --detach "$scratch" "$before" >/dev/null
trap 'git -C "$root" worktree remove --force "$scratch"' EXIT
cp "$root/bench/bench_console.cpp" "$scratch/bench/"
sed -n '/^# The adapter console under load/,/^endif()/p' "$root/bench/CMakeLists.txt" >>"$scratch/bench/CMakeLists.txt"
build "$root"
build "$scratch"
declare -A bin=([before]="$scratch/build-rel/bench/bench_console" [after]="$root/build-rel/bench/bench_console")

for which in before after; do
    echo "== flood, $which"
    "${bin[$which]}" flood 20 2>/dev/null
done

declare -A perSecond perLine modelLine
for ((i = 1; i <= runs; i++)); do
    for which in before after; do
        out=$("${bin[$which]}" view "$seconds" 20 2>/dev/null)
        echo "$which $i: ${out//$'\n'/$'\n    '}"
        perSecond[$which]+="$(sed -nE 's/^view: [^,]*, ([0-9.]+) CPU s per wall s.*/\1/p' <<<"$out") "
        perLine[$which]+="$(sed -nE 's/^view: .* ([0-9]+) us per line.*/\1/p' <<<"$out") "
        modelLine[$which]+="$(sed -nE 's/^model path: .*, ([0-9.]+) us with the newest-24 window.*/\1/p' <<<"$out") "
    done
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "== view at 20 lines a second, medians of $runs runs of ${seconds} s"
for which in before after; do
    label=$([[ $which == before ]] && echo "before ($before)" || echo "after (this tree)")
    printf '%-20s %s CPU s per wall s, %s us per line; store and window model alone %s us per line\n' "$label:" \
        "$(median <<<"${perSecond[$which]}")" "$(median <<<"${perLine[$which]}")" "$(median <<<"${modelLine[$which]}")"
done
awk -v a="$(median <<<"${perSecond[after]}")" -v b="$(median <<<"${perSecond[before]}")" \
    -v ma="$(median <<<"${modelLine[after]}")" -v mb="$(median <<<"${modelLine[before]}")" \
    'BEGIN { printf "ratio after/before: %.3f (view, CPU per wall s), %.3f (store and window model per line)\n", a / b, ma / mb }'
