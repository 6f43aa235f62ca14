#!/usr/bin/env bash
# The player's processor share while it shows 1920x1080 24-bit delta files
# at the display's rate, under Xvfb with a window manager (openbox) running,
# as on a desktop. Two files:
#   moving    blocks moving over a still background (goal: at most 25% of a core)
#   changing  every pixel changes every frame, the worst case (goal: at most 50%)
# For each it prints the share of one core over 10 s of passes and the frame
# rate the passes kept (the display's rate is 60 frames a second).
#
#   bash bench/player_cpu.sh [BUILD_DIR] [moving|changing]...
#
# BUILD_DIR defaults to build-release, a Release build. The pictures are made
# with ffmpeg and packed with dlt into dword deltas; PERF_OUT=FILE records a
# profile of the player (perf record -g) during each share's 10 s, to
# FILE.moving and FILE.changing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-release}
shift || true
files=("$@")
((${#files[@]})) || files=(moving changing)
anivue=$build/bin/anivue
dlt=$build/bin/dlt
for program in "$anivue" "$dlt"; do
  [[ -x $program ]] || { echo "player_cpu: $program is not built" >&2; exit 2; }
done
for tool in ffmpeg Xvfb openbox; do
  command -v "$tool" > /dev/null || { echo "player_cpu: $tool is not installed" >&2; exit 2; }
done

work=$(mktemp -d)
xvfb_pid=
wm_pid=
player_pid=
finish() {
  [[ -n $player_pid ]] && kill "$player_pid" 2> /dev/null || true
  [[ -n $wm_pid ]] && kill "$wm_pid" 2> /dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2> /dev/null || true
  rm -rf "$work"
}
trap finish EXIT

# moving: 120 frames of two blocks over a grid.
make_moving() {
  ffmpeg -v error -f lavfi -i "color=c=0x335577:size=1920x1080:rate=60,drawgrid=w=64:h=48:t=2:c=0xa0c0e0" \
    -f lavfi -i "color=c=orange:size=320x240:rate=60" -f lavfi -i "color=c=white:size=240x200:rate=60" \
    -filter_complex "[0][1]overlay=x='mod(t*780,1500)':y='200+mod(t*300,400)'[a];[a][2]overlay=x='1500-mod(t*540,1400)':y=700" \
    -frames:v 120 -pix_fmt bgr24 -start_number 0 "$work/moving%03d.bmp"
  echo 120
}
# changing: 30 frames of colour ramps whose every byte steps on each frame
# (red by 7, green by 5, blue by 3, modulo 256), so every pixel of every
# frame differs from the frame before, the closing frame's too.
make_changing() {
  ffmpeg -v error -f lavfi -i "nullsrc=size=1920x1080:rate=60" \
    -vf "format=rgb24,geq=r='mod(X+7*N,256)':g='mod(Y+5*N,256)':b='mod(X+Y+3*N,256)'" \
    -frames:v 30 -pix_fmt bgr24 -start_number 0 "$work/changing%03d.bmp"
  echo 30
}

export XDG_CONFIG_HOME=$work/config
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 2560x1440x24 -nolisten tcp > /dev/null 2>&1 &
xvfb_pid=$!
sleep 1
DISPLAY=$display openbox > /dev/null 2>&1 &
wm_pid=$!
sleep 1

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$player_pid/stat"; }

for name in "${files[@]}"; do
  case $name in
    moving) frames=$(make_moving) goal=25 ;;
    changing) frames=$(make_changing) goal=50 ;;
    *) echo "player_cpu: no file '$name' (moving or changing)" >&2; exit 2 ;;
  esac
  "$dlt" pack --quiet --type dword --format "%03d.bmp" --to $((frames - 1)) "$work/$name" "$work/$name.dlt"
  rm -f "$work/$name"*.bmp

  DISPLAY=$display QT_QPA_PLATFORM=xcb "$anivue" -r100000 "$work/$name.dlt" > /dev/null 2>&1 &
  player_pid=$!
  sleep 3  # open, first passes
  perf_pid=
  if [[ -n ${PERF_OUT:-} ]]; then
    perf record -q -g -p "$player_pid" -o "$PERF_OUT.$name" -- sleep 10 > /dev/null 2>&1 &
    perf_pid=$!
  fi
  start_ticks=$(cpu_ticks)
  start_ns=$(date +%s%N)
  sleep 10
  end_ticks=$(cpu_ticks)
  end_ns=$(date +%s%N)
  [[ -n $perf_pid ]] && wait "$perf_pid" || true
  awk -v name="$name" -v t="$((end_ticks - start_ticks))" -v hz="$ticks" -v ns="$((end_ns - start_ns))" -v goal="$goal" \
    'BEGIN { share = 100 * t / hz / (ns / 1e9)
             printf "player_cpu %s: %.1f%% of a core over %.1f s of passes (goal at most %d%%: %s)\n",
                    name, share, ns / 1e9, goal, share <= goal ? "meets" : "misses" }'
  kill "$player_pid"
  wait "$player_pid" 2> /dev/null || true

  # The rate the passes keep: the player is done when it has been idle for
  # 0.5 s; at 60 frames a second 600 frames take 10 s (and the open a little).
  passes=$((600 / frames))
  begin_ns=$(date +%s%N)
  DISPLAY=$display QT_QPA_PLATFORM=xcb "$anivue" -r$passes "$work/$name.dlt" > /dev/null 2>&1 &
  player_pid=$!
  sleep 1
  previous=-1
  idle=0
  last_busy_ns=$begin_ns
  while ((idle < 5)); do
    sleep 0.1
    now=$(cpu_ticks)
    if [[ $now == "$previous" ]]; then idle=$((idle + 1)); else idle=0 last_busy_ns=$(date +%s%N); fi
    previous=$now
  done
  awk -v name="$name" -v ns="$((last_busy_ns - begin_ns))" -v frames="$((passes * frames))" -v passes="$passes" \
    'BEGIN { printf "player_cpu %s: %d passes of %d frames in %.2f s with the open, %.1f frames a second\n",
                    name, passes, frames / passes, ns / 1e9, frames / (ns / 1e9) }'
  kill "$player_pid" 2> /dev/null || true
  wait "$player_pid" 2> /dev/null || true
  player_pid=
  rm -f "$work/$name.dlt"
done
