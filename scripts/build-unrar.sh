#!/usr/bin/env bash
# Builds the unrar library the archiver links: RARLAB's library from the source package of the
# machine's own Debian release (unrar-nonfree, non-free; Debian's patches applied), as a static,
# position-independent library, with three changes of ours (scripts/patches/unrar-*.patch):
# - the library never reads the archive's quick-open record. The archiver reads every header in order
#   anyway, a record at the end could disagree with the headers it stands for, and the library loads
#   that record again and again on volume sets (a read of 64 KiB per header);
# - it decrypts with the processor's AES instructions where there are any. The library switches them
#   on for Visual C++ only; built with GCC it decrypted an encrypted RAR of stored files at a tenth of
#   the speed of the same archive unencrypted;
# - after a file, the library reads the next header to see whether service headers follow, and
#   then went back to read it again for the next file: it keeps it read (a lseek and two reads
#   less per file, 80,000 system calls on a tree of 20,000 files).
#
# Installed under ${XDG_CACHE_HOME:-~/.cache}/autoextract/, in a folder named after the Debian version
# and a digest of the recipe (this script, the patches and the compiler); when that folder is there,
# nothing is downloaded or built. Prints the folder (AUTOEXTRACT_UNRAR_PREFIX for CMake) on standard
# output; everything else goes to standard error. scripts/install-deps.sh adds the deb-src entry.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/debian-sources.sh"

package=unrar-nonfree
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
cache=${XDG_CACHE_HOME:-$HOME/.cache}/autoextract
patch_files=("$root"/scripts/patches/unrar-*.patch)
# The same library whichever build asks first (the fuzz build sets CC=clang).
unset CC CXX

say() { echo "build-unrar: $*" >&2; }

version=$(debian_source_version "$package" "$suite")
if [ -z "$version" ]; then
  say "apt knows no source package $package/$suite; run scripts/install-deps.sh (it adds the" \
    "deb-src entry for $suite's main and non-free) or apt-get update"
  exit 1
fi
# Debian's own compiler flags (hardening), as the package is built with, and position-independent
# code: the archiver is a position-independent executable.
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS) -fPIC"
recipe=$({ cat "$0" "${patch_files[@]}"; echo "$cxxflags"; c++ --version | head -n 1; } | sha256sum | cut -c1-8)
prefix=$cache/unrar-$version-$recipe

debian_build_once "$cache/unrar.lock" "$prefix" "$prefix/lib/libunrar.a"

work=$(mktemp -d "$cache/unrar-build.XXXXXX")
trap 'rm -rf "$work"' EXIT
log=$work/build.log
run() {
  "$@" >>"$log" 2>&1 || { tail -n 40 "$log" >&2; say "failed: $*"; exit 1; }
}
say "building the unrar library $version from Debian's $suite sources into $prefix"
debian_source_unpack "$package" "$suite" "$work" "$log" || exit 1
for patch_file in "${patch_files[@]}"; do
  run patch -d "$work/source" -p1 -i "$patch_file"
done
# RAR_SMP: the library decodes on several threads, as Debian's libunrar does.
run make -C "$work/source" -j"$(nproc)" static-lib CXXFLAGS="$cxxflags" STRIP=true
rm -rf "$prefix.partial"
install -D -m 644 "$work/source/libunrar.a" "$prefix.partial/lib/libunrar.a"
install -D -m 644 -t "$prefix.partial/include/unrar" "$work/source"/*.hpp
mv "$prefix.partial" "$prefix"
say "done: $prefix"
echo "$prefix"
