#!/usr/bin/env bash
# Renders the logo from its vector source into the PNG and the multi-size ICO beside it (ImageMagick).
set -euo pipefail
cd "$(dirname "$0")"
convert -size 512x512 xc:none -draw "$(grep -v "^#" velto-logo.mvg)" -depth 8 -strip ../velto-logo.png
convert ../velto-logo.png -define icon:auto-resize=256,48,32,16 ../velto-logo.ico
