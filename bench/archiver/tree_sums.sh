#!/usr/bin/env bash
# Prints a tree's listing (kind and path of every entry, hidden ones included) and the MD5 of every
# file, sorted, so that two trees with the same names and bytes print the same text.
#   tree_sums.sh DIR
set -euo pipefail
export LC_ALL=C
cd "$1"
find . -mindepth 1 \( -type d -printf 'dir  %P\n' \) -o \( -type f -printf 'file %P\n' \) \
  -o -printf 'other %P\n' | sort
find . -type f -print0 | sort -z | xargs -0 -r md5sum
