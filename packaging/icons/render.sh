#!/usr/bin/env bash
# Renders folio.svg into the PNG sizes of the icon theme (rsvg-convert, from
# Debian's librsvg2-bin). Run after changing the drawing; the PNGs are kept
# in the repository beside it.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" folio.svg -o "folio-$size.png"
done
