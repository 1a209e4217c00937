#!/usr/bin/env bash
# Turns the frames of `build/demo --export` (export/frame_*.png, 60 per second) and the built-in
# soundtrack into one video file.
#
#   tools/makevideo.sh [out.mp4] [start_beat]
#
# Run it from the folder the export was made in. An export that started at a beat other than 0
# ends by naming the arguments to give here (`next: tools/makevideo.sh demo.mp4 600`), so that the
# music lines up with the pictures. The beat is a decimal number, negative for an export that
# starts before the music does.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-demo.mp4}
start_beat=${2:-0}
frames_dir=export
soundtrack=$root/build/generated/soundtrack.mp3

shopt -s nullglob
frames=("$frames_dir"/frame_*.png)
shopt -u nullglob
if [ ${#frames[@]} -eq 0 ]; then
  echo "makevideo: no frames in $PWD/$frames_dir/ (make them first: build/demo --export)" >&2
  exit 1
fi
if [ ! -f "$frames_dir/frame_000000.png" ]; then
  echo "makevideo: $frames_dir/frame_000000.png is missing; the frames must be numbered from 0" >&2
  exit 1
fi
if [ ! -f "$soundtrack" ]; then
  echo "makevideo: soundtrack $soundtrack not found (make build writes it)" >&2
  exit 1
fi
if ! [[ $start_beat =~ ^[-+]?([0-9]+([.][0-9]*)?|[.][0-9]+)$ ]]; then
  echo "makevideo: start beat '$start_beat' is not a number" >&2
  exit 1
fi

if ! command -v ffmpeg >/dev/null; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "makevideo: ffmpeg is needed (run as root to install it, or: apt-get install ffmpeg)" >&2
    exit 1
  fi
  # A large install: apt shows how far it has got.
  echo "makevideo: installing ffmpeg with apt-get" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends ffmpeg
fi

# 140 beats a minute: the first frame is start_beat * 60 / 140 seconds into the music. From a
# later beat the music is entered that far in; before beat 0 it starts that much after the first
# frame.
offset=$(awk -v b="$start_beat" 'BEGIN { printf "%.6f", b * 60 / 140 }')
count=${#frames[@]}
audio_start=()
audio_filter=()
if [[ $offset == -* ]]; then
  delay_ms=$(awk -v b="$start_beat" 'BEGIN { printf "%.3f", -b * 60000 / 140 }')
  audio_filter=(-af "adelay=$delay_ms:all=1")
  echo "makevideo: $count frames + soundtrack after ${offset#-}s of silence -> $out" >&2
else
  audio_start=(-ss "$offset")
  echo "makevideo: $count frames + soundtrack from ${offset}s -> $out" >&2
fi

ffmpeg -hide_banner -loglevel error -stats -y \
  -framerate 60 -start_number 0 -i "$frames_dir/frame_%06d.png" \
  "${audio_start[@]}" -i "$soundtrack" \
  -map 0:v:0 -map 1:a:0 "${audio_filter[@]}" \
  -c:v libx264 -preset medium -crf 18 -pix_fmt yuv420p \
  -c:a aac -b:a 320k -shortest -movflags +faststart \
  "$out"
echo "makevideo: wrote $out" >&2
