#!/usr/bin/env bash
# Time from starting the desktop app to the client shown in its window, under
# a virtual display, five runs. Uses the test host (the program's own code
# with a script channel on standard input) from build/shell/tests.
set -euo pipefail
cd "$(dirname "$0")/.."
host=build/shell/tests/corvexa-shell-testhost
if [[ ! -x $host ]] || ! command -v xvfb-run >/dev/null; then
  echo "shell_start: build the desktop app first (make build) and install xvfb"; exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '{"singleInstancePath":"%s/si.sock","dataDirectory":"%s/data"}' "$work" "$work" > "$work/config.json"

cat > "$work/measure.sh" <<'INNER'
set -euo pipefail
work=$1 host=$2
script='{"id":1,"script":"for (;;) { const r = document.getElementById(\"root\"); if (r && r.childElementCount && !r.querySelector(\".preloader\")) return true; await new Promise((s) => setTimeout(s, 5)); }"}'
for run in 1 2 3 4 5; do
  rm -f "$work/in" "$work/out"
  mkfifo "$work/in" "$work/out"
  start=$(date +%s%N)
  CORVEXA_TESTHOST_CONFIG="$work/config.json" XDG_CACHE_HOME="$work/cache" "$host" <"$work/in" >"$work/out" 2>/dev/null &
  app=$!
  exec 3>"$work/in" 4<"$work/out"
  while read -r line <&4; do [[ $line == LOADED* ]] && break; done
  loaded=$(date +%s%N)
  echo "$script" >&3
  while read -r line <&4; do [[ $line == RESULT* ]] && break; done
  shown=$(date +%s%N)
  kill -TERM "$app"; wait "$app" || true
  exec 3>&- 4<&-
  echo "run $run: page loaded $(( (loaded - start) / 1000000 )) ms, client shown $(( (shown - start) / 1000000 )) ms"
done
INNER
xvfb-run -a bash "$work/measure.sh" "$work" "$PWD/$host"
