#!/usr/bin/env bash
# rq561-cli must run where no display libraries are installed: it may load Qt Core, but neither
# Qt Gui nor Qt Widgets, directly or through another library.
set -euo pipefail
cli=$1
libraries=$(ldd "$cli")
if ! grep -q 'libQt6Core' <<<"$libraries"; then
    echo "FAIL: ldd does not list Qt Core, so it says nothing about the others:"
    echo "$libraries"
    exit 1
fi
if grep -E 'libQt6(Gui|Widgets|OpenGL|DBus|XcbQpa)' <<<"$libraries"; then
    echo "FAIL: rq561-cli loads the libraries above"
    exit 1
fi
echo "rq561-cli loads Qt Core only:"
grep -o 'libQt6[A-Za-z]*' <<<"$libraries" | sort -u
