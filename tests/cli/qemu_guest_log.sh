#!/bin/sh
# Inside the qemu guest of tests/i2cdev/qemu (RQ561_BOARD names the i2c-stub's adapter, with
# chips at 0x48, 0x4a and 0x4c): two sensors written with i2cset and rq561-cli set, then logged
# by rq561-cli through the kernel's i2c-dev. Usage: qemu_guest_log.sh RQ561-CLI
set -u
cli=$1
bus=${RQ561_BOARD#i2c:}
n=${bus#/dev/i2c-}
fail() {
    echo "FAIL: $*"
    exit 1
}
command -v i2cset >/dev/null || {
    echo "SKIP: i2cset (i2c-tools) is not installed"
    exit 77
}
# The stub keeps each register as an SMBus word, low byte first on the wire: 0x1019 crosses the
# bus as 0x19 0x10, the sensor's 25.0625 degrees C.
i2cset -y "$n" 0x48 0x00 0x1019 w || fail "i2cset 0x48"
i2cset -y "$n" 0x4a 0x00 0x8016 w || fail "i2cset 0x4a"  # 22.5
out=$("$cli" set tos=30 thyst=25) || fail "set 0x48"
[ "$out" = "$(printf 'tos=30\nthyst=25')" ] || fail "set 0x48 printed: $out"
out=$("$cli" set --address 0x4a --device lm75 tos=40 thyst=35 faults=2) || fail "set 0x4a"
[ "$out" = "$(printf 'tos=40\nthyst=35\nfaults=2')" ] || fail "set 0x4a printed: $out"
json=$("$cli" read --address 0x4a --device lm75 --json) || fail "read 0x4a"
case "$json" in
    *'"raw":"0x08"'*'"celsius":22.5'*'"celsius":35'*'"celsius":40'*) ;;
    *) fail "read 0x4a: $json" ;;
esac

log=/tmp/two-sensors.csv
"$cli" --quiet log --address 0x48,0x4a:lm75 --interval 100ms --count 5 --output "$log" ||
    fail "log ended with $?"
cat "$log"
[ "$(head -n 1 "$log")" = "time,elapsed_s,address,device,temperature_c,thyst_c,tos_c,os_output" ] ||
    fail "header"
[ "$(grep -c ',0x48,rq561,25.0625,25,30,0$' "$log")" = 5 ] || fail "rows of 0x48"
[ "$(grep -c ',0x4a,lm75,22.5,35,40,0$' "$log")" = 5 ] || fail "rows of 0x4a"
[ "$(wc -l <"$log")" = 11 ] || fail "$(wc -l <"$log") lines"

# Above TOS on the RQ561 (comparator mode, one fault): the predicted output is active.
i2cset -y "$n" 0x48 0x00 0x0020 w || fail "i2cset 0x48"  # 32.0
"$cli" --quiet log --count 2 --interval 100ms --output /tmp/hot.csv || fail "log hot"
[ "$(grep -c ',0x48,rq561,32,25,30,1$' /tmp/hot.csv)" = 2 ] || fail "alert column: $(cat /tmp/hot.csv)"
echo "two sensors logged through i2c-dev"
