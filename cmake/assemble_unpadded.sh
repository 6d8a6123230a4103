#!/bin/bash
# Runs the compiler's own programs for the Windows module's sources (gcc
# -wrapper): the compiler and preprocessor unchanged, the assembler on a copy of
# the assembly in which every code and read-only data section asks for 1-byte
# alignment. Left to itself, the assembler gives each such section the target's
# default alignment (16 bytes on x86-64, 4 on x86) and pads its end to it, so
# with one section per function every function took a multiple of 16 bytes
# (4.5 KB of the 64-bit module). Code needs no alignment on x86, and the compiler
# writes an .align before every constant that needs one, which still raises its
# section's alignment. With --keep-alignment first (-wrapper
# assemble_unpadded.sh,--keep-alignment), as for the decoders' files, whose
# functions stay on the boundaries they were timed on, nothing is changed.
# Objects in ccache do not see edits to this file: run `ccache -C` after one.
if [ "$1" = --keep-alignment ]; then
  shift
  exec "$@"
fi
program=$1
source=${!#}
case $program in
  */as | *-as | as) ;;
  *) exec "$@" ;;
esac
case $source in
  *.s) ;;
  *) exec "$@" ;;
esac
unpadded=$(mktemp "${TMPDIR:-/tmp}/unpadded-XXXXXX.s") || exit 1
trap 'rm -f "$unpadded"' EXIT
# `.section .text$name,"x"` and `.section .rdata,"dr"` gain the digit 0 (2^0).
sed -e 's/^\(\t\.section[ \t]\.\(text\|rdata\)[^,]*,"\(x\|dr\)\)"$/\10"/' "$source" > "$unpadded" || exit 1
"${@:1:$#-1}" "$unpadded"
