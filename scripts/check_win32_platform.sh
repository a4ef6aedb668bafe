#!/bin/sh
# Builds the Windows calls of the platform layer with the mingw-w64 cross
# compiler, so that the Windows-only file keeps compiling and linking on a
# Linux machine. Needs the Debian package g++-mingw-w64-x86-64.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
cxx=${CXX_WIN32:-x86_64-w64-mingw32-g++}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$cxx" -std=c++20 -Wall -Wextra -Werror -I"$here/src" \
    -c "$here/src/platform/platform_win32.cpp" -o "$out/platform_win32.o"
# Linking a DLL resolves the trust and certificate functions against their libraries.
"$cxx" -shared "$out/platform_win32.o" -o "$out/platform_win32.dll" -lwintrust -lcrypt32
"$cxx" -std=c++20 -Wall -Wextra -Werror -I"$here/src" \
    -c "$here/src/platform/termination_win32.cpp" -o "$out/termination_win32.o"
echo "platform_win32.cpp and termination_win32.cpp build for Windows"
