#!/usr/bin/env bash
# Usage: start.sh STATE_DIR serve.py import_test_ca.exe WINE BIN_DIR
# Makes a test CA and a certificate for "localhost" (once; Wine matches host names, not addresses), trusts the CA in the test Wine prefix
# only, and starts the server in the background. The server writes STATE_DIR/info.json.
set -euo pipefail
state=$1 serve=$2 importer=$3 wine=$4 bin=$5
mkdir -p "$state/root"
if [ ! -f "$state/localhost.pem" ]; then
    openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Brisel Test CA" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
        -keyout "$state/ca.key" -out "$state/ca.pem" 2>/dev/null
    openssl x509 -in "$state/ca.pem" -outform DER -out "$state/ca.der"
    openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout "$state/server.key" -out "$state/server.csr" 2>/dev/null
    printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n' > "$state/server.ext"
    openssl x509 -req -in "$state/server.csr" -CA "$state/ca.pem" -CAkey "$state/ca.key" -CAcreateserial \
        -days 3650 -extfile "$state/server.ext" -out "$state/server.crt" 2>/dev/null
    cat "$state/server.crt" "$state/server.key" > "$state/localhost.pem"
    rm -f "$state/ca-imported"
fi
if [ ! -f "$state/ca-imported" ] || [ "$(cat "$state/ca-imported")" != "$WINEPREFIX" ]; then
    "$wine" "$importer" "$(winepath -w "$state/ca.der" 2>/dev/null)"
    echo "$WINEPREFIX" > "$state/ca-imported"
fi
if [ -f "$state/server.pid" ] && kill -0 "$(cat "$state/server.pid")" 2>/dev/null; then
    kill "$(cat "$state/server.pid")" 2>/dev/null || true
fi
rm -f "$state/info.json"
setsid python3 "$serve" --cert "$state/localhost.pem" --root "$state/root" --files "$bin" \
    --info "$state/info.json" </dev/null >"$state/server.log" 2>&1 &
echo $! > "$state/server.pid"
for _ in $(seq 1 100); do
    [ -s "$state/info.json" ] && { cat "$state/info.json"; exit 0; }
    sleep 0.1
done
echo "server did not start" >&2
cat "$state/server.log" >&2
exit 1
