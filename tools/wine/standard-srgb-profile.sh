#!/usr/bin/env bash
# Wine's standard sRGB profile is described "sRGB2014"; the one Windows installs is described
# "sRGB IEC61966-2.1", which the recording add-on requires. Put an sRGB profile with the Windows
# description in its place (made by our own generator from the sRGB definition).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
folder="$WINEPREFIX/drive_c/windows/system32/spool/drivers/color"
mkdir -p "$folder"
/usr/bin/python3 "$root/resources/generate_icc_profiles.py" --srgb "$folder/srgb color space profile.icm"
