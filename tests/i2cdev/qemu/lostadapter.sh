#!/bin/sh
# Runs inside the qemu guest (guest.sh): the program logging on the i2c-stub adapter while the
# adapter starts failing mid-run, once per way of failing. Each run must end with one
# "Communications Interrupted" box and FatalError's status 1, say why on standard error, and
# leave a log of complete lines whose last one still holds the sensor's real reading.
# Usage: lostadapter.sh LOSTADAPTER_PROGRAM SMBUSFAIL_LIBRARY
set -u
program=$1
shim=$2
work=$(mktemp -d)
status=0

# errno, whether the functions query fails too, what standard error must name.
check() {
    name=$1 errno=$2 funcs=$3 expect=$4
    log=$work/$name.csv
    rm -f "$log"
    # An LD_PRELOAD library ahead of the sanitizer runtime is fine for this test.
    RQ561_SMBUS_FAIL_AFTER=40 RQ561_SMBUS_FAIL_ERRNO=$errno RQ561_SMBUS_FAIL_FUNCS=$funcs \
        ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 \
        LD_PRELOAD=$shim "$program" "$log" >"$work/out" 2>"$work/err"
    code=$?
    boxes=$(grep -c '^fatal error: ' "$work/err")
    box=$(sed -n 's/^fatal error: //p' "$work/err")
    last=$(tail -n 1 "$log" 2>/dev/null | od -An -c | tr -s ' ')
    problem=""
    [ "$code" = 1 ] || problem="exit status $code, not 1"
    [ "$boxes" = 1 ] || problem="$problem; $boxes boxes"
    [ "$box" = "Communications Interrupted - Check USB connections" ] || problem="$problem; box '$box'"
    grep -q -- "$expect" "$work/err" || problem="$problem; standard error does not name $expect"
    # Complete lines only (CR LF), the last a data line of the real reading, none of zeros.
    tail -c 2 "$log" | od -An -c | grep -q '\\r *\\n' || problem="$problem; last line incomplete"
    tail -n 1 "$log" | grep -q '^[0-9.]*, 25.062, 75, 80,'"$(printf '\r')"'$' ||
        problem="$problem; last line '$last'"
    grep -q ' 0, 0, 0,' "$log" && problem="$problem; a line of zeros was logged"
    lines=$(grep -c ', 25.062, 75, 80,' "$log")
    [ "$lines" -gt 0 ] || problem="$problem; no data line"
    if [ -n "$problem" ]; then
        echo "FAIL lost adapter $name:$problem"
        sed 's/^/  stderr: /' "$work/err"
        status=1
    else
        echo "ok lost adapter $name: one box, status 1, $lines complete lines, '$expect' named"
    fi
}

# No acknowledge: the word reads all ones, which ends the run.
check ENXIO 6 0 0xffff
check EREMOTEIO 121 0 0xffff
check ENODEV-stub 19 0 0xffff
# The adapter itself is gone.
check ENODEV-gone 19 1 ENODEV
check EIO-gone 5 1 EIO
# A bus that keeps timing out: retried, then failed.
check ETIMEDOUT 110 0 ETIMEDOUT
rm -rf "$work"
exit $status
