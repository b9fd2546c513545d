#!/usr/bin/env bash
# Cross-compiles, with Debian's mingw-w64 (cmake/mingw-w64-x86_64.cmake), the static libraries the
# Windows build links: zlib with minizip, xz's liblzma, zstd, bzip2, lz4, libudfread and the unrar
# library from the source packages of the machine's own Debian release (the versions the Linux
# build links), libarchive from the suite scripts/build-libarchive.sh takes it from, and GoogleTest
# from Debian's googletest package (/usr/src/googletest) for the tests.
#
# Each library is installed in a folder of its own under
# ${XDG_CACHE_HOME:-~/.cache}/autoextract/windows-x86_64/, named after its Debian version and a
# digest of its recipe (the shell function below that builds it, and the patches of ours it applies:
# scripts/patches/<name>-*.patch), of the cross compiler's version
# and of the folders of the libraries it is built on; a library whose folder is there is neither
# downloaded nor built again. Prints the folders, as a CMake list (";"), on standard output; the
# rest goes to standard error. scripts/install-deps.sh --windows installs the tools and adds the
# deb-src entries.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/debian-sources.sh"

release_suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
libarchive_suite=$(sed -n 's/^suite=//p' "$root/scripts/build-libarchive.sh")
cache=${XDG_CACHE_HOME:-$HOME/.cache}/autoextract/windows-x86_64
triplet=x86_64-w64-mingw32
toolchain=$root/cmake/mingw-w64-x86_64.cmake
# Compiles at once: all cores, unless AUTOEXTRACT_BUILD_JOBS says otherwise (1 while a benchmark
# shares the machine).
jobs=${AUTOEXTRACT_BUILD_JOBS:-$(nproc)}

export CC=$triplet-gcc-posix CXX=$triplet-g++-posix AR=$triplet-ar RANLIB=$triplet-ranlib
# The same target as the toolchain file: Windows 10, wide functions.
target_flags="-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00"
export CFLAGS="-O2 -g0 $target_flags" CXXFLAGS="-O2 -g0 $target_flags"

say() { echo "build-windows-libraries: $*" >&2; }

for tool in "$CC" "$CXX" "$AR" dpkg-source cmake make; do
  if ! command -v "$tool" >/dev/null; then
    say "$tool is missing; run scripts/install-deps.sh --windows first"
    exit 1
  fi
done
compiler_version=$(dpkg-query -W -f='${Package} ${Version}\n' g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix \
  mingw-w64-x86-64-dev 2>/dev/null || true)

run() {
  "$@" >>"$log" 2>&1 || { tail -n 40 "$log" >&2; say "failed: $*"; exit 1; }
}

# Each recipe runs in the unpacked source ($work/source) and installs into $prefix; $deps holds the
# folders of the libraries it builds on, as a CMake list.

build_zlib() {
  # Debian's source leaves out zlib's Windows makefiles (win32/); the library is its C files.
  local file objects=()
  for file in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees \
    trees uncompr zutil; do
    run "$CC" $CFLAGS -c "$file.c" -o "$file.o"
    objects+=("$file.o")
  done
  run "$AR" rcs libz.a "${objects[@]}"
  install -D -m 644 libz.a "$prefix/lib/libz.a"
  install -D -m 644 -t "$prefix/include" zlib.h zconf.h
  # minizip, from zlib's contrib folder as Debian's libminizip is; iowin32 opens archives by their
  # UTF-16 names.
  objects=()
  for file in ioapi unzip zip mztools iowin32; do
    run "$CC" $CFLAGS -I. -c "contrib/minizip/$file.c" -o "contrib/minizip/$file.o"
    objects+=("contrib/minizip/$file.o")
  done
  run "$AR" rcs "$prefix/lib/libminizip.a" "${objects[@]}"
  install -D -m 644 -t "$prefix/include/minizip" contrib/minizip/{ioapi,unzip,zip,mztools,iowin32,crypt}.h
}

build_xz() {
  # Only the library: xz's own programs are not wanted.
  run ./configure --host=$triplet --prefix="$prefix" --enable-static --disable-shared --enable-threads=vista \
    --disable-xz --disable-xzdec --disable-lzmadec --disable-lzmainfo --disable-lzma-links --disable-scripts \
    --disable-doc --disable-nls
  run make -j$jobs -C src/liblzma
  run make -C src/liblzma install
}

