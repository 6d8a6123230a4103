#!/bin/bash
# Writes a small archive made byte by byte: the signature, a main block, one
# stored file "hello.txt" holding "Hello from Zendor" and a line break, and an
# end block. Each header CRC is the low 16 bits of the CRC-32 of the header from
# its third byte on. The Wine smoke test uses it, so that it does not depend on
# the packer.
#   scripts/write-sample-archive.sh OUT [--damaged-header]
# With --damaged-header the file's attribute byte is changed after its CRC was
# computed, so the reader reports the header as corrupt.
set -eu
attributes='\x20'
[ "${2:-}" = "--damaged-header" ] && attributes='\x21'
printf '%b' \
  '\x4b\x6f\x76\x21\x1a\x07\x00' \
  '\xcf\x90\x73\x00\x00\x0d\x00\x00\x00\x00\x00\x00\x00' \
  '\xdd\x72\x74\x00\x80\x29\x00\x13\x00\x00\x00\x13\x00\x00\x00\x02\x65\x84\x10\x1f\x00\x60\xa1\x58' \
  '\x1d\x30\x09\x00'"$attributes"'\x00\x00\x00\x68\x65\x6c\x6c\x6f\x2e\x74\x78\x74' \
  '\x48\x65\x6c\x6c\x6f\x20\x66\x72\x6f\x6d\x20\x5a\x65\x6e\x64\x6f\x72\x0d\x0a' \
  '\xc4\x3d\x7b\x00\x40\x07\x00' >"$1"
