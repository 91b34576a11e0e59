#!/usr/bin/env bash
# scripts/serve-web with its port taken: one line that says so, and the page
# served on the next free port; nothing on standard error but the server's
# request log.
# usage: serve_web_test.sh OUTPUT_DIR (build-web/ built)
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
out=$1
mkdir -p "$out"
failed=0
check() {
    if [ "$1" = 0 ]; then echo "ok: $2"; else echo "FAILED: $2"; failed=1; fi
}

# A port that is free now, and a listener that takes it.
taken=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -c 'import socket, sys, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(); time.sleep(60)' "$taken" &
holder=$!
for _ in $(seq 50); do
    python3 -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1)' "$taken" 2>/dev/null && break
    sleep 0.1
done

# A file of the run before would be read before the server truncates it.
rm -f "$out/serve-web.out" "$out/serve-web.err"
scripts/serve-web "$taken" >"$out/serve-web.out" 2>"$out/serve-web.err" &
server=$!
for _ in $(seq 50); do [ -s "$out/serve-web.out" ] && break; sleep 0.1; done
line=$(cat "$out/serve-web.out")
url=$(grep -o 'http://127\.0\.0\.1:[0-9]*/' "$out/serve-web.out")
lines=$(wc -l <"$out/serve-web.out")
check "$([ "$lines" = 1 ] && [[ $line == *"port $taken is taken"* ]] && [ -n "$url" ] && [ "$url" != "http://127.0.0.1:$taken/" ]; echo $?)" \
      "port $taken taken: one line, \"$line\""
fetch() {
    python3 -c 'import sys, urllib.request
with urllib.request.urlopen(sys.argv[1], timeout=10) as r: print(r.headers.get_content_type() if sys.argv[2] == "type" else r.read().decode())' "$1" "$2" 2>/dev/null || true
}
page=$(fetch "$url" body)
wasm_type=$(fetch "${url}tilewave.wasm" type)
check "$([[ $page == *"<title>tilewave</title>"* ]] && [ "$wasm_type" = application/wasm ]; echo $?)" \
      "the page is served at $url (tilewave.wasm as ${wasm_type:-nothing})"
kill "$server" "$holder" 2>/dev/null
wait "$server" "$holder" 2>/dev/null
errors=$(grep -v '"GET ' "$out/serve-web.err" || true)
check "$([ -z "$errors" ]; echo $?)" "nothing else on standard error${errors:+: $errors}"
exit $failed
