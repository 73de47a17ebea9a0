#!/bin/bash
# Inside the qemu guest of tests/i2cdev/qemu: the emulated board on dummy_hcd (as in
# tests/usb/qemu) and usbword_bench over the simulated board, i2c-dev and USB in one run.
# Usage: guest.sh USBWORD_BENCH EMULATOR FIRMWARE_HEX READS ROUNDS
set -u
bench=$1 emulator=$2 hex=$3 reads=$4 rounds=$5
bus=${RQ561_I2C_STUB_BUS:?}
modprobe dummy_hcd && modprobe libcomposite && modprobe usb_f_fs || {
    echo "SKIP: no USB gadget support in the guest"
    exit 77
}
[ -d /sys/kernel/config/usb_gadget ] || mount -t configfs none /sys/kernel/config
i2cset -y "${bus#/dev/i2c-}" 0x48 0x00 0x1019 w
mkfifo /tmp/bench.ctl
"$emulator" --name bench --udc dummy_udc.0 --hex "$hex" --i2c "$bus" --control /tmp/bench.ctl \
    >/tmp/bench.log 2>&1 &
for i in $(seq 100); do
    grep -q '^attached' /tmp/bench.log && break
    sleep 0.05
done
# The simulated sensor holds the stub's word, so that every board reads 19 10.
RQ561_SIM=temp_word=0x1910 "$bench" "$hex" "$reads" "$rounds" sim "i2c:$bus" usb
status=$?
echo quit >/tmp/bench.ctl
exit $status
