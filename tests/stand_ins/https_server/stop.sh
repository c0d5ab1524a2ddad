#!/usr/bin/env bash
# Usage: stop.sh STATE_DIR — ends the server that start.sh started.
state=$1
if [ -f "$state/server.pid" ]; then
    kill "$(cat "$state/server.pid")" 2>/dev/null || true
    rm -f "$state/server.pid"
fi
exit 0
