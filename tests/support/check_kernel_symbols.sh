#!/usr/bin/env bash
# Fails when the AVX2 filter bank kernel defines a function that other objects
# may share (weak or indirect symbols): the linker keeps one copy of such a
# function for the whole program and may pick the AVX2 one for callers on
# machines without AVX2. Compiled here without optimisation, where every
# inline function that the kernel calls gets a copy of its own, inlined or not
# in the real build.
#
#   check_kernel_symbols.sh COMPILER SOURCE INCLUDE_DIR
set -euo pipefail
compiler="${1:?usage: check_kernel_symbols.sh COMPILER SOURCE INCLUDE_DIR}"
source="${2:?}"
include="${3:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$compiler" -std=c++20 -O0 -mavx2 -I"$include" -c "$source" -o "$work/kernel.o"
shared=$(nm --defined-only -C "$work/kernel.o" | awk '$2 == "W" || $2 == "i"')
if [[ -n $shared ]]; then
    echo "$source defines functions that other objects may share:" >&2
    echo "$shared" >&2
    exit 1
fi
echo "$source: no shared functions"
