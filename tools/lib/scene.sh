# Helpers for tools/run scenes (sourced before each scene; see the contract at the top of tools/run).
# X input goes through xdotool to the Xvfb display, so the companion's hooks see it as real input.

scene_move() { xdotool mousemove --sync "$1" "$2"; }
# scene_click [button]: 1 left (default), 2 middle, 3 right.
scene_click() { xdotool click "${1:-1}"; }
# Key names as xdotool takes them: "q", "shift+w", "Escape", "F5".
scene_key() { xdotool key "$1"; }
scene_key_down() { xdotool keydown "$1"; }
scene_key_up() { xdotool keyup "$1"; }
# scene_shot NAME: saves the whole display as $BRISEL_SCENE_SHOTS/NAME.png.
scene_shot() { import -display "$DISPLAY" -window root "$BRISEL_SCENE_SHOTS/$1.png"; }

# scene_wait_log TEXT [seconds]: waits until the runtime log holds TEXT (default 10 s); 1 on timeout.
scene_wait_log() { _scene_wait_file "$BRISEL_RUNTIME_LOG" "$1" "${2:-10}"; }
# scene_wait_report TEXT [seconds]: the same for the host's report (plug-in frames included).
scene_wait_report() { _scene_wait_file "$BRISEL_HOST_REPORT" "$1" "${2:-10}"; }
_scene_wait_file() {
    local tries=$(( $3 * 10 ))
    for _ in $(seq 1 "$tries"); do
        grep -qF -- "$2" "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    echo "scene: timed out waiting for \"$2\" in $1" >&2
    return 1
}

# scene_windows: the companion's windows and controls as JSON.
scene_windows() { "$BRISEL_WINE" "$BRISEL_BIN/window_inspector.exe" "$BRISEL_COMPANION_PID" 2>/dev/null; }
