#!/usr/bin/env bash
# The player's processor share while it shows a 1920x1080 24-bit delta file
# at the display's rate, under Xvfb. Prints the share of one core over 10 s
# of passes (the goal is at most 25%) and the frame rate the passes kept.
#
#   bash bench/player_cpu.sh [BUILD_DIR]     (default build-rel, a Release build)
#
# The pictures are made with ffmpeg: blocks moving over a still background,
# 120 frames, packed with dlt into dword deltas.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-rel}
anivue=$build/bin/anivue
dlt=$build/bin/dlt
for program in "$anivue" "$dlt"; do
  [[ -x $program ]] || { echo "player_cpu: $program is not built" >&2; exit 2; }
done
for tool in ffmpeg Xvfb; do
  command -v "$tool" > /dev/null || { echo "player_cpu: $tool is not installed" >&2; exit 2; }
done

work=$(mktemp -d)
xvfb_pid=
player_pid=
finish() {
  [[ -n $player_pid ]] && kill "$player_pid" 2> /dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2> /dev/null || true
  rm -rf "$work"
}
trap finish EXIT

frames=120
ffmpeg -v error -f lavfi -i "color=c=0x335577:size=1920x1080:rate=60,drawgrid=w=64:h=48:t=2:c=0xa0c0e0" \
  -f lavfi -i "color=c=orange:size=320x240:rate=60" -f lavfi -i "color=c=white:size=240x200:rate=60" \
  -filter_complex "[0][1]overlay=x='mod(t*780,1500)':y='200+mod(t*300,400)'[a];[a][2]overlay=x='1500-mod(t*540,1400)':y=700" \
  -frames:v "$frames" -pix_fmt bgr24 -start_number 0 "$work/f%03d.bmp"
"$dlt" pack --quiet --type dword --format "%03d.bmp" --to $((frames - 1)) "$work/f" "$work/moving.dlt"

export XDG_CONFIG_HOME=$work/config
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 2560x1440x24 -nolisten tcp > /dev/null 2>&1 &
xvfb_pid=$!
sleep 1
DISPLAY=$display QT_QPA_PLATFORM=xcb "$anivue" -r1000 "$work/moving.dlt" > /dev/null 2>&1 &
player_pid=$!

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$player_pid/stat"; }
sleep 3  # open, first passes
start_ticks=$(cpu_ticks)
start_ns=$(date +%s%N)
sleep 10
end_ticks=$(cpu_ticks)
end_ns=$(date +%s%N)
awk -v t="$((end_ticks - start_ticks))" -v hz="$ticks" -v ns="$((end_ns - start_ns))" \
  'BEGIN { printf "player_cpu: %.1f%% of a core over %.1f s of passes (goal at most 25%%)\n", 100 * t / hz / (ns / 1e9), ns / 1e9 }'

# The rate the passes keep: five passes of 120 frames take 10 s at 60 frames a second.
kill "$player_pid"
wait "$player_pid" 2> /dev/null || true
DISPLAY=$display QT_QPA_PLATFORM=xcb "$anivue" -r6 "$work/moving.dlt" > /dev/null 2>&1 &
player_pid=$!
sleep 0.5
previous=-1
idle=0
begin_ns=$(date +%s%N)
while ((idle < 5)); do  # the passes have ended when the player has been idle for 0.5 s
  sleep 0.1
  now=$(cpu_ticks)
  if [[ $now == "$previous" ]]; then idle=$((idle + 1)); else idle=0 last_busy_ns=$(date +%s%N); fi
  previous=$now
done
awk -v ns="$((last_busy_ns - begin_ns))" -v frames="$((5 * frames))" \
  'BEGIN { printf "player_cpu: 5 passes of %d frames in %.2f s, %.1f frames a second\n", frames / 5, ns / 1e9, frames / (ns / 1e9) }'
