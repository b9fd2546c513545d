#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need, when any is missing.
# The rar and unrar programs (the tests' and benchmarks' peers) live in Debian's non-free
# component: this script enables that component (in /etc/apt/sources.list.d/autoextract-non-free.sources)
# when it is not on yet. The archiver's libarchive is built from a newer Debian source package
# (scripts/build-libarchive.sh) and its unrar library from the release's own (scripts/build-unrar.sh):
# this script adds source-only entries for that suite (autoextract-sources.sources) and for the
# machine's release, main and non-free (autoextract-release-sources.sources), when none is there.
#
# With --windows it also installs what the Windows build needs (scripts/windows-packages.txt: the
# mingw-w64 cross compiler and Wine), whose libraries are cross-compiled from the release's sources;
# the Linux commands never pay for it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# The suite build-libarchive.sh takes libarchive's source package from.
source_suite=$(sed -n 's/^suite=//p' "$here/build-libarchive.sh")
windows=0
[ "${1:-}" = --windows ] && windows=1

packages=(
  build-essential cmake pkg-config clang-format
  qt6-base-dev qt6-svg-dev qt6-translations-l10n libgl-dev qtkeychain-qt6-dev
  zlib1g-dev libminizip-dev libudfread-dev
  liblzma-dev libbz2-dev libzstd-dev liblz4-dev nettle-dev
  googletest libgtest-dev
  dpkg-dev desktop-file-utils systemd
  xvfb xdotool imagemagick fonts-wqy-microhei openbox x11-utils
  zip unzip 7zip libarchive-tools xorriso genisoimage rar unrar
  hyperfine time python3
  dbus-daemon gnome-keyring libsecret-tools
)
if [ "$windows" -eq 1 ]; then
  mapfile -t windows_packages < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$here/windows-packages.txt")
  packages+=("${windows_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# Whether any apt source already offers source packages of the suite $1 from component $2.
has_source_entry() {
  local suite=$1 component=$2 file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk -v suite="$suite" -v component="$component" 'BEGIN { RS = ""; FS = "\n"; found = 1 }
         /(^|\n)Types:[^\n]*deb-src/ && /(^|\n)Enabled: *no/ == 0 {
           has_suite = 0; has_component = 0
           for (i = 1; i <= NF; i++) {
             if ($i ~ /^Suites:/ && (" " substr($i, 8) " ") ~ (" " suite " ")) has_suite = 1
             if ($i ~ /^Components:/ && (" " substr($i, 12) " ") ~ (" " component " ")) has_component = 1
           }
           if (has_suite && has_component) found = 0
         }
         END { exit found }' "$file" && return 0
  done
  cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
    awk -v suite="$suite" -v component="$component" '
      $1 == "deb-src" { s = 0; c = 0; for (i = 2; i <= NF; i++) { if ($i == suite) s = 1; if (s && $i == component) c = 1 }
                        if (c) found = 1 }
      END { exit !found }'
}
need_source_entry=0
has_source_entry "$source_suite" main || need_source_entry=1
# The codename of the machine's own release (bookworm): its unrar-nonfree is the unrar library both
# programs carry, and the Windows build cross-compiles its compression libraries, so that both
# programs carry the same library versions.
release_suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
if [ -z "$release_suite" ]; then
  echo "install-deps: /etc/os-release names no release codename" >&2
  exit 1
fi
need_release_source_entry=0
{ has_source_entry "$release_suite" main && has_source_entry "$release_suite" non-free; } ||
  need_release_source_entry=1
[ ${#missing[@]} -eq 0 ] && [ "$need_source_entry" -eq 0 ] && [ "$need_release_source_entry" -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

# The non-free entry copies the URIs, suites and key of the machine's own main Debian entry, so it
# follows whatever mirror the machine already uses.
main_debian_entry() {
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk 'BEGIN { RS = ""; FS = "\n" }
         /(^|\n)Types:[^\n]*deb( |$|\n)/ && /(^|\n)Components:[^\n]*main/ && !/(^|\n)Suites:[^\n]*-security/ {
           for (i = 1; i <= NF; i++) if ($i ~ /^(URIs|Suites|Signed-By):/) print $i
           exit
         }' "$file"
  done | awk -F: '!seen[$1]++'
  if [ -f /etc/apt/sources.list ]; then
    awk '$1 == "deb" && $0 !~ /-security/ && / main/ {
           uri = $2; if (uri ~ /^\[/) { uri = $3; suite = $4 } else suite = $3
           print "URIs: " uri; print "Suites: " suite; exit
         }' /etc/apt/sources.list
  fi
}

if ! grep -rqsE '^Components:.*non-free( |$)|^deb .* non-free( |$)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  echo "install-deps: enabling Debian's non-free component for rar and unrar" >&2
  entry=$(main_debian_entry | awk -F: '!seen[$1]++')
  if ! grep -q '^URIs:' <<<"$entry"; then
    echo "install-deps: no Debian entry found in the apt sources to copy for non-free" >&2
    exit 1
  fi
  { echo 'Types: deb'; grep -E '^(URIs|Suites|Signed-By):' <<<"$entry"; echo 'Components: non-free'; } |
    "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/autoextract-non-free.sources >/dev/null
fi

# Source packages only (Types: deb-src): nothing installed comes from such an entry, every binary
# package still comes from the machine's own Debian release. $1: the suite, $2: the file's name,
# $3: the component(s), $4: what the sources are for.
add_source_entry() {
  local suite=$1 file=$2 components=$3 purpose=$4 entry
  echo "install-deps: adding Debian's $suite source packages ($purpose)" >&2
  entry=$(main_debian_entry | awk -F: '!seen[$1]++')
  if ! grep -q '^URIs:' <<<"$entry"; then
    echo "install-deps: no Debian entry found in the apt sources to copy for $suite's sources" >&2
    exit 1
  fi
  { echo 'Types: deb-src'; grep -E '^(URIs|Signed-By):' <<<"$entry"; echo "Suites: $suite";
    echo "Components: $components"; } |
    "${sudo_cmd[@]}" tee "/etc/apt/sources.list.d/$file" >/dev/null
}
[ "$need_source_entry" -eq 0 ] ||
  add_source_entry "$source_suite" autoextract-sources.sources main "for libarchive"
# non-free holds unrar-nonfree, the unrar library's source.
[ "$need_release_source_entry" -eq 0 ] ||
  add_source_entry "$release_suite" autoextract-release-sources.sources "main non-free" \
    "for the unrar library and the Windows build's libraries"

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
[ ${#missing[@]} -eq 0 ] || "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
