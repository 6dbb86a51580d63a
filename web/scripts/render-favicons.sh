#!/usr/bin/env bash
# Renders the Corvexa mark (public/favicon.svg) to the PNG favicons that
# index.html links. Run after changing the mark; needs rsvg-convert
# (Debian package librsvg2-bin). The PNGs are committed, so builds do not.
set -euo pipefail
cd "$(dirname "$0")/.."
for size in 16 32 48 64 128; do
  rsvg-convert -w "$size" -h "$size" public/favicon.svg -o "public/favicon-${size}x${size}.png"
done
