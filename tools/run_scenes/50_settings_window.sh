# The settings window, opened by the plug-in's "settings.open" on three pages (the recording page before
# and after the plug-in sends its recording state), then hidden with Esc.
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
settings_open recording && settings_wait "正在准备录制服务，请稍候。" && scene_shot settings_recording_preparing || exit 1
cat >> "$BRISEL_HOST_REPORT.inbox" <<'STATE'
{"event":"recording.settings","revision":3,"settings":{"intervalSeconds":5,"idleCaptureDelaySeconds":2,"idleCaptureMaxWaitSeconds":30,"paintingTimerTimeoutSeconds":60,"frameQualityPreset":"default","exportMaxWidth":1920,"exportHoldSeconds":1,"exportDurationMinutes":0,"exportDurationRemainder":30},"document":{"documentAvailable":true,"documentPath":"C:/art/sketch.psd","cloudDocument":false,"documentId":"1"},"paths":{"output":"C:/rec","frames":"C:/rec/frames","steps":"","video":"","exportSource":"","exportSourceKind":"current","exportSourcePath":"C:/rec/frames"},"capabilities":{"settings":true,"quality":true,"resolution":true,"output":true,"clear":true,"export":true,"mixedAspect":false,"qualityUnavailableReason":"","exportUnavailableReason":""},"export":{"status":"idle","taskId":"","message":"","outputPath":"","progress":null}}
STATE
settings_wait "采样间隔" && scene_shot settings_recording_ready || exit 1
scene_key Escape
