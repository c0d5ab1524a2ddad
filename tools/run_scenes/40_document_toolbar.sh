# The document toolbar docked under the simulated document, with a brush tool's dials.
host_command() { "$BRISEL_WINE" "$BRISEL_BIN/host_command.exe" "$@" >/dev/null 2>&1; }
# A companion window with this title is visible.
titled_visible() {
    scene_windows | python3 -c '
import json, sys
windows = json.load(sys.stdin)
sys.exit(0 if any(w.get("title") == sys.argv[1] and w.get("visible") for w in windows) else 1)' "$1"
}
wait_visible() {
    for _ in $(seq 1 100); do titled_visible "$1" && return 0; sleep 0.1; done
    echo "scene: \"$1\" did not show" >&2
    return 1
}

# Photoshop in front with the keyboard in its canvas: the strip docks under it.
host_command "document-focus 0" || exit 1
wait_visible "Brisel HUD Document Toolbar" || exit 1
scene_shot docked
# The plug-in reports a brush tool: the dials show beside the strip.
echo '{"event":"photoshop.tool.current","toolRef":"paintbrushTool","documentId":1,"quickMaskMode":false}' >> "$BRISEL_HOST_REPORT.inbox"
wait_visible "Brisel HUD toolbar indicators" || exit 1
# The brush read's answer reaches the dials on a later tick.
scene_wait_report 'brush.state.request' 5
sleep 0.5
scene_shot docked_with_dials

