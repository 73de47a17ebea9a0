#!/usr/bin/env bash
# Runs test programs against the kernel's own i2c-dev and i2c-stub drivers: boots the installed
# Debian kernel under qemu with this machine's root file system as the guest's (read-only 9p),
# loads the drivers and runs each program inside (guest.sh). Exit 77 (skip) when the guest
# cannot be booted here; the programs' result otherwise.
# Usage: kernel_test.sh PROGRAM...
set -u

skip() {
    echo "SKIP: $*"
    exit 77
}

[ $# -gt 0 ] || { echo "usage: $0 PROGRAM..." >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
boot_limit=${RQ561_QEMU_BOOT_LIMIT:-90}  # seconds until the guest's init must speak
run_limit=${RQ561_QEMU_RUN_LIMIT:-240}   # seconds for the programs once the guest is up

command -v qemu-system-x86_64 >/dev/null || skip "qemu-system-x86_64 is not installed"
command -v cpio >/dev/null || skip "cpio is not installed"
command -v modprobe >/dev/null || skip "modprobe (kmod) is not installed"
busybox=$(command -v busybox) || skip "busybox is not installed"
# The initramfs holds no libraries: its busybox must be the static one.
ldd "$busybox" >/dev/null 2>&1 && skip "$busybox is linked dynamically (install busybox-static)"

# The newest kernel whose image and i2c-stub module are both installed.
kernel=""
for dir in $(ls -d /lib/modules/* 2>/dev/null | sort -V -r); do
    version=${dir##*/}
    if [ -r "/boot/vmlinuz-$version" ] &&
        modprobe -S "$version" --show-depends i2c-stub >/dev/null 2>&1; then
        kernel=$version
        break
    fi
done
[ -n "$kernel" ] || skip "no kernel image with an i2c-stub module in /boot and /lib/modules"

work=$(mktemp -d)
qemu_pid=""
cleanup() {
    [ -n "$qemu_pid" ] && kill "$qemu_pid" 2>/dev/null && wait "$qemu_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# The initramfs: static busybox, the modules that reach the 9p root, and an init that mounts
# it and hands over to guest.sh in a chroot.
root=$work/initramfs
mkdir -p "$root/bin" "$root/modules" "$root/proc" "$root/sys" "$root/dev" "$root/host" "$root/newroot"
cp "$busybox" "$root/bin/busybox"
: >"$root/modules/order"
for module in virtio_pci 9pnet_virtio 9p; do
    modprobe -S "$kernel" --show-depends "$module" 2>/dev/null | awk '$1 == "insmod" { print $2 }'
done | awk '!seen[$0]++' >"$work/modules.list"
[ -s "$work/modules.list" ] || skip "kernel $kernel has no virtio and 9p modules"
while read -r path; do
    name=$(basename "$path")
    case "$name" in
        *.ko) cp "$path" "$root/modules/$name" ;;
        *.ko.xz) name=${name%.xz}; xz -dc "$path" >"$root/modules/$name" ;;
        *.ko.zst) name=${name%.zst}; zstd -qdc "$path" >"$root/modules/$name" ;;
        *.ko.gz) name=${name%.gz}; gzip -dc "$path" >"$root/modules/$name" ;;
        *) skip "cannot unpack module $path" ;;
    esac || skip "cannot unpack module $path"
    echo "$name" >>"$root/modules/order"
done <"$work/modules.list"

