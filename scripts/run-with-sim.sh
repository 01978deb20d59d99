#!/usr/bin/env bash
# Starts the drive simulator on a pseudo-terminal, maps it as COM1, puts its CANopen node on a
# virtualcan bus for the CANopen console, and runs the tool.
# run-with-sim.sh BUILD [ARGS...]; run-with-sim.sh --check-display only checks for a display.
set -euo pipefail
# The tool is a desktop program: without a display Qt would only abort.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "corvanerv needs a display: run it in a desktop session, or set DISPLAY (for example" >&2
  echo "  Xvfb :95 & DISPLAY=:95 make run)" >&2
  exit 1
fi
if [ "${1:-}" = --check-display ]; then exit 0; fi
BUILD=${1:-build}
BIN="$BUILD/bin"
info=$(mktemp)
CAN_BUS=${CORVANE_SIM_CAN_BUS:-tcp://127.0.0.1:35468}
"$BIN/corvane-drive-sim" --station 1 --can "$CAN_BUS/can0" >"$info" &
SIM=$!
trap 'kill $SIM 2>/dev/null || true; rm -f "$info"' EXIT
for _ in $(seq 1 50); do
  if grep -q '^pty ' "$info"; then break; fi
  sleep 0.1
done
PTY=$(awk '/^pty /{print $2; exit}' "$info")
if [ -z "$PTY" ]; then echo "drive simulator did not start" >&2; exit 1; fi
echo "drive simulator on $PTY (COM1)"
echo "CANopen node 1 on virtualcan $CAN_BUS/can0 (CAN1)"
CORVANE_COM1="$PTY" CORVANE_CAN_PLUGIN=virtualcan CORVANE_CAN0="$CAN_BUS/can0" CORVANE_CAN1="$CAN_BUS/can1" \
  "$BIN/corvanerv" "${@:2}"
