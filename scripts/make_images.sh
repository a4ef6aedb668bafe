#!/usr/bin/env bash
# Draws the application's own artwork (committed PNGs) with ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/../assets/images"
# Cover: a dusk gradient with a stylised gear and wrench.
convert -size 800x1000 gradient:'#15376A'-'#212332' \
  -fill none -stroke '#2196F3' -strokewidth 28 -draw "circle 400,470 400,330" \
  -stroke '#BDBDBD' -strokewidth 36 -draw "line 300,700 520,420" \
  -fill '#2196F3' -stroke none -draw "circle 400,470 400,430" \
  -fill white -pointsize 64 -gravity south -annotate +0+120 'Korvane' Korvane.png
# Avatar: a round head-and-shoulders silhouette.
convert -size 200x200 xc:none -fill '#2196F3' -draw "circle 100,100 100,2" \
  -fill white -draw "circle 100,78 100,42" -draw "ellipse 100,170 58,48 180,360" \
  profile_pic.png
# Side bar logo: a gear mark and the initial.
convert -size 160x160 xc:none -fill none -stroke white -strokewidth 14 -draw "circle 80,80 80,24" \
  -fill '#2196F3' -stroke none -draw "circle 80,80 80,44" \
  -fill white -pointsize 56 -gravity center -annotate +0+0 'K' logo.png