build_zstd() {
  run make -j$jobs -C lib libzstd.a CC="$CC" AR="$AR" ZSTD_LEGACY_SUPPORT=0 ZSTD_MULTITHREAD_SUPPORT=0
  install -D -m 644 lib/libzstd.a "$prefix/lib/libzstd.a"
  install -D -m 644 -t "$prefix/include" lib/zstd.h lib/zdict.h lib/zstd_errors.h
}

build_bzip2() {
  run make -j$jobs libbz2.a CC="$CC" AR="$AR" RANLIB="$RANLIB" CFLAGS="$CFLAGS -D_FILE_OFFSET_BITS=64"
  install -D -m 644 libbz2.a "$prefix/lib/libbz2.a"
  install -D -m 644 bzlib.h "$prefix/include/bzlib.h"
}

build_lz4() {
  run make -j$jobs -C lib liblz4.a CC="$CC" AR="$AR"
  install -D -m 644 lib/liblz4.a "$prefix/lib/liblz4.a"
  install -D -m 644 -t "$prefix/include" lib/lz4.h lib/lz4hc.h lib/lz4frame.h
}

build_udfread() {
  # Four C files: compiled directly, which spares the autotools bootstrap the source package needs.
  local version=${source_version%%-*}
  IFS=. read -r major minor micro <<<"$version"
  sed -e "s/@UDFREAD_VERSION_MAJOR@/$major/g" -e "s/@UDFREAD_VERSION_MINOR@/$minor/g" \
    -e "s/@UDFREAD_VERSION_MICRO@/$micro/g" src/udfread-version.h.in >src/udfread-version.h
  local file objects=()
  for file in udfread ecma167 default_blockinput udfread-version; do
    run "$CC" $CFLAGS -DHAVE_UDFREAD_VERSION_H -DHAVE_FCNTL_H -Isrc -c "src/$file.c" -o "src/$file.o"
    objects+=("src/$file.o")
  done
  run "$AR" rcs "$prefix/lib/libudfread.a" "${objects[@]}"
  install -D -m 644 -t "$prefix/include/udfread" src/udfread.h src/blockinput.h src/udfread-version.h
}

