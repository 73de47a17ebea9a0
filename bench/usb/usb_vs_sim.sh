#!/usr/bin/env bash
# Word reads through USB against the simulated board and i2c-dev, in the qemu guest of
# tests/i2cdev (software emulation unless RQ561_QEMU_ACCEL=kvm). dummy_hcd moves no bits over
# a wire: its times are the kernel's and libusb's share of a transfer, not a real bus's.
# Usage: bench/usb/usb_vs_sim.sh [BUILD-DIR] [READS] [ROUNDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
reads=${2:-2000}
rounds=${3:-5}
work=$(mktemp -d "$build/usb_vs_sim.XXXXXX")
trap 'rm -rf "$work"' EXIT
printf '#!/bin/sh\nexec %q %q %q %q %q %q\n' "$root/bench/usb/guest.sh" "$build/bin/usbword_bench" \
    "$build/bin/usbboard_emulator" "$build/bin/RQ561FW.hex" "$reads" "$rounds" >"$work/run"
chmod +x "$work/run"
"$root/tests/i2cdev/qemu/kernel_test.sh" "$work/run"
