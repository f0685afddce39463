# A throwaway PostgreSQL cluster for the benchmarks, sourced by them (not run on its own):
#
#   source bench/pg_cluster.sh
#   pg_cluster_start DIR CORES     initdb into DIR/pg, start it on a free loopback port, pinned
#                                  to CORES (a taskset list; empty: anywhere); sets pg_uri
#   pg_cluster_stop                stops it by its postmaster's pid (the EXIT trap should call it)
#   pg_cluster_missing             true (and says why) when the PostgreSQL binaries are absent
#
# As root the cluster runs as the user "nobody" (PostgreSQL refuses root). fsync stays on and
# synchronous_commit is PostgreSQL's default, so a commit waits for its log to reach the disk, as
# SQLite's full synchronous mode does.

pg_bin="${PG_BIN:-/usr/lib/postgresql/15/bin}"
pg_dir=""
pg_uri=""
pg_pid=""
pg_port=""
pg_user=""

pg_cluster_missing() {
  [[ -x "$pg_bin/initdb" && -x "$pg_bin/pg_ctl" && -x "$pg_bin/postgres" ]] && return 1
  printf 'PostgreSQL binaries not found in %s (set PG_BIN, or install the package postgresql)\n' "$pg_bin" >&2
  return 0
}

pg_as_user() { if [[ -n "$pg_user" ]]; then runuser -u "$pg_user" -- "$@"; else "$@"; fi; }

pg_cluster_start() {
  local base="$1" cores="$2" port
  pg_dir="$base/pg"
  mkdir -p "$pg_dir"
  if [[ "$(id -u)" == 0 ]]; then
    pg_user=nobody
    chown "$pg_user" "$pg_dir"
    chmod 755 "$base"
  fi
  pg_as_user "$pg_bin/initdb" -D "$pg_dir/data" -A trust -U postgres -E UTF8 --locale=C >"$pg_dir/initdb.log" 2>&1 ||
    { cat "$pg_dir/initdb.log" >&2; return 1; }
  for _ in 1 2 3 4; do
    port=$((20000 + RANDOM % 40000))
    ss -Htan "sport = :$port" | grep -q . && continue
    local pin=()
    [[ -n "$cores" ]] && pin=(taskset -c "$cores")
    # shared_buffers and max_connections fit three servers of many workers each.
    pg_as_user "${pin[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/log" -w -t 60 \
      -o "-c listen_addresses=127.0.0.1 -p $port -c unix_socket_directories=$pg_dir -c max_connections=300 -c shared_buffers=256MB" \
      start >/dev/null 2>&1 || continue
    pg_pid="$(head -1 "$pg_dir/data/postmaster.pid")"
    pg_port="$port"
    pg_uri="postgresql://postgres@127.0.0.1:$port/postgres"
    return 0
  done
  cat "$pg_dir/log" >&2 2>/dev/null
  return 1
}

# A fresh database in the cluster; prints its address.
pg_cluster_database() {
  local name="$1"
  pg_as_user "$pg_bin/psql" -q -h 127.0.0.1 -p "$pg_port" -U postgres -d postgres -c "CREATE DATABASE $name" \
    >/dev/null 2>&1 || return 1
  printf 'postgresql://postgres@127.0.0.1:%s/%s\n' "$pg_port" "$name"
}

pg_cluster_stop() {
  [[ -n "$pg_pid" ]] || return 0
  # SIGINT is PostgreSQL's fast shutdown; wait until the postmaster is gone.
  kill -INT "$pg_pid" 2>/dev/null || true
  for _ in $(seq 1 100); do
    kill -0 "$pg_pid" 2>/dev/null || break
    sleep 0.1
  done
  pg_pid=""
}
