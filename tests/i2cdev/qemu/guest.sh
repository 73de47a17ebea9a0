#!/bin/sh
# Runs inside the qemu guest of kernel_test.sh, on this machine's root file system: loads
# i2c-dev and i2c-stub (chips at 0x48, 0x4a and 0x4c; none at 0x49), binds the lm75 driver to
# 0x4c and runs each program against the stub's adapter. 77: the drivers cannot be loaded.
set -u

modprobe i2c-dev && modprobe i2c-stub chip_addr=0x48,0x4a,0x4c || {
    echo "SKIP: i2c-dev or i2c-stub cannot be loaded"
    exit 77
}
adapter=""
for dev in /sys/class/i2c-dev/i2c-*; do
    [ "$(cat "$dev/name" 2>/dev/null)" = "SMBus stub driver" ] && adapter=${dev##*/}
done
[ -n "$adapter" ] || { echo "SKIP: the stub's adapter did not appear"; exit 77; }
bus=/dev/$adapter

busy=""
if modprobe lm75 && echo lm75 0x4c >"/sys/bus/i2c/devices/$adapter/new_device" &&
    [ -e "/sys/bus/i2c/devices/${adapter#i2c-}-004c/driver" ]; then
    busy=0x4c
else
    echo "note: lm75 did not bind at 0x4c; the driver-owned address case skips"
fi

export RQ561_BOARD="i2c:$bus" RQ561_I2C_TEST_BUS="$bus" RQ561_I2C_STUB_BUS="$bus"
export RQ561_I2C_STUB_BUSY="$busy" QT_QPA_PLATFORM=offscreen GTEST_COLOR=no
status=0
for program in "$@"; do
    echo "== $program (RQ561_BOARD=$RQ561_BOARD)"
    "$program" || status=1
done
exit $status
