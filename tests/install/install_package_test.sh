#!/usr/bin/env bash
# Installs autoextract the two ways a user gets it and checks what lands on disk:
#   1. cmake --install into a scratch DESTDIR;
#   2. cpack's Debian package, unpacked with dpkg -x into a scratch root.
# Both must hold the program, the menu entry, the icon and the watcher's systemd user unit; the
# package must declare every library the program and the archiver it carries load, and the installed
# program must find them all. The packaged unit must pass systemd-analyze verify, and the packaged
# program must answer --version and refuse a missing folder without a display.
#
# usage: install_package_test.sh BUILD_DIR SOURCE_DIR VERSION CMAKE CPACK ARCHIVER BUNDLE
#   ARCHIVER: the archiver executable the program carries; BUNDLE: the zip that carries it, which
#   the installed program must hold byte for byte.
set -euo pipefail

build_dir=$1 source_dir=$2 version=$3 cmake_cmd=$4 cpack_cmd=$5 archiver=$6 bundle=$7

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
die() { echo "FAIL: $*" >&2; exit 1; }

for tool in dpkg dpkg-deb dpkg-query ldd readelf desktop-file-validate apt-get; do
  command -v "$tool" >/dev/null || die "$tool is missing (scripts/install-deps.sh installs it)"
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/autoextract-install-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

desktop_rel=share/applications/autoextract.desktop
icon_rel=share/icons/hicolor/scalable/apps/autoextract.svg
program_rel=bin/autoextract
unit_rel=lib/systemd/user/autoextract-watch.service

# Checks one installed tree: PREFIX_DIR must hold the three files, the same menu entry and icon
# as the sources, and a menu entry that names the program and icon that were installed.
check_tree() {
  local what=$1 prefix_dir=$2
  [ -f "$prefix_dir/$program_rel" ] && [ -x "$prefix_dir/$program_rel" ] ||
    fail "$what: $program_rel is missing or not executable"
  cmp -s "$source_dir/resources/autoextract.desktop" "$prefix_dir/$desktop_rel" ||
    fail "$what: $desktop_rel is missing or differs from resources/autoextract.desktop"
  cmp -s "$source_dir/resources/autoextract.svg" "$prefix_dir/$icon_rel" ||
    fail "$what: $icon_rel is missing or differs from resources/autoextract.svg"
  cmp -s "$source_dir/resources/autoextract-watch.service" "$prefix_dir/$unit_rel" ||
    fail "$what: $unit_rel is missing or differs from resources/autoextract-watch.service"
  [ -f "$prefix_dir/$desktop_rel" ] || return 0

  local validation
  validation=$(desktop-file-validate "$prefix_dir/$desktop_rel" 2>&1) ||
    fail "$what: desktop-file-validate rejects the menu entry: $validation"
  local key expected actual
  for key in Type Name 'Name[zh_CN]' Exec Icon Terminal Categories; do
    case $key in
      Type) expected=Application ;;
      Name | 'Name[zh_CN]') expected=自动解压 ;;
      Exec) expected=$(basename "$program_rel") ;;
      Icon) expected=$(basename "$icon_rel" .svg) ;;
      Terminal) expected=false ;;
      Categories) expected='Utility;Archiving;' ;;
    esac
    actual=$(awk -v key="$key" 'index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }' \
      "$prefix_dir/$desktop_rel")
    [ "$actual" = "$expected" ] || fail "$what: menu entry has $key='$actual', expected '$expected'"
  done
  grep -q '^GenericName=..*' "$prefix_dir/$desktop_rel" || fail "$what: menu entry has no GenericName"
}

# The package that ships the library file at PATH (ldd may print it with or without /usr).
owning_package() {
  local path=$1 candidate
  for candidate in "$path" "/usr${path#/usr}" "${path#/usr}"; do
    dpkg-query -S "$candidate" 2>/dev/null | head -n1 | cut -d: -f1 && return 0
  done
  return 1
}

