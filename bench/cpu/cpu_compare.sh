#!/usr/bin/env bash
# CPU time of the program on the simulated board, Graph tab shown, against a bare Qt window
# with a 10 ms timer, both running side by side on one Xvfb display for the same time.
# Usage: bench/cpu/cpu_compare.sh [build-dir] [seconds]
set -euo pipefail
build=${1:-$(cd "$(dirname "$0")/../.." && pwd)/build}
seconds=${2:-60}
export RQ561_BOARD=sim

run() {
    "$build/bin/RQ561" &
    local app=$!
    "$build/bin/bare_window" &
    local bare=$!
    local wid=""
    for _ in $(seq 50); do
        wid=$(xdotool search --name "RQ561 Evaluatiton Software" 2>/dev/null | head -1) && [ -n "$wid" ] && break
        sleep 0.2
    done
    # The tab strip is split in three equal tabs; the middle one is "Graph".
    [ "${RQ561_CPU_TAB:-graph}" = graph ] && xdotool mousemove --window "$wid" 312 17 click 1
    local tick
    tick=$(getconf CLK_TCK)
    cpu() { awk -v t="$tick" '{ printf "%.2f", ($14 + $15) / t }' "/proc/$1/stat"; }
    local a0 b0
    a0=$(cpu $app); b0=$(cpu $bare)
    sleep "$seconds"
    local a1 b1
    a1=$(cpu $app); b1=$(cpu $bare)
    kill $app $bare
    wait $app $bare 2>/dev/null || true
    awk -v a="$a1" -v a0="$a0" -v b="$b1" -v b0="$b0" -v s="$seconds" 'BEGIN {
        printf "over %d s: RQ561 %.2f s CPU, bare window %.2f s CPU, ratio %.2f\n",
               s, a - a0, b - b0, (a - a0) / (b - b0) }'
}
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$build" "$seconds"
fi
run
