#!/usr/bin/env bash
# The program on Wayland, natively and through Xwayland, under one headless sway each time:
# the time until its window appears, CPU at the start pace and standing still (the program's, the
# compositor's and Xwayland's), and the program's peak memory. Headless sway has no pointer, so
# the pointer's paces cannot be set here.
#   bench/wayland_bench.sh PROGRAM [ROUNDS]
set -euo pipefail
rounds=${2:-2}
measure_s=20
work=$(mktemp -d)
chmod 755 "$work"
# Run by the same user as the compositor, whose Xwayland lets in no other.
cp "$1" "$work/program"
program=$work/program
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
hz=$(getconf CLK_TCK)
# The user sway runs as: it refuses to run as root.
if [ "$(id -u)" = 0 ]; then as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups); owner=65534; else as_user=(); owner=$(id -u); fi

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
percent() { awk -v t="$1" -v hz="$hz" -v s="$measure_s" 'BEGIN { printf "%.2f", 100 * t / hz / s }'; }

# start_sway NAME XWAYLAND(enable|disable): sets run, sway_pid, sock
start_sway() {
  run=$work/$1/run
  mkdir -p "$run"
  chown -R "$owner" "$work/$1"
  chmod 700 "$run"
  printf 'output HEADLESS-1 resolution 1280x800\nxwayland %s\n' "$2" > "$work/$1/sway.conf"
  chmod 644 "$work/$1/sway.conf"
  env -i PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$run" WLR_BACKENDS=headless WLR_RENDERER=pixman \
    WLR_LIBINPUT_NO_DEVICES=1 HOME="$work/$1" "${as_user[@]}" sway -c "$work/$1/sway.conf" > "$work/$1/sway.log" 2>&1 &
  sway_pid=$!
  pids+=("$sway_pid")
  for _ in $(seq 100); do [ -S "$run/wayland-1" ] && break; sleep 0.05; done
  sock=$(ls "$run"/sway-ipc.*.sock)
}

# A headless seat has no keyboard until a client makes one, and SDL needs its keymap.
keyboard() { XDG_RUNTIME_DIR=$run WAYLAND_DISPLAY=wayland-1 wtype -s 6000000 & kbd_pid=$!; pids+=("$kbd_pid"); sleep 0.3; }

# one_run LABEL with the program's environment in "${env_of[@]}"
one_run() {
  local label=$1 shown_ms=na
  XDG_RUNTIME_DIR=$run swaymsg -s "$sock" -t subscribe -m '["window"]' > "$work/events" 2>/dev/null &
  local sub=$!
  pids+=("$sub")
  sleep 0.2
  local t0
  t0=$(date +%s%N)
  "${as_user[@]}" env "${env_of[@]}" "$program" > "$work/out" 2>&1 &
  local p=$!
  pids+=("$p")
  for _ in $(seq 200); do grep -q '"change": "new"' "$work/events" && break; sleep 0.005; done
  shown_ms=$(( ($(date +%s%N) - t0) / 1000000 ))
  kill "$sub" 2>/dev/null || true
  sleep 6  # past the start-up pause: the frames at the start pace
  local x=() a b c d e f
  [ -n "${xw_pid:-}" ] && x=("$xw_pid")
  a=$(ticks "$p"); b=$(ticks "$sway_pid"); c=$([ -n "${x[*]}" ] && ticks "${x[0]}" || echo 0)
  sleep "$measure_s"
  d=$(ticks "$p"); e=$(ticks "$sway_pid"); f=$([ -n "${x[*]}" ] && ticks "${x[0]}" || echo 0)
  local pace="program $(percent $((d - a))) %, sway $(percent $((e - b))) %, Xwayland $(percent $((f - c))) %"
  # The space bar stops the cycle; a typing keyboard stays until the program has gone (see keyboard()).
  XDG_RUNTIME_DIR=$run WAYLAND_DISPLAY=wayland-1 wtype -k space -s 600000 & local typer=$!
  pids+=("$typer")
  sleep 2
  a=$(ticks "$p"); b=$(ticks "$sway_pid"); c=$([ -n "${x[*]}" ] && ticks "${x[0]}" || echo 0)
  sleep "$measure_s"
  d=$(ticks "$p"); e=$(ticks "$sway_pid"); f=$([ -n "${x[*]}" ] && ticks "${x[0]}" || echo 0)
  local still="program $(percent $((d - a))) %, sway $(percent $((e - b))) %, Xwayland $(percent $((f - c))) %"
  local hwm
  hwm=$(awk '/VmHWM/ {printf "%.1f", $2 / 1024}' "/proc/$p/status")
  kill "$p"; wait "$p" 2>/dev/null || true
  kill "$typer" 2>/dev/null || true
  echo "$label: window up ${shown_ms} ms; start pace: $pace; standing still: $still; peak ${hwm} MB"
}

for round in $(seq "$rounds"); do
  start_sway "native$round" disable
  keyboard
  xw_pid=
  env_of=(-u DISPLAY XDG_RUNTIME_DIR="$run" WAYLAND_DISPLAY=wayland-1)
  one_run "round $round, native Wayland"
  kill "$sway_pid" "$kbd_pid"; sleep 0.5

  before=$(ls /tmp/.X11-unix 2>/dev/null || true)
  start_sway "xwayland$round" force
  keyboard
  display=
  for _ in $(seq 100); do
    display=$(comm -13 <(echo "$before" | sort) <(ls /tmp/.X11-unix | sort) | head -1)
    [ -n "$display" ] && xw_pid=$(pgrep -f "^Xwayland :${display#X} " || true)
    [ -n "${xw_pid:-}" ] && break
    sleep 0.05
  done
  sleep 1
  env_of=(DISPLAY=":${display#X}" XDG_RUNTIME_DIR="$run" WAYLAND_DISPLAY=wayland-1)
  one_run "round $round, Xwayland ($display)"
  kill "$sway_pid" "$kbd_pid"; sleep 0.5
done
