#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need, when any is missing.
# RARLAB's unrar library lives in Debian's non-free component: this script enables that component
# (in /etc/apt/sources.list.d/autoextract-non-free.sources) when it is not on yet.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-svg-dev libgl-dev
  zlib1g-dev libminizip-dev
  libarchive-dev
  libunrar-dev libunrar-headers
  googletest libgtest-dev
  dpkg-dev desktop-file-utils
  xvfb xdotool imagemagick fonts-wqy-microhei openbox x11-utils
  zip unzip 7zip libarchive-tools xorriso rar unrar
  hyperfine time python3
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

if ! grep -rqsE '^Components:.*non-free( |$)|^deb .* non-free( |$)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  echo "install-deps: enabling Debian's non-free component for libunrar and rar" >&2
  printf '%s\n' 'Types: deb' 'URIs: http://deb.debian.org/debian' 'Suites: bookworm bookworm-updates' \
    'Components: non-free' 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' |
    "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/autoextract-non-free.sources >/dev/null
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
