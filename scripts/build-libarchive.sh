#!/usr/bin/env bash
# Builds the libarchive the archiver links: the newest libarchive source package of Debian's
# $suite (Debian's patches applied), as a static library with only what the zip, 7z and ISO
# readers use (zlib, bzip2, xz, zstd, lz4, and nettle for WinZip AES; liblzma built here too, from
# the same suite's xz-utils, newer and faster than bookworm's). Bookworm's 3.6.2 cannot
# read 7z archives with the ARM64 filter or the zstd coder. Our own changes follow Debian's
# (scripts/patches/libarchive-*.patch, in name order): a zisofs file whose block pointers or data
# end early is reported truncated instead of padded with zeros to its stated size; a 7z header
# declaring more than 1,000,000 files is refused before anything is allocated for them; a 7z link
# whose target no path can hold is skipped before its target is read into memory; 7-Zip's AES-256
# is decrypted (nettle's AES and SHA-256 here, CNG on Windows), its keys' work bounded; a 7z
# entry's data is skipped without decoding when its folder has not begun, and an entry of another
# folder is read by going straight to that folder, so that several readers can share an archive's
# folders (a skip that ended at the end of the decoded buffer no longer ends the next entry early);
# a folder of one LZMA2 coder tells where its pack stream lies and which files it holds, so that
# its blocks can be decoded side by side.
#
# The library is installed under ${XDG_CACHE_HOME:-~/.cache}/autoextract/, in a folder named after
# the Debian version and a digest of the build's options, of our patches and of the -dev packages
# it was compiled against; when that folder is there, nothing is downloaded or built. Prints the folder (the prefix
# to hand to CMake as AUTOEXTRACT_LIBARCHIVE_PREFIX) on standard output; everything else goes to
# standard error. scripts/install-deps.sh adds the deb-src entry for $suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/debian-sources.sh"

suite=trixie
package=libarchive
cache=${XDG_CACHE_HOME:-$HOME/.cache}/autoextract

# The same library whichever build asks first (the fuzz build sets CC=clang).
unset CC CXX

say() { echo "build-libarchive: $*" >&2; }

# Nothing but the static library and its headers; every optional library that no reader we use
# needs is switched off, so that what the machine happens to have installed cannot slip in
# (libxml2 serves only xar, OpenSSL would replace nettle, libacl and xattrs only the disk writer).
options=(
  -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON
  -DENABLE_ZLIB=ON -DENABLE_BZip2=ON -DENABLE_LZMA=ON -DENABLE_ZSTD=ON -DENABLE_LZ4=ON
  -DENABLE_NETTLE=ON -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_CNG=OFF
  -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DENABLE_LIBB2=OFF -DENABLE_LZO=OFF
  -DENABLE_PCREPOSIX=OFF -DENABLE_PCRE2POSIX=OFF -DENABLE_LIBGCC=OFF
  -DENABLE_ACL=OFF -DENABLE_XATTR=OFF -DENABLE_ICONV=ON
  -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_UNZIP=OFF
  -DENABLE_TEST=OFF -DENABLE_COVERAGE=OFF -DENABLE_WERROR=OFF -DENABLE_INSTALL=ON
)
dev_packages=(zlib1g-dev libbz2-dev liblzma-dev libzstd-dev liblz4-dev nettle-dev)

for p in "${dev_packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    say "$p is not installed; run scripts/install-deps.sh first"
    exit 1
  fi
done

version=$(debian_source_version "$package" "$suite")
# liblzma, which decodes 7z's LZMA and LZMA2, from the same suite: xz 5.8 decodes a fifth faster
# than bookworm's 5.4. Built static with libarchive and kept beside it.
xz_package=xz-utils
xz_version=$(debian_source_version "$xz_package" "$suite")
if [ -z "$version" ] || [ -z "$xz_version" ]; then
  say "apt knows no source package $package/$suite or $xz_package/$suite; run scripts/install-deps.sh (it adds the" \
    "deb-src entry for $suite) or apt-get update"
  exit 1
fi
patches=("$root"/scripts/patches/libarchive-*.patch)
recipe=$({ printf '%s\n' "${options[@]}"; dpkg-query -W -f='${Package} ${Version}\n' "${dev_packages[@]}"
  echo "$xz_package $xz_version"; cat "${patches[@]}"; } | sha256sum | cut -c1-8)
prefix=$cache/$package-$version-$recipe

debian_build_once "$cache/$package.lock" "$prefix" "$prefix/lib/libarchive.a"

work=$(mktemp -d "$cache/$package-build.XXXXXX")
trap 'rm -rf "$work"' EXIT
say "building $package $version from Debian's $suite sources into $prefix"
log=$work/build.log
run() {
  "$@" >>"$log" 2>&1 || { tail -n 40 "$log" >&2; say "failed: $*"; exit 1; }
}
debian_source_unpack "$package" "$suite" "$work" "$log" || exit 1
for patch_file in "${patches[@]}"; do
  run patch -d "$work/source" -p1 -i "$patch_file"
done
mkdir -p "$work/xz"
xz_built=$(debian_source_unpack_available "$xz_package" "$suite" "$work/xz" "$log") || exit 1
say "liblzma from $xz_package $xz_built"
xz_prefix=$work/xz-installed
(
  cd "$work/xz/source"
  # Debian's own compiler flags (hardening), as the packages are built with.
  export CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  run ./configure --prefix="$xz_prefix" --enable-static --disable-shared --with-pic \
    --disable-xz --disable-xzdec --disable-lzmadec --disable-lzmainfo --disable-lzma-links --disable-scripts \
    --disable-doc --disable-nls
  run make -j"$(nproc)" -C src/liblzma
  run make -C src/liblzma install
)
options+=(-DLIBLZMA_INCLUDE_DIR="$xz_prefix/include" -DLIBLZMA_LIBRARY="$xz_prefix/lib/liblzma.a")
export CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
run cmake -Wno-dev -S "$work/source" -B "$work/build" -DCMAKE_INSTALL_PREFIX="$prefix" "${options[@]}"
run cmake --build "$work/build" -j"$(nproc)"
rm -rf "$prefix.partial"
run cmake --install "$work/build" --prefix "$prefix.partial"
# The liblzma it was built against goes with it (cmake/Libarchive.cmake links it from here).
install -m 644 "$xz_prefix/lib/liblzma.a" "$prefix.partial/lib/"
cp -a "$xz_prefix/include/lzma.h" "$xz_prefix/include/lzma" "$prefix.partial/include/"
echo "$xz_package $xz_built" > "$prefix.partial/liblzma-source"
mv "$prefix.partial" "$prefix"
say "done: $prefix"
echo "$prefix"
