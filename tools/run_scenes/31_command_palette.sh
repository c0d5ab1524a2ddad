# The command palette (Z held) opened at the pointer, then its "Assign Function" menu for slot 1
# (Shift + middle button), each photographed while shown.

window_visible() {
    scene_windows | python3 -c "import json,sys; w=json.load(sys.stdin); sys.exit(0 if any(x.get('class')==sys.argv[1] and x.get('visible') for x in w) else 1)" "$1"
}
# wait_window CLASS [visible|hidden]: polls the window list for up to ten seconds.
wait_window() {
    for _ in $(seq 1 50); do
        if [ "${2:-visible}" = visible ]; then window_visible "$1" && return 0; else window_visible "$1" || return 0; fi
        sleep 0.2
    done
    echo "scene: $1 did not become ${2:-visible}" >&2
    return 1
}

scene_move 700 450
scene_key_down z
wait_window BriselCommandPaletteWindow || { scene_key_up z; exit 1; }
# Up and to the right: slot 1.
scene_move 792 359
scene_shot command_palette

# Under Wine the key reaches the companion through the host's X connection and the click through the
# palette's own, so one chord can arrive reordered: give each its own moment. The menu shows once
# the shortcut is let go and Photoshop's tools have arrived.
reads=$(grep -c 'toolbar.tools.request' "$BRISEL_HOST_REPORT")
xdotool keydown shift
sleep 1
xdotool click 2
asked=0
for _ in $(seq 1 100); do
    [ "$(grep -c 'toolbar.tools.request' "$BRISEL_HOST_REPORT")" -gt "$reads" ] && { asked=1; break; }
    sleep 0.1
done
xdotool keyup shift
# Without the read the press was taken as a plain one (Shift not seen with it): the menu cannot follow.
if [ $asked = 0 ]; then
    scene_key_up z
    echo "scene: Shift + middle button on slot 1 asked Photoshop for no tool list" >&2
    exit 1
fi
sleep 0.5
scene_key_up z
wait_window BriselCommandPaletteAssignmentMenu || exit 1
scene_shot command_palette_menu
scene_key Escape
wait_window BriselCommandPaletteAssignmentMenu hidden
# The palette stays shown after its menu; its shortcut pressed once more closes it.
scene_key z
wait_window BriselCommandPaletteWindow hidden
