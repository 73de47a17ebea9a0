#!/bin/sh
# The evaluation board emulated on the kernel's USB stack, in the qemu guest of
# tests/i2cdev/qemu: 77 (skip) where the guest cannot boot or has no USB gadget support.
# Usage: usb_kernel_test.sh GUEST_PROGRAM
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$here/../../i2cdev/qemu/kernel_test.sh" "$@" >"$out" 2>&1
status=$?
cat "$out"
grep -q 'SKIP-USB:' "$out" && exit 77
exit $status
