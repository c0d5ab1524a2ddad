#pragma once
// The host's plug-in: a WebSocket client of the companion's loopback server, driven by host
// commands. Every frame it receives is reported as a "plugin.frame" JSON line.

#include "tests/stand_ins/photoshop_host/host_commands.h"

#include <string>

namespace brisel::stand_in {

// "plugin-connect [ipv4|ipv6] [generation]": retries until the companion listens (10 s at most).
void PluginConnect(HostState& state, const std::wstring& argument);
// "plugin-answer ack|error|silent": how later requests are answered. Acknowledged brush state
// reads are followed by a "brush.state.snapshot" answering them; acknowledged size, opacity and
// angle commits change the brush that later snapshots report.
void PluginAnswer(HostState& state, const std::wstring& argument);
// "plugin-run <ms>": reads and answers frames for a while; ends early when the link closes.
void PluginRun(HostState& state, const std::wstring& argument);
// "plugin-brush <json object>": members that replace those of the reported brush (a JSON merge
// patch), e.g. {"sizePx":40} or {"documentAvailable":false}.
void PluginBrush(HostState& state, const std::wstring& argument);
// "plugin-tools before-ack|after-ack|withhold|<json>": acknowledged "toolbar.tools.request" and
// "tool.names.request" reads are answered with a snapshot of Photoshop's toolbar, sent before or
// after the acknowledgement (before by default: after it, the companion drops the connection), or
// not at all (withhold); a JSON object {"groups": [...], "extraTools": [...]} replaces the toolbar.
void PluginTools(HostState& state, const std::wstring& argument);
// "plugin-color <r> <g> <b>": Photoshop's foreground colour (200 60 40 until set). Acknowledged colour
// state reads are answered with a "color.state.snapshot" of it; an acknowledged "color.commit"
// becomes the foreground and is answered with a snapshot naming its sequence as "commitSeq".
void PluginColor(HostState& state, const std::wstring& argument);
// "plugin-thumbnails <folder> [preset name]": acknowledged slot stores
// ("brush.preset.slot.assignCurrent") are answered with "brush.preset.slot.assign" for the preset
// (default "Soft Round"), its thumbnail written to <folder>\brush-slot-thumbnails.
void PluginThumbnails(HostState& state, const std::wstring& argument);
// "plugin-send <json text>": one text frame.
void PluginSend(HostState& state, const std::wstring& argument);
// "plugin-close": closes the link, as a plug-in that unloads; a running "plugin-run" then ends.
void PluginClose(HostState& state, const std::wstring& argument);

}  // namespace brisel::stand_in
