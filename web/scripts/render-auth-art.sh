#!/usr/bin/env bash
# Renders the pictures of the sign-in frame (scripts/auth-art/*.svg) to the
# WebP files it loads from public/. Run after changing a picture; needs
# rsvg-convert and cwebp (Debian packages librsvg2-bin and webp). The WebP
# files are committed, so builds do not.
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for name in bg-auth bg-noise-texture; do
  rsvg-convert "scripts/auth-art/${name}.svg" -o "$tmp/${name}.png"
  cwebp -quiet -q 85 -alpha_q 90 "$tmp/${name}.png" -o "public/${name}.webp"
done
