#!/usr/bin/env bash
# The whole application on a display (Xvfb in CI): a first start, SIGTERM,
# a second start at the stored place closed by its close button, a third
# ended by SIGINT. Each run has its own empty HOME, XDG folders and current
# folder. Usage: AppUnderDisplay.sh <Morvanta> <artefact folder>
set -euo pipefail

app=$1
artifacts=$2
# shellcheck source=../support/AppUnderDisplayKit.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/AppUnderDisplayKit.sh"

pixel() { "$convert_tool" "$work/shot.png" -format "%[hex:p{$1,$2}]" info:; }

# 1. First start: centred, dark content, the processor's status lines at
#    the top left.
start_app
echo "window at $X,$Y size ${WIDTH}x$HEIGHT"
"$import_tool" -window root "$work/shot.png"
cp "$work/shot.png" "$artifacts/morvanta-window.png"
content=$(pixel $((X + WIDTH - 40)) $((Y + HEIGHT - 40)))
[[ "$content" == 373737* ]] || fail "content pixel is $content, not 373737"
brightest=$("$convert_tool" "$work/shot.png" -crop "400x150+$((X + 20))+$((Y + 40))" -colorspace Gray \
  -format '%[fx:int(255*maxima)]' info:)
(( brightest > 0x80 )) || fail "no bright text pixels where the status lines are (brightest $brightest)"
first_x=$X; first_y=$Y

[[ ! -e "$settings" ]] || fail "settings written before quitting"
kill -TERM "$app_pid"
expect_exit_zero SIGTERM
[[ -f "$settings" ]] || fail "no settings file at $settings"
grep -q "<General windowX=\"$first_x\" windowY=\"$first_y\"" "$settings" || fail "window position not in General: $(cat "$settings")"
[[ -z "$(ls -A "$work/cwd")" ]] || fail "the current folder is not empty: $(ls -A "$work/cwd")"

# 2. Second start at the stored place; a second instance may run beside it;
#    the close button quits the same way.
start_app
[[ $X -eq $first_x && $Y -eq $first_y ]] || fail "relaunched at $X,$Y instead of $first_x,$first_y"
first_pid=$app_pid
windows=2 start_app
kill -TERM "$app_pid"
expect_exit_zero "SIGTERM to the second instance"
app_pid=$first_pid
eval "$(xdotool getwindowgeometry --shell "$(xdotool search --onlyvisible --name '^Morvanta$')")"
[[ $X -eq $first_x && $Y -eq $first_y ]] || fail "the first instance's window is at $X,$Y"
rm "$settings"
xdotool mousemove $((X + WIDTH - 18)) $((Y + 13)) click 1
expect_exit_zero "the close button"
grep -q "windowX=\"$first_x\"" "$settings" || fail "the close button did not save the settings"

# 3. SIGINT takes the same quit request.
start_app
rm "$settings"
kill -INT "$app_pid"
expect_exit_zero SIGINT
grep -q "windowX=\"$first_x\"" "$settings" || fail "SIGINT did not save the settings"
[[ -z "$(ls -A "$work/cwd")" ]] || fail "the current folder is not empty"
echo "ok"
