#!/usr/bin/env bash
# rq561-cli against a shell loop of i2cget, on the kernel's i2c-stub in the qemu guest of
# tests/i2cdev (software emulation unless RQ561_QEMU_ACCEL=kvm).
# Usage: bench/cli/cpu_vs_shell.sh [BUILD-DIR] [SECONDS] [ROUNDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-30}
rounds=${3:-3}
work=$(mktemp -d "$build/cpu_vs_shell.XXXXXX")
trap 'rm -rf "$work"' EXIT
printf '#!/bin/sh\nexec %q %q %q %q\n' "$root/bench/cli/cpu_guest.sh" "$build/bin/rq561-cli" \
    "$seconds" "$rounds" >"$work/run"
chmod +x "$work/run"
RQ561_QEMU_RUN_LIMIT=$((rounds * seconds * 3 + 120)) \
    "$root/tests/i2cdev/qemu/kernel_test.sh" "$work/run"
