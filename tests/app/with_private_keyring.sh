#!/usr/bin/env bash
# Runs a test program inside a D-Bus session of its own with a keyring daemon of its own
# (gnome-keyring's Secret Service, a "login" keyring made and unlocked with a throwaway password),
# in a scratch home folder: the user's own session and keyring are never reached.
#
#   with_private_keyring.sh PROGRAM [ARGUMENTS...]
#
# Every wait is bounded: the daemon's start, and the whole session.
set -euo pipefail
scratch=$(mktemp -d "${TMPDIR:-/tmp}/autoextract-keyring.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch/home
export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache
export XDG_RUNTIME_DIR=$scratch/run
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL
# The daemon leaves with the session's bus. Not exec'd: the scratch folder goes at the end.
timeout 300 dbus-run-session -- bash -c '
  set -euo pipefail
  printf "%s" "autoextract-test" | timeout 30 gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec "$@"' keyring-session "$@"
