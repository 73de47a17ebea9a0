#!/bin/bash
# Inside the qemu guest of tests/i2cdev/qemu: CPU time of rq561-cli logging the RQ561 at 100 ms
# against a bash loop that reads the same three registers with i2cget at the same rate, in
# alternating runs of SECONDS each. Usage: cpu_guest.sh RQ561-CLI SECONDS ROUNDS
set -u
cli=$1
seconds=$2
rounds=$3
bus=${RQ561_BOARD#i2c:}
n=${bus#/dev/i2c-}
command -v i2cget >/dev/null || { echo "SKIP: i2cget (i2c-tools) is not installed"; exit 77; }
i2cset -y "$n" 0x48 0x00 0x1019 w

# The way people log without the program: bash builtins for the clock and the loop, one
# i2cget per register, a sleep for the rate.
shell_loop() {
    local out=$1 end=$((SECONDS + seconds)) t h o
    while [ "$SECONDS" -lt "$end" ]; do
        t=$(i2cget -y "$n" 0x48 0x00 w)
        h=$(i2cget -y "$n" 0x48 0x02 w)
        o=$(i2cget -y "$n" 0x48 0x03 w)
        echo "$EPOCHREALTIME,$t,$h,$o" >>"$out"
        sleep 0.1
    done
}

# CPU seconds (user + system) of what `$@` runs, its children included.
cpu_of() {
    local me=$BASHPID before after
    before=$(awk '{ print $14 + $15 + $16 + $17 }' "/proc/$me/stat")
    ( "$@" ) >/dev/null 2>&1
    # The subshell's times are added to this shell's children once it is reaped.
    after=$(awk '{ print $14 + $15 + $16 + $17 }' "/proc/$me/stat")
    awk -v a="$after" -v b="$before" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.2f", (a - b) / hz }'
}

# The loop may not keep the rate; the ratio is of CPU per sample.
echo "round cli_cpu_s cli_rows loop_cpu_s loop_rows cpu_per_sample_ratio"
for round in $(seq "$rounds"); do
    rm -f /tmp/cli.csv /tmp/loop.csv
    c=$(cpu_of "$cli" --quiet log --interval 100ms --duration "${seconds}s" --output /tmp/cli.csv)
    cr=$(($(wc -l </tmp/cli.csv) - 1))
    l=$(cpu_of shell_loop /tmp/loop.csv)
    lr=$(wc -l </tmp/loop.csv)
    echo "$round $c $cr $l $lr $(awk -v c="$c" -v cr="$cr" -v l="$l" -v lr="$lr" \
        'BEGIN { if (c > 0 && lr > 0) printf "%.1f", (l / lr) / (c / cr); else print "n/a" }')"
done
