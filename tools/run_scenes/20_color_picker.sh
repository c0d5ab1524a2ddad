# The colour picker opened at the pointer by its shortcut (Q, held), then the colour sliders (C,
# bound by 20_color_picker.ini), each photographed while shown.
hud_visible() {
    scene_windows | python3 -c '
import json, sys
windows = json.load(sys.stdin)
sys.exit(0 if any(w.get("class") == sys.argv[1] and w.get("visible") for w in windows) else 1)' "$1"
}
wait_visible() {
    for _ in $(seq 1 100); do hud_visible "$1" && return 0; sleep 0.1; done
    echo "scene: $1 did not show" >&2
    return 1
}
wait_hidden() {
    for _ in $(seq 1 100); do hud_visible "$1" || return 0; sleep 0.1; done
    echo "scene: $1 did not hide" >&2
    return 1
}

scene_wait_log '"protocol.connected"' 10 || exit 1
scene_move 700 450
scene_key_down q
wait_visible BriselHudWindow || { scene_key_up q; exit 1; }
# The colour read's answer reaches the picker on a later tick.
scene_wait_report 'color.state.request' 5
sleep 0.5
scene_shot color_picker
scene_key_up q
wait_hidden BriselHudWindow || exit 1

scene_move 600 400
scene_key_down c
wait_visible BriselColorSliderWindow || { scene_key_up c; exit 1; }
sleep 0.5
scene_shot color_sliders
scene_key_up c
wait_hidden BriselColorSliderWindow