# Folders under the host's /tmp or /run (a CI checkout may live there) are hidden by the
# guest's own; the top folder of each (the checkout with its build, say /tmp/ci) is bound in
# again, so a guest program reaches its scripts and the program it drives wherever they sit.
binds=
for path in "$here" "$@"; do
    case "$path" in
        /tmp/* | /run/*)
            path=$(printf '%s\n' "$path" | cut -d/ -f1-3)
            case " $binds " in *" $path "*) ;; *) binds="$binds $path" ;; esac
            ;;
    esac
done
{
    printf 'guest_script=%q\n' "$here/guest.sh"
    printf 'programs=%q\n' "$*"
    printf 'binds=%q\n' "$binds"
} >"$root/job"
cat >"$root/init" <<'INIT'
#!/bin/busybox sh
b=/bin/busybox
$b mount -t proc proc /proc
$b mount -t sysfs sysfs /sys
$b mount -t devtmpfs devtmpfs /dev
echo "i2cdev-guest: init"
for m in $($b cat /modules/order); do
    $b insmod /modules/$m || echo "i2cdev-guest: insmod $m failed"
done
. /job
# The host's root comes in read-only over 9p. The guest's own proc, sys, dev and tmp cannot
# sit on top of it (9p drops mounts on directories whose host copy keeps changing, as /proc
# does), so the programs' root is a tmpfs holding bind mounts of the host's other top-level
# directories.
if $b mount -t 9p -o trans=virtio,version=9p2000.L,ro,msize=262144,cache=loose root /host &&
    $b mount -t tmpfs tmpfs /newroot; then
    for name in $($b ls -A /host); do
        case "$name" in
            proc | sys | dev | tmp | run) $b mkdir -p /newroot/$name ;;
            *)
                if [ -L "/host/$name" ]; then
                    $b ln -s "$($b readlink "/host/$name")" "/newroot/$name"
                elif [ -d "/host/$name" ]; then
                    $b mkdir "/newroot/$name" && $b mount -o bind "/host/$name" "/newroot/$name"
                fi
                ;;
        esac
    done
    $b mount -t proc proc /newroot/proc
    $b mount -t sysfs sysfs /newroot/sys
    $b mount -t devtmpfs devtmpfs /newroot/dev
    $b mount -t tmpfs tmpfs /newroot/tmp
    $b mount -t tmpfs tmpfs /newroot/run
    for path in $binds; do
        $b mkdir -p "/newroot$path" && $b mount -o bind "/host$path" "/newroot$path"
    done
    echo "i2cdev-guest: ready"
    $b chroot /newroot /bin/sh "$guest_script" $programs
    echo "i2cdev-guest: exit $?"
else
    echo "i2cdev-guest: no root (9p mount failed)"
fi
$b sync
$b poweroff -f
INIT
chmod +x "$root/init"
(cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) >"$work/initrd.gz" ||
    skip "cannot pack the initramfs"

# Software emulation by default: it boots wherever qemu runs, where a nested /dev/kvm may
# exist and still hang. RQ561_QEMU_ACCEL=kvm asks for the hardware.
accel=(-accel tcg)
cpu=(-cpu max)
if [ "${RQ561_QEMU_ACCEL:-tcg}" = kvm ]; then
    accel=(-accel kvm)
    cpu=(-cpu host)
fi
console=$work/console.log
: >"$console"
start=$(date +%s.%N)
qemu-system-x86_64 "${accel[@]}" "${cpu[@]}" -m 1024 -smp 1 \
    -nodefaults -no-user-config -display none -no-reboot \
    -serial "file:$console" -monitor none \
    -kernel "/boot/vmlinuz-$kernel" -initrd "$work/initrd.gz" \
    -append "console=ttyS0 rdinit=/init panic=-1 quiet loglevel=3" \
    -virtfs local,path=/,mount_tag=root,security_model=none,readonly=on \
    >"$work/qemu.log" 2>&1 &
qemu_pid=$!

elapsed() { awk -v s="$start" -v n="$(date +%s.%N)" 'BEGIN { printf "%.1f", n - s }'; }
phase=boot
ready_at=""
while kill -0 "$qemu_pid" 2>/dev/null; do
    if [ "$phase" = boot ] && grep -q '^i2cdev-guest: ready' "$console"; then
        phase=run
        ready_at=$(elapsed)
    fi
    grep -q '^i2cdev-guest: exit' "$console" && break
    now=$(elapsed)
    if [ "$phase" = boot ] && awk -v n="$now" -v l="$boot_limit" 'BEGIN { exit !(n > l) }'; then
        cat "$console"
        skip "kernel $kernel did not reach the test programs within ${boot_limit}s under qemu"
    fi
    if [ "$phase" = run ] && awk -v n="$now" -v r="$ready_at" -v l="$run_limit" \
        'BEGIN { exit !(n - r > l) }'; then
        cat "$console"
        echo "FAIL: the test programs did not finish within ${run_limit}s in the guest"
        exit 1
    fi
    sleep 0.2
done
wait "$qemu_pid" 2>/dev/null
qemu_pid=""

tr -d '\r' <"$console"
result=$(sed -n 's/^i2cdev-guest: exit \([0-9]*\).*/\1/p' "$console" | tr -d '\r' | tail -n 1)
echo "kernel $kernel (${accel[*]}): guest up after ${ready_at:-?}s, done after $(elapsed)s"
if [ -z "$result" ]; then
    [ "$phase" = boot ] || { echo "FAIL: the guest stopped while the programs ran"; exit 1; }
    cat "$work/qemu.log"
    skip "the guest did not come up (qemu or kernel failed, see above)"
fi
exit "$result"
