#!/usr/bin/env bash
# The scripts in scripts/ as a new user meets them: --help prints the
# script's own usage line and nothing on standard error; an unknown
# argument is refused in one line naming it and the usage, with status 2,
# before anything is built or run; serve-web before build-web says to build
# first, and every line it prints starts with its own name.
# usage: scripts_test.sh OUTPUT_DIR
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)
# shellcheck source=lib/checks.sh
. "$top/tests/lib/checks.sh"
require python3 timeout

scripts=()
for script in "$top"/scripts/*; do scripts+=("${script##*/}"); done
for name in "${scripts[@]}"; do
    timeout 10 "$top/scripts/$name" --help >"$out/help.out" 2>"$out/help.err"
    status=$?
    usage=$(grep -m1 '^usage: ' "$out/help.out")
    if [ "$status" = 0 ] && [[ "$usage" = "usage: scripts/$name"* ]] && [ ! -s "$out/help.err" ] &&
        [ "$(wc -l <"$out/help.out")" -ge 2 ]; then
        pass "$name --help: $usage"
    else
        fail "$name --help: status $status, usage '$usage', stderr: $(head -c 200 "$out/help.err")"
    fi
    for bad in --no-such-option -q; do
        timeout 10 "$top/scripts/$name" "$bad" >"$out/bad.out" 2>"$out/bad.err"
        status=$?
        said=$(cat "$out/bad.err")
        if [ "$status" = 2 ] && [ "$(wc -l <"$out/bad.err")" = 1 ] && [ ! -s "$out/bad.out" ] &&
            [[ "$said" = "$name: unknown argument '$bad' (usage: scripts/$name"*")" ]]; then
            pass "$name $bad: $said"
        else
            fail "$name $bad: status $status: '$said', stdout: $(head -c 200 "$out/bad.out")"
        fi
    done
done

# serve-web from a copy of the tree with no build-web/, then with one.
tree=$out/tree
rm -rf "$tree" && mkdir -p "$tree/scripts"
cp "$top/scripts/serve-web" "$tree/scripts/"
timeout 10 "$tree/scripts/serve-web" >"$out/serve.out" 2>"$out/serve.err"
status=$?
said=$(cat "$out/serve.err")
if [ "$status" = 1 ] && [ ! -s "$out/serve.out" ] &&
    [ "$said" = "serve-web: build-web/ holds no page yet: build it first with scripts/build-web" ]; then
    pass "serve-web before build-web: $said"
else
    fail "serve-web before build-web: status $status: '$said'"
fi
mkdir -p "$tree/build-web"
echo '<title>tilewave</title>' >"$tree/build-web/index.html"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# A file of the run before would be read before the server truncates it.
rm -f "$out/serve.out" "$out/serve.err"
"$tree/scripts/serve-web" "$port" >"$out/serve.out" 2>"$out/serve.err" &
server=$!
poll 10 test -s "$out/serve.out"
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
said=$(cat "$out/serve.out")
if [ "$said" = "serve-web: http://127.0.0.1:$port/" ]; then
    pass "serve-web names itself: $said"
else
    fail "serve-web serving: '$said', stderr: $(head -c 200 "$out/serve.err")"
fi
timeout 10 "$tree/scripts/serve-web" 70000 >"$out/serve.out" 2>"$out/serve.err"
status=$?
said=$(cat "$out/serve.err")
if [ "$status" = 2 ] && [ "$said" = 'serve-web: the port is a number from 1 to 65535, not "70000"' ]; then
    pass "serve-web 70000: $said"
else
    fail "serve-web 70000: status $status: '$said'"
fi
# The accepted edge: the highest port (taken or not, it answers in a line
# that names it or the next).
rm -f "$out/serve.out" "$out/serve.err"
"$tree/scripts/serve-web" 65535 >"$out/serve.out" 2>"$out/serve.err" &
server=$!
poll 10 test -s "$out/serve.out" -o -s "$out/serve.err"
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
said=$(cat "$out/serve.out" "$out/serve.err")
if [[ "$said" = "serve-web: "*"65535"* ]]; then
    pass "serve-web 65535: $said"
else
    fail "serve-web 65535: '$said'"
fi

summary scripts_test
