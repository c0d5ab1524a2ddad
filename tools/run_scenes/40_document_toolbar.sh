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
