#!/bin/sh
# Renders the vehicle pictures of the vehicle list (tools/vehicle_icons/*.svg) to the PNGs the program ships
# (resources/image/vehicle-*.png). Needs rsvg-convert (Debian package librsvg2-bin). Run from the repository root.
set -e
for name in car van bus; do
    rsvg-convert -w 96 -h 96 "tools/vehicle_icons/$name.svg" -o "resources/image/vehicle-$name.png"
done
