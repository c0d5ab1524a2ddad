# The host with its plug-in connected to the companion, nothing opened yet.
scene_wait_log '"protocol.connected"' 10
scene_move 400 300
scene_shot connected