build_unrar() {
  # RARLAB's makefile builds the library (RARDLL) from the same files on every system; Windows adds
  # isnt.cpp (the Windows version checks the library makes).
  # It names two Windows headers in mixed case (Visual C++ reads them from a case-blind file
  # system); mingw-w64 ships them in lower case.
  mkdir -p mixed-case
  echo '#include <powrprof.h>' >mixed-case/PowrProf.h
  echo '#include <wbemidl.h>' >mixed-case/Wbemidl.h
  # os.hpp chooses the Windows version itself (the library runs on XP and later).
  # Our changes, as on Linux (scripts/build-unrar.sh): the library never reads the quick-open
  # record, and it decrypts with the processor's AES instructions.
  local patch_file
  for patch_file in "$root"/scripts/patches/unrar-*.patch; do
    run patch -p1 -i "$patch_file"
  done
  run make -j$jobs static-lib CXX="$CXX" AR="$AR" CXXFLAGS="-O2 -g0 -Imixed-case" LIBFLAGS= \
    DEFINES="-DRAR_SMP" LIB_OBJ="filestr.o scantree.o dll.o qopen.o isnt.o"
  install -D -m 644 libunrar.a "$prefix/lib/libunrar.a"
  install -D -m 644 -t "$prefix/include/unrar" ./*.hpp
}

build_libarchive() {
  # As for Linux (scripts/build-libarchive.sh), with Windows' own CNG (bcrypt) for WinZip AES and 7-Zip AES
  # instead of nettle, and Windows' own code page conversions instead of iconv.
  # Windows has no POSIX regex; only the pattern matching of bsdtar uses one.
  # Our changes, as on Linux: scripts/patches/libarchive-*.patch (in the recipe's digest).
  local patch_file
  for patch_file in "$root"/scripts/patches/libarchive-*.patch; do
    run patch -p1 -i "$patch_file"
  done
  run cmake -Wno-dev -S . -B build -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_FIND_ROOT_PATH="$deps" -DCMAKE_INSTALL_PREFIX="$prefix" -DWINDOWS_VERSION=WIN10 \
    -DBUILD_SHARED_LIBS=OFF \
    -DENABLE_ZLIB=ON -DENABLE_BZip2=ON -DENABLE_LZMA=ON -DENABLE_ZSTD=ON -DENABLE_LZ4=ON \
    -DENABLE_CNG=ON -DENABLE_NETTLE=OFF -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF \
    -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DENABLE_LIBB2=OFF -DENABLE_LZO=OFF \
    -DENABLE_PCREPOSIX=OFF -DENABLE_PCRE2POSIX=OFF -DENABLE_LIBGCC=OFF -DPOSIX_REGEX_LIB=NONE \
    -DENABLE_ACL=OFF -DENABLE_XATTR=OFF -DENABLE_ICONV=OFF \
    -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_UNZIP=OFF \
    -DENABLE_TEST=OFF -DENABLE_COVERAGE=OFF -DENABLE_WERROR=OFF -DENABLE_INSTALL=ON
  run cmake --build build -j$jobs
  run cmake --install build
}

build_googletest() {
  run cmake -Wno-dev -S . -B build -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF
  run cmake --build build -j$jobs
  run cmake --install build
}

prefixes=()
# build NAME PACKAGE SUITE [DEPENDENCY...]: builds library NAME (recipe build_NAME) from source
# package PACKAGE of SUITE ("-" for googletest: /usr/src/googletest) on the libraries built before
# it under the names given; its folder goes into prefixes and into the variable prefix_NAME.
build() {
  local name=$1 package=$2 suite=$3 dependency
  shift 3
  deps=""
  for dependency in "$@"; do
    local var=prefix_$dependency
    deps+="${deps:+;}${!var}"
  done
  if [ "$suite" = - ]; then
    source_version=$(dpkg-query -W -f='${Version}' "$package" 2>/dev/null || true)
  else
    source_version=$(debian_source_version "$package" "$suite")
  fi
  if [ -z "$source_version" ]; then
    say "apt knows no source package $package/$suite; run scripts/install-deps.sh --windows (it adds the" \
      "deb-src entries) or apt-get update"
    exit 1
  fi
  local recipe
  recipe=$({ declare -f "build_$name"; cat "$root/scripts/patches/$name"-*.patch 2>/dev/null || true
    echo "$CFLAGS $CXXFLAGS $compiler_version $deps"; } | sha256sum | cut -c1-8)
  prefix=$cache/$name-$source_version-$recipe
  printf -v "prefix_$name" '%s' "$prefix"
  prefixes+=("$prefix")
  [ -f "$prefix/.complete" ] && return 0

  say "building $name ($package $source_version) into $prefix"
  work=$(mktemp -d "$cache/$name-build.XXXXXX")
  log=$work/build.log
  if [ "$suite" = - ]; then
    cp -a "/usr/src/$package" "$work/source"
  elif ! debian_source_unpack "$package" "$suite" "$work" "$log"; then
    say "nothing was built"
    exit 1
  fi
  # Installed in place (the libraries' own files name their folder); only a folder with the mark
  # .complete counts as built.
  rm -rf "$prefix"
  mkdir -p "$prefix/lib" "$prefix/include"
  (cd "$work/source" && "build_$name")
  touch "$prefix/.complete"
  rm -rf "$work"
  work=""
}

mkdir -p "$cache"
# Two builds started together build each library once.
exec 9>"$cache/.lock"
flock 9
# A library that failed half-way leaves neither its work folder nor a folder without .complete.
trap '[ -z "${work:-}" ] || rm -rf "$work"; [ -z "${prefix:-}" ] || [ -f "$prefix/.complete" ] || rm -rf "$prefix"' EXIT

build zlib zlib "$release_suite"
build xz xz-utils "$release_suite"
build zstd libzstd "$release_suite"
build bzip2 bzip2 "$release_suite"
build lz4 lz4 "$release_suite"
build udfread libudfread "$release_suite"
build unrar unrar-nonfree "$release_suite"
build libarchive libarchive "$libarchive_suite" zlib xz zstd bzip2 lz4
build googletest googletest -
(IFS=';'; echo "${prefixes[*]}")
