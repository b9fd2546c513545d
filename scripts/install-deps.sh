#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need, when any is missing.
# RARLAB's unrar library lives in Debian's non-free component: this script enables that component
# (in /etc/apt/sources.list.d/autoextract-non-free.sources) when it is not on yet. The archiver's
# libarchive is built from a newer Debian source package (scripts/build-libarchive.sh): this script
# adds a source-only entry for that suite (autoextract-sources.sources) when none is there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# The suite build-libarchive.sh takes libarchive's source package from.
source_suite=$(sed -n 's/^suite=//p' "$here/build-libarchive.sh")

packages=(
  build-essential cmake pkg-config clang-format
  qt6-base-dev qt6-svg-dev qt6-translations-l10n libgl-dev
  zlib1g-dev libminizip-dev libudfread-dev
  liblzma-dev libbz2-dev libzstd-dev liblz4-dev nettle-dev
  libunrar-dev libunrar-headers
  googletest libgtest-dev
  dpkg-dev desktop-file-utils
  xvfb xdotool imagemagick fonts-wqy-microhei openbox x11-utils
  zip unzip 7zip libarchive-tools xorriso genisoimage rar unrar
  hyperfine time python3
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# Whether any apt source already offers source packages of the suite $1.
has_source_entry() {
  local suite=$1 file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk -v suite="$suite" 'BEGIN { RS = ""; FS = "\n"; found = 1 }
         /(^|\n)Types:[^\n]*deb-src/ && /(^|\n)Enabled: *no/ == 0 {
           for (i = 1; i <= NF; i++)
             if ($i ~ /^Suites:/ && (" " substr($i, 8) " ") ~ (" " suite " ")) found = 0
         }
         END { exit found }' "$file" && return 0
  done
  cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
    awk -v suite="$suite" '$1 == "deb-src" { for (i = 2; i <= NF; i++) if ($i == suite) found = 1 }
                           END { exit !found }'
}
need_source_entry=0
has_source_entry "$source_suite" || need_source_entry=1
[ ${#missing[@]} -eq 0 ] && [ "$need_source_entry" -eq 0 ] && exit 0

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
  echo "install-deps: enabling Debian's non-free component for libunrar and rar" >&2
  entry=$(main_debian_entry | awk -F: '!seen[$1]++')
  if ! grep -q '^URIs:' <<<"$entry"; then
    echo "install-deps: no Debian entry found in the apt sources to copy for non-free" >&2
    exit 1
  fi
  { echo 'Types: deb'; grep -E '^(URIs|Suites|Signed-By):' <<<"$entry"; echo 'Components: non-free'; } |
    "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/autoextract-non-free.sources >/dev/null
fi

# Source packages only (Types: deb-src): nothing installed comes from this suite, every binary
# package still comes from the machine's own Debian release.
if [ "$need_source_entry" -eq 1 ]; then
  echo "install-deps: adding Debian's $source_suite source packages (for libarchive)" >&2
  entry=$(main_debian_entry | awk -F: '!seen[$1]++')
  if ! grep -q '^URIs:' <<<"$entry"; then
    echo "install-deps: no Debian entry found in the apt sources to copy for $source_suite's sources" >&2
    exit 1
  fi
  { echo 'Types: deb-src'; grep -E '^(URIs|Signed-By):' <<<"$entry"; echo "Suites: $source_suite";
    echo 'Components: main'; } |
    "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/autoextract-sources.sources >/dev/null
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
[ ${#missing[@]} -eq 0 ] || "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
