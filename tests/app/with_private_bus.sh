#!/usr/bin/env bash
# Runs a test program inside a D-Bus session bus of its own, in a scratch home folder: the user's
# own session, and the notification service on it, are never reached.
#
#   with_private_bus.sh PROGRAM [ARGUMENTS...]
#
# The whole session's time is bounded.
set -euo pipefail
scratch=$(mktemp -d "${TMPDIR:-/tmp}/autoextract-bus.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch/home
export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache
export XDG_RUNTIME_DIR=$scratch/run
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS
# Not exec'd: the scratch folder goes at the end.
timeout 300 dbus-run-session -- "$@"