# Checks that ELF file FILE finds every library (ldd) and that the package that ships each library
# it links directly is among DEPENDS (one package name per line).
check_libraries() {
  local what=$1 file=$2 depends=$3
  local ldd_out
  ldd_out=$(ldd "$file" 2>&1) || { fail "$what: ldd failed: $ldd_out"; return; }
  if grep -q 'not found' <<<"$ldd_out"; then
    fail "$what: libraries not found:"$'\n'"$(grep 'not found' <<<"$ldd_out")"
  fi
  local soname path package
  while read -r soname; do
    path=$(awk -v so="$soname" '$1 == so && $2 == "=>" { print $3; exit }' <<<"$ldd_out")
    [ -n "$path" ] || { fail "$what: ldd does not resolve $soname"; continue; }
    package=$(owning_package "$path") || { fail "$what: no installed package ships $path"; continue; }
    grep -qx "$package" <<<"$depends" || fail "$what: links $soname from $package, which Depends lacks"
  done < <(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
}

# Whether PROGRAM holds the zip BUNDLE byte for byte: the zip begins with a local file header
# whose name field, 30 bytes in, is the first entry's name; every place that name occurs in the
# program is a candidate start.
carries_bundle() {
  local program=$1 bundle=$2 name_length name offset size
  size=$(stat -c %s "$bundle")
  name_length=$(od -An -j26 -N2 -tu2 --endian=little "$bundle" | tr -d ' ')
  [ -n "$name_length" ] && [ "$name_length" -gt 0 ] || return 1
  name=$(dd if="$bundle" bs=1 skip=30 count="$name_length" status=none)
  while read -r offset; do
    offset=$((offset - 30))
    [ "$offset" -ge 0 ] || continue
    cmp -s --ignore-initial="$offset:0" --bytes="$size" "$program" "$bundle" && return 0
  done < <(LC_ALL=C grep -obaF -- "$name" "$program" | cut -d: -f1)
  return 1
}

# 1. cmake --install into a scratch DESTDIR.
DESTDIR="$scratch/destdir" "$cmake_cmd" --install "$build_dir" --prefix /usr >"$scratch/install.log" 2>&1 ||
  die "cmake --install failed:"$'\n'"$(cat "$scratch/install.log")"
check_tree "cmake --install" "$scratch/destdir/usr"

# 2. The Debian package, built into a scratch folder so that parallel runs do not meet.
# cpack first brings the build up to date (its preinstall step), as it does for a user.
if ! "$cpack_cmd" --config "$build_dir/CPackConfig.cmake" -G DEB -B "$scratch/package" >"$scratch/cpack.log" 2>&1; then
  preinstall_log=$(find "$scratch/package" -name PreinstallOutput.log -print -quit)
  [ -z "$preinstall_log" ] || echo "last lines of $preinstall_log:"$'\n'"$(tail -n 30 "$preinstall_log")" >&2
  die "cpack failed:"$'\n'"$(cat "$scratch/cpack.log")"
fi
arch=$(dpkg --print-architecture)
deb="$scratch/package/autoextract_${version}_${arch}.deb"
[ -f "$deb" ] || die "cpack did not write $(basename "$deb"); it wrote: $(ls "$scratch/package")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = autoextract ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', expected '$version'"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer '$(field Maintainer)' is not 'name <email>'"
[ -n "$(field Description)" ] || fail "the package has no Description"

# Depends as one package name per line; of alternatives (a | b) each counts.
depends=$(field Depends | tr ',|' '\n\n' | sed 's/([^)]*)//g; s/:any//; s/^[[:space:]]*//; s/[[:space:]]*$//' | sed '/^$/d' | sort -u)
for needed in libqt6widgets6 libqt6gui6 libqt6core6 libqt6dbus6 libqt6svg6 libqt6keychain1 libsecret-1-0 libudfread0 libminizip1 zlib1g libc6 libstdc++6; do
  grep -qx "$needed" <<<"$depends" || fail "Depends lacks $needed: $(field Depends)"
done
# The unrar library is linked into the archiver (it is built with quick open off): the package
# must not pull in Debian's shared one from non-free.
! grep -qx libunrar5 <<<"$depends" || fail "Depends names libunrar5: $(field Depends)"

dpkg -x "$deb" "$scratch/root" || die "dpkg -x failed"
check_tree "the package" "$scratch/root/usr"
outside_usr=$(find "$scratch/root" -mindepth 1 -path "$scratch/root/usr" -prune -o -print)
[ -z "$outside_usr" ] || fail "the package installs outside /usr: $outside_usr"

if [ -f "$scratch/root/usr/$program_rel" ]; then
  check_libraries "the installed program" "$scratch/root/usr/$program_rel" "$depends"
fi
[ -f "$archiver" ] || die "the archiver $archiver is not built"
check_libraries "the carried archiver" "$archiver" "$depends"
# The archiver carries its own libarchive (newer than Debian 12's), linked in statically.
if readelf -d "$archiver" | grep -q 'NEEDED.*\[libarchive\.so'; then
  fail "the carried archiver loads a shared libarchive instead of its own"
fi
if [ -f "$scratch/root/usr/$program_rel" ]; then
  [ -f "$bundle" ] || die "the archiver bundle $bundle is not built"
  carries_bundle "$scratch/root/usr/$program_rel" "$bundle" ||
    fail "the installed program does not carry the archiver bundle $bundle"
fi

# The watcher's user unit as systemd reads it. systemd-analyze verify also checks that ExecStart's
# program exists, and cannot look into another root for a user unit: it verifies a copy whose
# ExecStart names the unpacked program, after the packaged one is checked to start `autoextract`.
unit="$scratch/root/usr/$unit_rel"
if [ -f "$unit" ]; then
  grep -qx 'ExecStart=autoextract --watch ${FOLDER} $OPTIONS' "$unit" ||
    fail "the unit's ExecStart is not 'autoextract --watch \${FOLDER} \$OPTIONS': $(grep '^ExecStart=' "$unit")"
  if command -v systemd-analyze >/dev/null; then
    mkdir -p "$scratch/unit" "$scratch/run" && chmod 700 "$scratch/run"
    sed "s|^ExecStart=autoextract |ExecStart=$scratch/root/usr/$program_rel |" "$unit" >"$scratch/unit/$(basename "$unit")"
    # It exits 0 after a directive it cannot parse, which it only warns about: any word about the
    # unit counts as a failure.
    status=0
    verify_out=$(XDG_RUNTIME_DIR="$scratch/run" systemd-analyze --user verify "$scratch/unit/$(basename "$unit")" 2>&1) ||
      status=$?
    if [ "$status" -ne 0 ] || grep -q autoextract-watch <<<"$verify_out"; then
      fail "systemd-analyze verify rejects the unit (exit $status): $verify_out"
    fi
  else
    echo "SKIP: systemd-analyze is missing (the systemd package; scripts/install-deps.sh installs it): the unit is not verified" >&2
  fi
fi

# The packaged program as the unit runs it: no display, no D-Bus session.
if [ -f "$scratch/root/usr/$program_rel" ]; then
  headless() { env -i HOME="$scratch" PATH=/usr/bin:/bin QT_QPA_PLATFORM=xcb "$scratch/root/usr/$program_rel" "$@"; }
  version_out=$(headless --version 2>&1) || fail "the installed program's --version failed: $version_out"
  [ "$version_out" = "autoextract $version" ] || fail "--version says '$version_out'"
  status=0
  refusal=$(headless --watch "$scratch/no such folder" 2>&1) || status=$?
  [ "$status" -eq 3 ] || fail "--watch on a missing folder exits $status, expected 3: $refusal"
  grep -q '文件夹不存在' <<<"$refusal" || fail "--watch on a missing folder says: $refusal"
fi

# apt resolves every declared dependency on this machine (a misspelt name fails here).
apt_out=$(apt-get install --simulate --no-install-recommends "$deb" 2>&1) ||
  fail "apt-get cannot install the package: $apt_out"
grep -q '^Inst autoextract ' <<<"$apt_out" || fail "apt-get would not install autoextract: $apt_out"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "install and package checks passed ($(basename "$deb"))"
