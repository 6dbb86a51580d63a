#!/usr/bin/env bash
# Time from starting corvexa-server to its first answered request.
#
# Run after a build (make native, or make bench which runs every benchmark):
#   bash bench/server_start.sh
# Environment: CORVEXA_SERVER (default build/server/corvexa-server),
# RUNS (default 30). Needs hyperfine (Debian package "hyperfine").
#
# Each run starts the server on a free port, waits for its "listening" line,
# sends GET / over a fresh connection, reads the status line, then sends
# SIGTERM. The run ends there: the server's exit is not timed, but the
# preparation of the next run waits for it, so runs never overlap. Two cases
# are compared: a fresh data directory (the database is created and migrated)
# and one reused from the previous run (the database is only opened).
#
# "--once DATA_DIR WEB_DIR" runs one start and "--settle DATA_DIR [fresh]"
# waits for the previous one to exit; hyperfine calls them so.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
server="${CORVEXA_SERVER:-$here/../build/server/corvexa-server}"

if [[ "${1:-}" == "--once" ]]; then
  data_dir="$2"
  web_dir="$3"
  exec {out}< <(exec "$server" --port 0 --data-dir "$data_dir" --web-dir "$web_dir" 2>/dev/null)
  server_pid=$!
  read -r -u "$out" line
  port="${line##*:}"
  exec {conn}<>"/dev/tcp/127.0.0.1/$port"
  printf 'GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n' >&"$conn"
  read -r status <&"$conn"
  kill -TERM "$server_pid"
  echo "$server_pid" > "$data_dir.pid"
  [[ "$status" == "HTTP/1.1 200"* ]] || { echo "unexpected answer: $status" >&2; exit 1; }
  exit 0
fi

if [[ "${1:-}" == "--settle" ]]; then
  if [[ -f "$2.pid" ]]; then
    pid="$(cat "$2.pid")"
    while kill -0 "$pid" 2>/dev/null; do sleep 0.005; done
    rm -f "$2.pid"
  fi
  if [[ "${3:-}" == "fresh" ]]; then rm -rf "$2"; fi
  exit 0
fi

if [[ ! -x "$server" ]]; then
  echo "server_start: build the server first (make native); not found: $server" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'bash "$here/server_start.sh" --settle "$work/fresh"; bash "$here/server_start.sh" --settle "$work/kept"; rm -rf "$work"' EXIT
mkdir -p "$work/web"
echo '<!doctype html><title>Corvexa</title>' > "$work/web/index.html"

hyperfine --runs "${RUNS:-30}" --warmup 3 --shell=none \
  --prepare "bash $here/server_start.sh --settle $work/fresh fresh" \
  --prepare "bash $here/server_start.sh --settle $work/kept" \
  --command-name "start, fresh data directory" \
  "bash $here/server_start.sh --once $work/fresh $work/web" \
  --command-name "start, existing database" \
  "bash $here/server_start.sh --once $work/kept $work/web"
