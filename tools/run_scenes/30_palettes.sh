# The brush-mode palette (F held) and the brush preset palette (W held) opened at the pointer.

# palette_visible CLASS: the companion shows a window of that class.
palette_visible() {
    scene_windows | python3 -c "import json,sys; w=json.load(sys.stdin); sys.exit(0 if any(x.get('class')==sys.argv[1] and x.get('visible') for x in w) else 1)" "$1"
}
# wait_palette CLASS [visible|hidden]: polls the window list for up to ten seconds.
wait_palette() {
    for _ in $(seq 1 50); do
        if [ "${2:-visible}" = visible ]; then palette_visible "$1" && return 0; else palette_visible "$1" || return 0; fi
        sleep 0.2
    done
    echo "scene: $1 did not become ${2:-visible}" >&2
    return 1
}

scene_move 700 450
scene_key_down f
wait_palette BriselBrushModePaletteWindow || { scene_key_up f; exit 1; }
# Up and to the right: the direction of favourite 1 ("multiply").
scene_move 800 330
scene_shot brush_mode_palette
scene_key_up f
scene_wait_report '\"brush.mode.commit\"' 10 || exit 1
wait_palette BriselBrushModePaletteWindow hidden || exit 1

scene_move 700 450
scene_key_down w
wait_palette BriselBrushPaletteWindow || { scene_key_up w; exit 1; }
scene_move 760 400
scene_shot brush_palette
scene_key_up w
wait_palette BriselBrushPaletteWindow hidden
