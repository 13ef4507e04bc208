# Shared by the screenshot scripts, which set $work: the window's own
# Screenshot > ... save to File command.
# save_shot WINDOW MENU_X PNG: opens the Screenshot menu at x MENU_X (pixels from
# the window's left), saves to a JPEG in $work and converts it to PNG.
save_shot() {
  xdotool mousemove --window "$1" "$2" 10 click 1
  sleep 0.5
  xdotool key Down Down Return
  xdotool search --sync --onlyvisible --name '^Save Korvex² Screenshot$' >/dev/null
  sleep 0.5
  xdotool key ctrl+a
  xdotool type --delay 20 "$work/shot.jpg"
  xdotool key Return
  for _ in $(seq 50); do [ -s "$work/shot.jpg" ] && break; sleep 0.1; done
  sleep 0.5
  jpegtopnm "$work/shot.jpg" 2>/dev/null | pnmtopng >"$3"
  rm -f "$work/shot.jpg"
}
