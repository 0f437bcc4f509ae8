#!/usr/bin/env bash
# Starts or stops the one Wine prefix that every run of the Windows build's
# tests shares (WINEPREFIX, from the test preset).
# Usage: wine_prefix.sh start|stop WINE64
# Started: booted, its server kept, and Wine's helper processes started now,
# with no pipe of a test as their output, which they would otherwise hold
# open for as long as the server lives. Stopped: the server ended, the
# prefix removed.
set -euo pipefail
action=$1 wine64=$2
wineserver=$(dirname "$wine64")/wineserver64
: "${WINEPREFIX:?the Windows test preset names the prefix}"
case "$action" in
  start)
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    "$wine64" wineboot --init </dev/null >/dev/null 2>&1
    "$wineserver" -w
    "$wineserver" -p </dev/null >/dev/null 2>&1
    "$wine64" cmd.exe /c exit </dev/null >/dev/null 2>&1
    ;;
  stop)
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    ;;
  *) echo "usage: $0 start|stop WINE64" >&2; exit 2 ;;
esac
