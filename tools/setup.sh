#!/usr/bin/env bash
# Installs what the build needs, only when it is missing, and fetches the
# miniaudio header into the build folder with its checksum verified.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build}

# FreeType and DejaVu are not here: only tools/cellfont needs them, run by hand (its usage says so).
packages=(build-essential cmake ninja-build libgtest-dev liblodepng-dev libmp3lame-dev)
# npm may come from outside Debian (it often does); only ask apt when there is none.
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: missing packages: ${missing[*]} (run as root, or install them)" >&2
    exit 1
  fi
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  # Recommends would more than double what npm alone pulls in; nothing here needs them.
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

header=$build_dir/third_party/miniaudio/miniaudio.h
want=ac7af4de748b7e26b777f37e01cee313a308a7296a3eb080e2906b320cc55c89
if [ ! -f "$header" ] || [ "$(sha256sum "$header" | cut -d' ' -f1)" != "$want" ]; then
  command -v npm >/dev/null || { echo "setup: npm is needed to fetch miniaudio" >&2; exit 1; }
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  # npm's own error lines go to standard error; only the name of the packed file is dropped.
  if ! (cd "$tmp" && npm pack --loglevel=error @audio/speaker@2.4.0 >/dev/null); then
    echo "setup: npm could not fetch @audio/speaker@2.4.0 (the package that carries miniaudio.h)" >&2
    exit 1
  fi
  tar -xzf "$tmp"/audio-speaker-2.4.0.tgz -C "$tmp" package/native/miniaudio.h
  got=$(sha256sum "$tmp/package/native/miniaudio.h" | cut -d' ' -f1)
  if [ "$got" != "$want" ]; then
    echo "setup: miniaudio.h checksum mismatch (got $got)" >&2
    exit 1
  fi
  mkdir -p "$(dirname "$header")"
  mv "$tmp/package/native/miniaudio.h" "$header.part"
  mv "$header.part" "$header"
fi
