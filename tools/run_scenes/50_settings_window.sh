# The settings window, opened by the plug-in's "settings.open" on two pages, then hidden with Esc.
settings_open() {
    printf '{"event":"product.action","action":"settings.open","payload":{"page":"%s"}}\n' "$1" >> "$BRISEL_HOST_REPORT.inbox"
}
# Waits until the companion's settings window is visible and shows the given text.
settings_wait() {
    for _ in $(seq 1 100); do
        scene_windows | python3 -c '
import json, sys
text = sys.argv[1]
for w in json.load(sys.stdin):
    if w.get("class") == "BriselNativeSettings" and w.get("visible"):
        if any(c.get("visible") and c.get("text") == text for c in w.get("children", [])):
            sys.exit(0)
sys.exit(1)' "$1" && return 0
        sleep 0.2
    done
    echo "scene: the settings window did not show \"$1\"" >&2
    return 1
}
settings_open general && settings_wait "HUD 大小 (%)" && scene_shot settings_general || exit 1
settings_open toolbar && settings_wait "刷新 Photoshop 工具目录" && scene_shot settings_toolbar || exit 1
scene_key Escape
