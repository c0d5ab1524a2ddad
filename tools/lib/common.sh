# Shared by tools/test, tools/run and tools/bench: packages, build, Wine prefix, display.
# Source it; every function keeps quiet unless something goes wrong.

BRISEL_ROOT=${BRISEL_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
BRISEL_BUILD=${BRISEL_BUILD:-$BRISEL_ROOT/build/mingw}
export WINEPREFIX=${BRISEL_WINEPREFIX:-$BRISEL_BUILD/wine-prefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEARCH=win64
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-winemenubuilder.exe=d}
export LC_ALL=C.UTF-8
# Companions started by tests and tools/run ask a closed loopback port for the update feed,
# never the maker's servers.
export BRISEL_UPDATE_MANIFEST_URL=${BRISEL_UPDATE_MANIFEST_URL:-https://127.0.0.1:9/brisel-update.json}
export CCACHE_DIR=${CCACHE_DIR:-/var/cache/brisel-ccache}
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$BRISEL_ROOT}
BRISEL_WINE=/usr/lib/wine/wine64
[ -x "$BRISEL_WINE" ] || BRISEL_WINE=wine

brisel_log() { echo "[brisel] $*" >&2; }

# Returns non-zero, after naming what failed, when a package cannot be installed.
brisel_install_packages() {
    local missing=() pkg
    while read -r pkg; do
        [[ -z "$pkg" || "$pkg" == \#* ]] && continue
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
    done < "$BRISEL_ROOT/tools/lib/packages.txt"
    # nodejs only suggests npm, and recommends are not installed; an npm from outside Debian
    # (beside its own node) is used as it is.
    if [ -f "$BRISEL_ROOT/tools/lib/npm-packages.txt" ] && ! command -v npm >/dev/null; then
        missing+=(npm)
    fi
    if ((${#missing[@]})); then
        brisel_log "installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo=sudo
        # A failed update may still leave lists that hold every package; the install decides.
        $sudo apt-get update -qq >/dev/null || brisel_log "apt-get update failed"
        if ! DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null; then
            brisel_log "apt-get install failed: ${missing[*]}"
            return 1
        fi
    fi
    if [ -f "$BRISEL_ROOT/tools/lib/npm-packages.txt" ]; then
        brisel_install_npm_packages || return 1
    fi
    mkdir -p "$CCACHE_DIR" 2>/dev/null || export CCACHE_DIR="$HOME/.cache/brisel-ccache"
    return 0
}

# npm packages go into tools/node (ignored by git); one "name@version [flags]" a line.
brisel_install_npm_packages() {
    local dir="$BRISEL_ROOT/tools/node" line name
    mkdir -p "$dir"
    [ -f "$dir/package.json" ] || echo '{"name":"brisel-test-tools","private":true}' > "$dir/package.json"
    while read -r line; do
        [[ -z "$line" || "$line" == \#* ]] && continue
        name=${line%% *}
        name=${name%@*}
        [ -n "$name" ] || name=${line%% *}
        if [ ! -d "$dir/node_modules/$name" ]; then
            brisel_log "npm install $line"
            if ! (cd "$dir" && npm install --no-audit --no-fund --loglevel=error $line >/dev/null); then
                brisel_log "npm install failed: $line"
                return 1
            fi
        fi
    done < "$BRISEL_ROOT/tools/lib/npm-packages.txt"
}

brisel_configure_and_build() {
    local launcher=()
    # Opt-in: every compile reads the shared precompiled header, which ccache hashes in full and
    # then mostly cannot reuse, so on a cold cache (CI) it only adds work.
    if [ "${BRISEL_CCACHE:-0}" = 1 ] && command -v ccache >/dev/null; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    fi
    # Unity batches about halve a cold build (CI); BRISEL_UNITY_BUILD=OFF for a build dir edited file
    # by file. Configure every time: a module folder that appeared since the last run must be picked up.
    if [ ! -f "$BRISEL_BUILD/CMakeCache.txt" ]; then
        cmake -S "$BRISEL_ROOT" -B "$BRISEL_BUILD" -G Ninja \
            -DCMAKE_TOOLCHAIN_FILE="$BRISEL_ROOT/cmake/mingw-w64-x86_64.cmake" \
            -DCMAKE_BUILD_TYPE=Release -DBRISEL_BUILD_TESTS=ON \
            -DCMAKE_UNITY_BUILD="${BRISEL_UNITY_BUILD:-ON}" "${launcher[@]}" >/dev/null || return 1
    else
        cmake -S "$BRISEL_ROOT" -B "$BRISEL_BUILD" >/dev/null || return 1
    fi
    local output status
    output=$(mktemp)
    cmake --build "$BRISEL_BUILD" --parallel "${BRISEL_JOBS:-$(nproc)}" >"$output" 2>&1
    status=$?
    if [ $status -ne 0 ]; then grep -v '^\[[0-9]*/[0-9]*\]' "$output" | tail -200; fi
    rm -f "$output"
    return $status
}

# A prefix of our own: fixed locale, font replacements, 96 DPI, and whatever tools/wine/*.reg add.
brisel_prepare_prefix() {
    local stamp="$WINEPREFIX/.brisel-prefix-stamp" want
    want=$(cat "$BRISEL_ROOT"/tools/wine/*.reg "$BRISEL_ROOT"/tools/wine/*.sh 2>/dev/null | sha256sum | cut -c1-16)
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        mkdir -p "$WINEPREFIX"
        WINEDLLOVERRIDES="mscoree,mshtml=" "$BRISEL_WINE" wineboot -i >/dev/null 2>&1 || true
        wineserver -w
    fi
    if [ "$(cat "$stamp" 2>/dev/null)" != "$want" ]; then
        local reg
        for reg in "$BRISEL_ROOT"/tools/wine/*.reg; do
            "$BRISEL_WINE" regedit /S "$(winepath -w "$reg" 2>/dev/null)" >/dev/null 2>&1
        done
        for script in "$BRISEL_ROOT"/tools/wine/*.sh; do
            [ -x "$script" ] && "$script" >/dev/null
        done
        wineserver -w
        echo "$want" > "$stamp"
    fi
}

# Starts Xvfb when no display is set; BRISEL_XVFB_PID is killed by brisel_cleanup.
# -noreset: by default the X server resets when its last client leaves, and a program connecting
# during that reset can wait forever for the server's answer (the desktop process did, between two
# tests run one after another, and every window of the tests after it failed).
brisel_start_display() {
    if [ -z "${DISPLAY:-}" ]; then
        local fifo
        fifo=$(mktemp -u)
        mkfifo "$fifo"
        Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
        BRISEL_XVFB_PID=$!
        local number
        read -r number < "$fifo"
        rm -f "$fifo"
        export DISPLAY=":$number"
    fi
}

brisel_start_wineserver() {
    wineserver -p >/dev/null 2>&1
    BRISEL_WINESERVER_STARTED=1
    # Start Wine's own service processes now, detached from our output: a test run that spawned
    # them would leave them holding CTest's output pipe, and CTest would wait for them.
    "$BRISEL_WINE" cmd /c exit >/dev/null 2>&1 </dev/null
    brisel_start_desktop
}

# Wine's desktop process (explorer /desktop) is started by the first program that needs a window,
# as that program's child with its output, and Wine ends it a second after the last program left
# the desktop. Started by a test, it held that test's output pipe, so CTest waited for the desktop
# to close. The keeper starts it detached and stays on the desktop until wineserver -k.
brisel_start_desktop() {
    local keeper="$BRISEL_BUILD/bin/brisel_desktop_keeper.exe" fifo line=""
    [ -f "$keeper" ] || { brisel_log "missing $keeper"; return 1; }
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    setsid "$BRISEL_WINE" "$keeper" </dev/null >"$fifo" 2>/dev/null &
    # Bounded only so that a Wine that hangs ends the run with a message.
    read -r -t 120 line < "$fifo"
    rm -f "$fifo"
    [ "$line" = ready ] || { brisel_log "Wine's desktop did not come up: ${line:-no answer from the keeper}"; return 1; }
}

brisel_cleanup() {
    if [ -n "${BRISEL_WINESERVER_STARTED:-}" ]; then wineserver -k >/dev/null 2>&1 || true; fi
    if [ -n "${BRISEL_XVFB_PID:-}" ]; then kill "$BRISEL_XVFB_PID" >/dev/null 2>&1 || true; fi
}
