#!/bin/bash
# Runs inside the qemu guest of tests/i2cdev/qemu/kernel_test.sh (guest.sh has loaded i2c-stub
# with chips at 0x48, 0x4a and 0x4c and names its adapter in RQ561_I2C_STUB_BUS): the evaluation
# board emulated on the kernel's USB stack (dummy_hcd with two buses, libcomposite, FunctionFS),
# its sensors on the stub, and the program and rq561-cli driving it through libusb.
# Prints "SKIP-USB: why" and returns 0 when the guest has no USB gadget support (the caller
# turns that into a skip).
# Usage: usb_guest.sh EMULATOR WINDOW_CHECK RQ561_CLI FIRMWARE_HEX CONTRACT_TESTS
set -u
emulator=$1 window=$2 cli=$3 hex=$4 contract=$5
bus=${RQ561_I2C_STUB_BUS:?}
n=${bus#/dev/i2c-}
work=/tmp/usbtest
mkdir -p "$work"
status=0
unset RQ561_BOARD

skip() {
    echo "SKIP-USB: $*"
    exit 0
}
fail() {
    echo "FAIL $*"
    status=1
}

modprobe dummy_hcd num=2 && modprobe libcomposite && modprobe usb_f_fs ||
    skip "dummy_hcd, libcomposite or usb_f_fs cannot be loaded"
[ -d /sys/kernel/config/usb_gadget ] || mount -t configfs none /sys/kernel/config
[ -d /sys/kernel/config/usb_gadget ] || skip "configfs has no usb_gadget"
[ -e /sys/class/udc/dummy_udc.1 ] || skip "dummy_hcd made no second UDC"
command -v i2cset >/dev/null || skip "i2cset (i2c-tools) is not installed"

# The RQ561 at 0x48: 25.0625 °C, THYST 75 °C, TOS 80 °C (SMBus words put the first byte low).
# The one at 0x4a, a second board's: 32.5 °C.
i2cset -y "$n" 0x48 0x00 0x1019 w && i2cset -y "$n" 0x48 0x02 0x004b w &&
    i2cset -y "$n" 0x48 0x03 0x0050 w && i2cset -y "$n" 0x48 0x01 0x00 b &&
    i2cset -y "$n" 0x4a 0x00 0x8020 w || skip "cannot set the stub's registers"

# board NAME UDC [emulator options]: starts an emulated board, attached once it says so.
board() {
    local name=$1 udc=$2
    shift 2
    rm -f "$work/$name.ctl"
    mkfifo "$work/$name.ctl"
    "$emulator" --name "$name" --udc "$udc" --hex "$hex" --i2c "$bus" \
        --control "$work/$name.ctl" "$@" >"$work/$name.log" 2>&1 &
    eval "pid_$name=$!"
    wait_for "$name" "^attached" 1 || fail "board $name did not attach: $(cat "$work/$name.log")"
}
# wait_for NAME PATTERN COUNT: until the board's log has COUNT lines matching, 10 s at most.
wait_for() {
    local i
    for i in $(seq 200); do
        [ "$(grep -c "$2" "$work/$1.log")" -ge "$3" ] && return 0
        sleep 0.05
    done
    return 1
}
# unplug NAME: the board leaves the bus and the emulator ends.
unplug() {
    local pid
    eval "pid=\$pid_$1"
    echo quit >"$work/$1.ctl"
    wait "$pid" 2>/dev/null
    # The emulator has left the bus; devices take a moment to go.
    sleep 0.3
}
# The device node of the board with the firmware's ids, from sysfs.
firmware_node() {
    local d
    for d in /sys/bus/usb/devices/*; do
        [ "$(cat "$d/idVendor" 2>/dev/null):$(cat "$d/idProduct" 2>/dev/null)" = 1209:0001 ] &&
            printf '/dev/bus/usb/%03d/%03d\n' "$(cat "$d/busnum")" "$(cat "$d/devnum")"
    done
}
# cli_case NAME EXPECTED_STATUS PATTERN ARGS...: rq561-cli's status and a line of its output.
cli_case() {
    local name=$1 want=$2 pattern=$3
    shift 3
    "$cli" "$@" >"$work/out" 2>"$work/err"
    local got=$?
    if [ "$got" != "$want" ] || ! grep -q -- "$pattern" "$work/out" "$work/err"; then
        fail "cli $name: status $got (want $want), no line matching '$pattern'"
        sed 's/^/  out: /' "$work/out"
        sed 's/^/  err: /' "$work/err"
        return 1
    fi
    echo "ok cli $name: status $got, '$(grep -h -- "$pattern" "$work/out" "$work/err" | head -n 1)'"
}

export QT_QPA_PLATFORM=offscreen HOME=$work
export RQ561_BOARD=usb

# The window: the start-up is the simulated board's, the reading the stub's. The emulator
# checks the download against the file; fxload's download must leave the same RAM.
board a dummy_udc.0 --ram-out "$work/a.ram"
"$window" startup || status=1
if grep -q '^ram equals the image' "$work/a.log" &&
    grep -q '^released: [0-9]* blocks, largest \([1-5]\?[0-9]\|6[0-4]\), ascending$' "$work/a.log"; then
    echo "ok loader: $(grep '^released' "$work/a.log" | head -n 1)"
else
    fail "loader: $(cat "$work/a.log")"
fi
if command -v fxload >/dev/null; then
    node=$(firmware_node)
    if [ -n "$node" ] && fxload -t fx2lp -D "$node" -I "$hex" >"$work/fxload.out" 2>&1 &&
        wait_for a '^ram equals the image' 2 && cmp -s "$work/a.ram.1" "$work/a.ram.2"; then
        echo "ok fxload: the same RAM image as our loader ($(wc -c <"$work/a.ram.2") bytes)"
    else
        fail "fxload (node '$node'): $(cat "$work/fxload.out"); $(tail -n 3 "$work/a.log")"
    fi
else
    echo "note: fxload is not installed; its comparison is left out"
fi

# rq561-cli through USB.
cli_case scan 0 '^0x48 25.0625 rq561$' scan
cli_case read 0 '25.0625' read
rm -f "$work/log.csv"
"$cli" log --count 3 --interval 100ms --output "$work/log.csv" >"$work/out" 2>"$work/err"
code=$?
rows=$(grep -c '25.062' "$work/log.csv" 2>/dev/null)
if [ "$code" = 0 ] && [ "$rows" = 3 ]; then
    echo "ok cli log: status 0, 3 rows of 25.062 °C"
else
    fail "cli log: status $code, $rows rows of 25.062 °C: $(cat "$work/log.csv" "$work/err")"
fi

# Faults on command, each for the next register transfer: the command fails with status 1 and
# says why.
for fault in "stall|LIBUSB_ERROR_PIPE" "short|0 of 1 byte moved" "late 1500|LIBUSB_ERROR_TIMEOUT"; do
    command=${fault%%|*}
    echo "$command" >"$work/a.ctl"
    wait_for a "^armed ${command%% *}" 1 || fail "the emulator did not take '$command'"
    cli_case "$command" 1 "${fault#*|}" read
    grep -q 'Communications Interrupted' "$work/err" || fail "cli $command: no 'Communications Interrupted'"
done
"$window" stall "$work/a.ctl" || status=1

# Unplugged while logging: the cli ends with status 1 and whole lines.
rm -f "$work/unplug.csv"
"$cli" log --interval 100ms --duration 60s --output "$work/unplug.csv" >"$work/out" 2>"$work/err" &
cli_pid=$!
for i in $(seq 200); do
    rows=$(grep -c '25.062' "$work/unplug.csv" 2>/dev/null)
    [ "${rows:-0}" -ge 5 ] && break
    sleep 0.05
done
echo vanish >"$work/a.ctl"
wait "$cli_pid"
code=$?
rows=$(grep -c '25.062' "$work/unplug.csv")
if [ "$code" = 1 ] && grep -q 'Communications Interrupted' "$work/err" &&
    [ "$(tail -c 1 "$work/unplug.csv" | od -An -c | tr -d ' ')" = '\n' ] && [ "$rows" -ge 5 ] &&
    ! grep -v -q '25.062\|^[^0-9]' "$work/unplug.csv"; then
    echo "ok cli unplug: status 1, $rows whole rows, '$(grep -m1 'Communications' "$work/err")'"
else
    fail "cli unplug: status $code, $rows rows"
    sed 's/^/  err: /' "$work/err"
    tail -n 3 "$work/unplug.csv" | od -c | tail -n 4
fi
unplug a

# The window unplugged while logging: one box, FatalError's status 1, whole lines.
board b dummy_udc.0
"$window" unplug "$work/b.ctl" "$work/window.log" >"$work/out" 2>"$work/err"
code=$?
boxes=$(grep -c '^fatal error: ' "$work/err")
if [ "$code" = 1 ] && [ "$boxes" = 1 ] &&
    grep -q '^fatal error: Communications Interrupted - Check USB connections$' "$work/err" &&
    tail -c 2 "$work/window.log" | od -An -c | grep -q '\\r *\\n' &&
    [ "$(grep -c ', 25.062, 75, 80,' "$work/window.log")" -ge 5 ]; then
    echo "ok window unplug: one box, status 1, $(grep -c ', 25.062,' "$work/window.log") whole lines"
else
    fail "window unplug: status $code, $boxes boxes"
    sed 's/^/  err: /' "$work/err"
    tail -n 3 "$work/window.log"
fi
unplug b

# No board on the bus at all.
"$window" noboard || status=1
cli_case "no board" 1 'no evaluation board found on the USB (looked for 04b4:8613' scan
grep -q 'Firmware failed to download' "$work/err" || fail "cli no board: no 'Firmware failed to download'"

# A user without access to the device node.
board c dummy_udc.0
if command -v setpriv >/dev/null; then
    chmod 0600 /dev/bus/usb/*/* 2>/dev/null
    setpriv --reuid=65534 --regid=65534 --clear-groups "$cli" scan >"$work/out" 2>"$work/err"
    code=$?
    if [ "$code" = 1 ] && grep -q 'no permission to open the evaluation board' "$work/err" &&
        grep -q 'udev rule 60-rq561-board.rules' "$work/err"; then
        echo "ok permission: status 1, '$(grep -m1 'no permission' "$work/err")'"
    else
        fail "permission: status $code"
        sed 's/^/  err: /' "$work/err"
    fi
else
    echo "note: setpriv is missing; the permission case is left out"
fi
unplug c

# Two boards: the one the text names is loaded, by serial or by port, though the other sits on
# the lower bus; and while a board restarts with its firmware, a board plugged in meanwhile
# (already running, on the lower bus) is not taken for it. Board d reads the stub's chip at
# 0x48 (25.0625 °C), boards e and f the one at 0x4a (32.5 °C).
board d dummy_udc.1 --serial D --hold-return "$work/go"
board e dummy_udc.0 --serial E --rq561-at 0x4a
touch "$work/go"
cli_case "default" 0 '^0x48 32.5 rq561$' scan
cli_case "serial" 0 '^0x48 25.0625 rq561$' --board usb,serial=D scan
port=$(for d in /sys/bus/usb/devices/*; do
    [ "$(cat "$d/serial" 2>/dev/null)" = D ] && basename "$d"
done)
cli_case "port $port" 0 '^0x48 25.0625 rq561$' --board "usb,port=$port" scan
unplug e
rm -f "$work/go"
"$cli" scan >"$work/out" 2>"$work/err" &
cli_pid=$!
wait_for d '^ram equals the image' 3 || fail "board d was not loaded again"
board f dummy_udc.0 --serial F --firmware --rq561-at 0x4a
# Board f on the host's side of the bus before board d comes back, with time for a look.
for i in $(seq 100); do
    grep -qx F /sys/bus/usb/devices/*/serial 2>/dev/null && break
    sleep 0.05
done
sleep 0.3
touch "$work/go"
wait "$cli_pid"
code=$?
if [ "$code" = 0 ] && grep -q '^0x48 25.0625 rq561$' "$work/out"; then
    echo "ok second board: the restarted board was taken, not the one plugged in meanwhile"
else
    fail "second board: status $code, $(cat "$work/out" "$work/err")"
fi
unplug d
unplug f

# The contract every transport keeps (it rewrites the sensor's setpoints: last).
board g dummy_udc.0
if RQ561_USB_TEST_BOARD=usb GTEST_COLOR=no "$contract" --gtest_brief=1 \
    --gtest_filter='*/usb' >"$work/out" 2>&1 && grep -q '^\[  PASSED  \] [1-9]' "$work/out"; then
    echo "ok contract: $(grep '^\[  PASSED' "$work/out")"
else
    fail "contract tests over USB"
    sed 's/^/  /' "$work/out"
fi
unplug g
exit $status
