#!/usr/bin/env bash
# Runs a command with a throwaway PostgreSQL 15 cluster beside it:
#   bash scripts/with-postgres.sh COMMAND [ARGS…]
# The cluster lives in a fresh temporary directory, listens on a Unix socket
# there only (no TCP port, so runs never clash), trusts local connections of
# the user "corvexa", and is stopped and deleted when the command ends, fails
# or is interrupted. The command sees its address in CORVEXA_TEST_POSTGRES_URL
# (and CORVEXA_POSTGRES_URL, for trying the server by hand).
#
# PostgreSQL refuses to run as root, so as root the cluster runs as the
# unprivileged user "postgres" (made by Debian's package) or "nobody".
set -euo pipefail

PG_BIN=${PG_BIN:-$(ls -d /usr/lib/postgresql/15/bin 2>/dev/null || true)}
if [[ -z "$PG_BIN" || ! -x "$PG_BIN/initdb" ]]; then
  echo "with-postgres: PostgreSQL 15 is not installed (apt-get install postgresql)" >&2
  exit 1
fi

dir=$(mktemp -d /tmp/corvexa-pg-XXXXXX)
chmod 755 "$dir"
as_owner=()
if [[ $(id -u) -eq 0 ]]; then
  owner=postgres
  id -u "$owner" >/dev/null 2>&1 || owner=nobody
  chown "$owner" "$dir"
  as_owner=(runuser -u "$owner" --)
fi

child=""
stop() {
  set +e  # clean up whatever fails on the way
  if [[ -n "$child" ]]; then
    kill -TERM "$child" 2>/dev/null
    wait "$child" 2>/dev/null
  fi
  "${as_owner[@]}" "$PG_BIN/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# A helper the restart test uses to stop and start this cluster (and nothing
# else): "$dir/ctl stop" or "$dir/ctl start".
cat >"$dir/ctl" <<CTL
#!/usr/bin/env bash
set -euo pipefail
case "\$1" in
  stop) ${as_owner[*]} "$PG_BIN/pg_ctl" -D "$dir/data" -m fast -w -s stop ;;
  start) ${as_owner[*]} "$PG_BIN/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -s start ;;
esac
CTL
chmod 755 "$dir/ctl"

"${as_owner[@]}" "$PG_BIN/initdb" -D "$dir/data" -U corvexa --auth=trust -E UTF8 \
  --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
# A test cluster: durability traded for speed, connections for parallel runs.
cat >>"$dir/data/postgresql.conf" <<CONF
listen_addresses = ''
unix_socket_directories = '$dir'
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 300
shared_buffers = 64MB
CONF
"$dir/ctl" start || { cat "$dir/server.log" >&2; exit 1; }
"${as_owner[@]}" "$PG_BIN/createdb" -h "$dir" -U corvexa corvexa

export CORVEXA_TEST_POSTGRES_URL="postgresql:///corvexa?host=$dir&user=corvexa"
export CORVEXA_POSTGRES_URL="$CORVEXA_TEST_POSTGRES_URL"
export CORVEXA_TEST_POSTGRES_CTL="$dir/ctl"
if [[ $# -eq 0 ]]; then
  echo "with-postgres: $CORVEXA_TEST_POSTGRES_URL (stopped when this shell ends)"
  "${SHELL:-bash}"
else
  # In the background, so that a signal to this script runs the trap at once
  # (bash runs traps only between commands) and stops the command too.
  "$@" &
  child=$!
  status=0
  wait "$child" || status=$?
  child=""
  exit "$status"
fi