# A recording state: the strip shows its recording controls and the timer.
echo '{"event":"recording.state","revision":1,"recording":{"active":false,"paused":false,"busy":false,"sampling":false,"documentAway":false,"frameCount":0},"timer":{"mode":"painting","status":"idle","active":false,"elapsedSeconds":0,"durationSeconds":0}}' >> "$BRISEL_HOST_REPORT.inbox"
# window_rect TITLE: "left top right bottom" of the companion's visible window with that title.
window_rect() {
    scene_windows | python3 -c '
import json, sys
for w in json.load(sys.stdin):
    if w.get("title") == sys.argv[1] and w.get("visible"):
        r = w["rect"]; print(r["left"], r["top"], r["right"], r["bottom"]); break' "$1"
}
# strip_points: the strip's points (toolbar_points.exe) once the toolbar stands where they place it.
settings_file="$(dirname "$BRISEL_RUNTIME_LOG")/../settings-v2.ini"
strip_points() {
    local canvas points
    canvas=$(python3 -c '
import json, sys
canvas = None
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    try: event = json.loads(line)
    except ValueError: continue
    if event.get("event") == "host.document": canvas = event["canvas"]
print(canvas["left"], canvas["top"], canvas["right"], canvas["bottom"])' "$BRISEL_HOST_REPORT") || return 1
    for _ in $(seq 1 50); do
        points=$("$BRISEL_WINE" "$BRISEL_BIN/toolbar_points.exe" "$(winepath -w "$settings_file")" $canvas 1 1 2>/dev/null | tr -d '\r')
        if [ -n "$points" ] && python3 -c '
import json, sys
sys.exit(0 if json.loads(sys.argv[1])["window"] == [int(v) for v in sys.argv[2].split()] else 1)' \
            "$points" "$(window_rect "Brisel HUD Document Toolbar")" 2>/dev/null; then
            echo "$points"
            return 0
        fi
        sleep 0.2
    done
    echo "scene: the strip did not stand where its layout puts it" >&2
    return 1
}
point_of() { python3 -c 'import json, sys; print(*json.loads(sys.argv[1])[sys.argv[2]])' "$1" "$2"; }
wait_hidden() {
    for _ in $(seq 1 100); do titled_visible "$1" || return 0; sleep 0.1; done
    echo "scene: \"$1\" did not hide" >&2
    return 1
}
points=$(strip_points) || exit 1

# The more button opens the menu of Photoshop's tools and commands the strip does not show.
scene_move $(point_of "$points" more)
scene_click
wait_visible "Brisel HUD toolbar more" || exit 1
sleep 0.3
scene_shot more_menu
scene_key Escape
wait_hidden "Brisel HUD toolbar more" || exit 1

# A middle drag of the first slot: once the hold starts the drag, the preview follows the pointer
# and the gap marker shows where the slot would land. It is dropped back where it came from.
# move_there X Y: moves the pointer and waits until X reports it there.
move_there() {
    scene_move "$1" "$2"
    for _ in $(seq 1 50); do
        [ "$(xdotool getmouselocation --shell | head -2 | cut -d= -f2 | tr '\n' ' ')" = "$1 $2 " ] && return 0
        sleep 0.1
    done
    echo "scene: the pointer did not reach $1 $2" >&2
    return 1
}
# preview_at X Y: waits until the drag preview stands centred on the point.
preview_at() {
    local left top right bottom
    for _ in $(seq 1 50); do
        read -r left top right bottom <<< "$(window_rect "Brisel HUD dragged toolbar slot")"
        [ -n "$left" ] && [ $(( (left + right) / 2 - $1 )) -ge -1 ] && [ $(( (left + right) / 2 - $1 )) -le 1 ] &&
            [ $(( (top + bottom) / 2 - $2 )) -ge -1 ] && [ $(( (top + bottom) / 2 - $2 )) -le 1 ] && return 0
        sleep 0.1
    done
    echo "scene: the drag preview did not follow the pointer to $1 $2" >&2
    return 1
}
read -r slot0x slot0y <<< "$(point_of "$points" slot0)"
read -r slot1x slot1y <<< "$(point_of "$points" slot1)"
if [ "$slot1x" != 0 ]; then
    move_there "$slot0x" "$slot0y" || exit 1
    xdotool mousedown 2
    wait_visible "Brisel HUD dragged toolbar slot" || { xdotool mouseup 2; exit 1; }
    # Past the second slot's centre, near the strip's top edge: the gap after it, whose marker
    # shows below the preview that follows the pointer.
    move_there $((slot1x + 10)) $((slot1y - 22)) || { xdotool mouseup 2; exit 1; }
    preview_at $((slot1x + 10)) $((slot1y - 22)) || { xdotool mouseup 2; exit 1; }
    scene_shot drag_in_progress
    move_there "$slot0x" "$slot0y" || { xdotool mouseup 2; exit 1; }
    preview_at "$slot0x" "$slot0y" || { xdotool mouseup 2; exit 1; }
    xdotool mouseup 2
    wait_hidden "Brisel HUD dragged toolbar slot" || exit 1
fi

# A countdown of 1 min 30 s with 30 s gone: the timer shows what remains, a third of its ring lit,
# and runs on between the plug-in's states. Then the timer is back to painting, idle.
read -r timer_x timer_y <<< "$(point_of "$points" timer)"
scene_move "$timer_x" $((timer_y - 150))
echo '{"event":"recording.state","revision":2,"recording":{"active":false,"paused":false,"busy":false,"sampling":false,"documentAway":false,"frameCount":0},"timer":{"mode":"countdown","status":"running","active":true,"elapsedSeconds":30,"durationSeconds":90}}' >> "$BRISEL_HOST_REPORT.inbox"
sleep 1.5
scene_shot timer_countdown
echo '{"event":"recording.state","revision":3,"recording":{"active":false,"paused":false,"busy":false,"sampling":false,"documentAway":false,"frameCount":0},"timer":{"mode":"painting","status":"idle","active":false,"elapsedSeconds":0,"durationSeconds":0}}' >> "$BRISEL_HOST_REPORT.inbox"
sleep 0.5

# Holding the timer control opens the timer popup; its countdown button opens the duration entry,
# and a click on the minutes field takes typed digits.
scene_move $(point_of "$points" timer)
xdotool mousedown 1
wait_visible "Brisel HUD toolbar more" || { xdotool mouseup 1; exit 1; }
xdotool mouseup 1
sleep 0.3
scene_shot timer_popup
read -r left top _ _ <<< "$(window_rect "Brisel HUD toolbar more")"
# The popup's cells in design units at 96 DPI: the countdown button, then the minutes field.
scene_move $((left + 250)) $((top + 62))
scene_click
for _ in $(seq 1 50); do
    read -r left top right bottom <<< "$(window_rect "Brisel HUD toolbar more")"
    [ $((bottom - top)) = 208 ] && break
    sleep 0.1
done
scene_move $((left + 154)) $((top + 106))
scene_click
scene_wait_log 'countdown.editing' 5 || exit 1
xdotool type 1530
sleep 0.4
scene_shot countdown_typed
scene_key Escape
wait_hidden "Brisel HUD toolbar more"

