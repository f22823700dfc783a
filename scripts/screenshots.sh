#!/usr/bin/env bash
# Takes the README's pictures of korvane (docs/screenshots/*.png) the way a
# user sees it: on an X display of its own (Xvfb) with a window manager
# (openbox), driven with the keyboard and mouse through xdotool and caught
# with ImageMagick's import. The IDE runs with a profile of its own: the demo
# project, four recent projects and a layout saved by a first start.
#
#   scripts/screenshots.sh [build folder]     (default: build)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
ide="$build/ide"
out="$root/docs/screenshots"
work=$(mktemp -d)
pids=()

cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

display=":$((200 + RANDOM % 500))"
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

# The sites: the demo project, and three more projects of the same site for
# the recent-project list; a long file to show the editor at line 1,200.
export HOME="$work/home"
mkdir -p "$HOME" "$work/sites"
cp -r "$ide/Examples/." "$work/sites/"
for name in shop blog wiki; do
  sed "s|<Title>Demo</Title>|<Title>${name^}</Title>|" "$work/sites/demo.phf" >"$work/sites/$name.phf"
done
{
  echo "<?php"
  for i in $(seq 2 1210); do
    printf '$line[%d] = "Row %d of the price list";   // kept in order\n' "$i" "$i"
  done
} >"$work/sites/demo/prices.php"
cat >"$HOME/.Korvane" <<EOF
[Setting]
ProjectFile=$work/sites/demo.phf
[Recent File List]
File1=$work/sites/demo.phf
File2=$work/sites/wiki.phf
File3=$work/sites/blog.phf
File4=$work/sites/shop.phf
EOF

# Keys go to the window that has the focus, as a keyboard's do (GTK takes
# no keys sent to a window directly).
start_korvane() {
  "$ide/korvane" >"$work/korvane.log" 2>&1 &
  korvane=$!
  window=$(xdotool search --sync --onlyvisible --name "^Korvane - Project property$" | head -1)
  xdotool windowmove --sync "$window" 60 30
  xdotool windowactivate --sync "$window"
  sleep 1.5
}

quit_korvane() {
  xdotool windowactivate --sync "$window"
  xdotool key alt+f
  sleep 0.5
  xdotool key x
  wait "$korvane"
}

# The window as it stands, with the frame that the window manager put
# around it, and whatever lies on it (an open menu).
shot() {
  local name=$1 left right top bottom x y width height
  IFS=', ' read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= //')
  x=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {print $4}')
  y=$(xwininfo -id "$window" | awk '/Absolute upper-left Y/ {print $4}')
  width=$(xwininfo -id "$window" | awk '/Width:/ {print $2}')
  height=$(xwininfo -id "$window" | awk '/Height:/ {print $2}')
  import -window root -crop "$((width + left + right))x$((height + top + bottom))+$((x - left))+$((y - top))" \
    "$out/$name.png"
}

mkdir -p "$out"

# A first start lays out the window and saves the layout; the pictures are
# of the second.
start_korvane
quit_korvane
start_korvane
shot main-window

xdotool key alt+f
sleep 1
shot file-menu
xdotool key Escape
sleep 0.5

# The property form's Style button, where the form puts it in a window of
# korvane's first size.
xdotool mousemove --window "$window" 933 346 click 1
dialog=$(xdotool search --sync --onlyvisible --name "^Main window style$" | head -1)
sleep 1
import -frame -window "$dialog" "$out/window-style-dialog.png"
xdotool key Escape
sleep 0.5

# A long file, its last lines in view.
xdotool windowactivate --sync "$window"
xdotool key ctrl+o
xdotool search --sync --onlyvisible --name "^Open$" >/dev/null
sleep 0.5
xdotool type "$work/sites/demo/prices.php"
xdotool key Return
sleep 1.5
xdotool mousemove --window "$window" 600 400 click 1
xdotool key ctrl+End
sleep 1
shot editor-line-1200

quit_korvane
echo "screenshots written to $out"
