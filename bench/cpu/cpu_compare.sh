#!/usr/bin/env bash
# CPU time of the program on the simulated board against a bare Qt window with a 10 ms timer.
# Every round runs the bare window and the program of each build given side by side for the
# same time, each on an Xvfb server of its own so that the X server's drawing can be counted
# per program too. Prints each round and then, per build, the median ratio with its spread.
#
# Usage: bench/cpu/cpu_compare.sh [-r rounds] [-s seconds] [-t general|graph|registers] [-p ms]
#        [build-dir ...]
# Several build directories (say, before and after a change) are measured in the same rounds.
# -p ms: the bare window also repaints a small rectangle every ms milliseconds, as the program
# repaints its chart, so that both pay the X backing store's round trip per repaint.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
rounds=3
seconds=60
tab=graph
repaint_ms=0
while getopts "r:s:t:p:" opt; do
    case $opt in
        r) rounds=$OPTARG ;;
        s) seconds=$OPTARG ;;
        t) tab=$OPTARG ;;
        p) repaint_ms=$OPTARG ;;
        *) sed -n '2,11p' "$0" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=("$root/build")
for b in "${builds[@]}"; do
    [ -x "$b/bin/RQ561" ] || { echo "no $b/bin/RQ561" >&2; exit 2; }
done
bare_bin=${builds[0]}/bin/bare_window
[ -x "$bare_bin" ] || { echo "no $bare_bin" >&2; exit 2; }
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || {
    echo "needs Xvfb and xdotool" >&2
    exit 2
}
export RQ561_BOARD=sim
unset RQ561_SIM RQ561_TRACE
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# On-CPU time of every thread in seconds, to the nanosecond (the stat file counts 10 ms ticks).
cpu() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.4f", s / 1e9 }'; }

# Starts an Xvfb server; prints "pid display".
start_x() {
    local fifo=$work/fd.$RANDOM
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
    local x=$!
    for _ in $(seq 100); do [ -s "$fifo" ] && break; sleep 0.05; done
    echo "$x :$(cat "$fifo")"
}

# Starts a program on its own server; prints "program-pid xvfb-pid display".
start() {
    local x display
    read -r x display < <(start_x)
    DISPLAY=$display "$@" >/dev/null 2>&1 &
    local p=$!
    echo "$p $x $display"
}

results=$work/results
for round in $(seq "$rounds"); do
    pids=()
    read -r bare bare_x _ < <(start "$bare_bin" --repaint-ms "$repaint_ms")
    pids+=("$bare" "$bare_x")
    apps=()
    for b in "${builds[@]}"; do
        read -r app app_x display < <(start "$b/bin/RQ561")
        pids+=("$app" "$app_x")
        apps+=("$app $app_x $display")
    done
    for a in "${apps[@]}"; do
        read -r app _ display <<<"$a"
        wid=""
        for _ in $(seq 100); do
            wid=$(DISPLAY=$display xdotool search --onlyvisible --pid "$app" --name "RQ561 Evaluatiton Software" 2>/dev/null | head -1) &&
                [ -n "$wid" ] && break
            sleep 0.1
        done
        [ -n "$wid" ] || { echo "the program did not show its window" >&2; exit 1; }
        # The tab strip is split in four equal tabs: "Graph" second, "Registers" fourth. The
        # pointer is then moved off the window, as a user's would be while watching.
        if [ "$tab" != general ]; then
            width=$(DISPLAY=$display xdotool getwindowgeometry --shell "$wid" | sed -n 's/^WIDTH=//p')
            eighths=3
            [ "$tab" = registers ] && eighths=7
            DISPLAY=$display xdotool mousemove --window "$wid" $((width * eighths / 8)) 17 click 1
            DISPLAY=$display xdotool mousemove 0 0
        fi
    done
    sleep 2  # past the start-up
    all=("$bare" "$bare_x")
    for a in "${apps[@]}"; do read -r app app_x _ <<<"$a"; all+=("$app" "$app_x"); done
    declare -A before=()
    for p in "${all[@]}"; do before[$p]=$(cpu "$p"); done
    sleep "$seconds"
    declare -A used=()
    for p in "${all[@]}"; do used[$p]=$(awk -v a="$(cpu "$p")" -v b="${before[$p]}" 'BEGIN { printf "%.3f", a - b }'); done
    b_cpu=${used[$bare]}
    b_x=${used[$bare_x]}
    i=0
    for a in "${apps[@]}"; do
        read -r app app_x _ <<<"$a"
        awk -v r="$round" -v i="$i" -v s="$seconds" -v p="${used[$app]}" -v px="${used[$app_x]}" \
            -v b="$b_cpu" -v bx="$b_x" 'BEGIN {
            printf "round %d build %d: program %.3f s, bare %.3f s, ratio %.2f; with X: %.2f; X server %.3f s/min (bare %.3f)\n",
                r, i, p, b, p / b, (p + px) / (b + bx), px * 60 / s, bx * 60 / s
            printf "%d %.4f %.4f %.4f\n", i, p / b, (p + px) / (b + bx), px * 60 / s > "/dev/stderr"
        }' 2>>"$results"
        i=$((i + 1))
    done
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    unset before used
done

echo
echo "tab $tab, $rounds rounds of $seconds s, bare window repainting every ${repaint_ms} ms (0: never); median (min - max)"
i=0
for b in "${builds[@]}"; do
    for col in 2 3 4; do
        awk -v i="$i" -v c="$col" '$1 == i { print $c }' "$results" | sort -g >"$work/col"
        awk -v b="$b" -v c="$col" '{ v[NR] = $1 } END {
            m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
            name = (c == 2) ? "program / bare" : (c == 3) ? "with X servers" : "X server s/min"
            printf "%-60s %-16s %.2f (%.2f - %.2f)\n", b, name, m, v[1], v[NR]
        }' "$work/col"
    done
    i=$((i + 1))
done
