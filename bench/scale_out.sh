#!/usr/bin/env bash
# The game server on PostgreSQL: first one process on SQLite against one on PostgreSQL (the same
# cores, the same players), then 1 and 3 processes on one PostgreSQL database behind nginx as
# the load balancer, each process on cores of its own. The load generator plays the players and
# the figure compared is its rate of enveloped POSTs; the ratios come from this one run.
#
#   bench/scale_out.sh                     uses build/release
#   BUILD=/path/to/build PLAYERS=64 SCALE_PLAYERS=512 SECONDS_EACH=20 STORE_CORES=0-3 CORES_EACH=1 \
#   bench/scale_out.sh
#   STAGES=stores bench/scale_out.sh       only SQLite against PostgreSQL (or STAGES=scale)
#
# Core plan (taskset lists, all overridable): the store comparison's server on STORE_CORES; the
# scaled servers on SERVER_CORES (the first CORES_EACH of them for one process, the next ones
# for the second and third), PostgreSQL on PG_CORES (idle while SQLite is measured), nginx
# on NGINX_CORES, the load generator on LOAD_CORES. Everything listens on 127.0.0.1 from a
# scratch directory of its own (nginx and PostgreSQL get their own configuration and data
# there; nothing of the system's is read or written) and is stopped by its pid at the end.
# Exits 0 with a message when nginx or PostgreSQL is not installed.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD:-$root/build/release}"
players="${PLAYERS:-64}"
scale_players="${SCALE_PLAYERS:-512}"
seconds="${SECONDS_EACH:-20}"
think_ms="${THINK_MS:-250}"
ramp_seconds="${RAMP_SECONDS:-2}"
each="${CORES_EACH:-1}"
stages="${STAGES:-stores scale}"
store_cores="${STORE_CORES:-0-3}"
server_cores="${SERVER_CORES:-0-5}"
pg_cores="${PG_CORES:-6-8}"
nginx_cores="${NGINX_CORES:-9-10}"
load_cores="${LOAD_CORES:-11-14}"

say() { printf '[scale_out] %s\n' "$*" >&2; }
source "$root/bench/pg_cluster.sh"
if pg_cluster_missing; then
  say "skipped: PostgreSQL is not installed"
  exit 0
fi
command -v nginx >/dev/null || { say "skipped: nginx is not installed"; exit 0; }
for tool in taskset curl ss; do
  command -v "$tool" >/dev/null || { say "$tool is not installed"; exit 1; }
done
for program in pebblequest-server pebblequest-loadgen; do
  [[ -x "$build/$program" ]] || { say "$build/$program is not built (./pebble build release)"; exit 1; }
done
(($(nproc) >= 8)) || { say "skipped: needs at least 8 cores to give each part cores of its own"; exit 0; }

# The cores of a taskset list such as 0-5 or 0,2,4, one a line.
expand_cores() {
  local part
  IFS=',' read -ra parts <<<"$1"
  for part in "${parts[@]}"; do
    if [[ "$part" == *-* ]]; then seq "${part%-*}" "${part#*-}"; else echo "$part"; fi
  done
}
# Cores `from` (counted from 0) to `to` (excluded) of a list, as a taskset list.
slice_cores() {
  local picked
  picked="$(expand_cores "$1" | sed -n "$(($2 + 1)),$3p" | paste -sd,)"
  [[ -n "$picked" ]] || { say "the core list $1 has fewer than $3 cores"; return 1; }
  echo "$picked"
}
count_cores() { expand_cores "$1" | wc -l; }

dir="$(mktemp -d "${TMPDIR:-/tmp}/pq-scale-XXXXXX")"
server_pids=()
nginx_pid=""
stop_servers() {
  local pid
  for pid in "${server_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  server_pids=()
}
cleanup() {
  stop_servers
  [[ -n "$nginx_pid" ]] && { kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; }
  pg_cluster_stop
  rm -rf "$dir"
}
trap cleanup EXIT

"$build/pebblequest-server" keygen --data-dir "$dir/data" >/dev/null
key="$dir/data/rsa_public.b64"
pg_cluster_start "$dir" "$pg_cores" || { say "PostgreSQL did not start"; exit 1; }
say "PostgreSQL (pid $pg_pid) on cores $pg_cores at $pg_uri"

# The players all come from 127.0.0.1 (and, behind nginx, every connection comes from nginx's
# address), so the per-address and per-device limits and the per-address share of the
# connections are off here. $3: extra members.
config() {
  printf '{"logLevel": "warn", "db": "%s", "http": {"peerSharePercent": 100}, %s
   "limits": {"guestsPerAddress": {"burst": 0}, "guestsPerDevice": {"burst": 0},
   "sessionsPerAddress": {"burst": 0}, "sessionsPerDevice": {"burst": 0}}}\n' "$1" "${3:-}" >"$2"
}

# Starts a server on cores $1 with config $2 and sets server_url to its base address. (Not to
# be called in a command substitution: its pid must reach server_pids of this shell.)
server_url=""
start_server() {
  local cores="$1" conf="$2" n="${#server_pids[@]}" url=""
  taskset -c "$cores" "$build/pebblequest-server" serve --data-dir "$dir/data" --listen 127.0.0.1:0 \
    --config "$conf" >"$dir/server$n.out" 2>"$dir/server$n.err" &
  server_pids+=($!)
  for _ in $(seq 1 200); do
    url=$(sed -n 's/^listening on \(http:[^ ]*\).*/\1/p' "$dir/server$n.out")
    [[ -n "$url" ]] && break
    sleep 0.05
  done
  [[ -n "$url" ]] || { say "a server did not start: $(cat "$dir/server$n.err")"; return 1; }
  server_url="$url"
}

# CPU seconds used so far by the processes given and their children (PostgreSQL's backends,
# nginx's workers).
cpu_seconds() {
  local pid ticks=0 all=()
  for pid in "$@"; do
    all+=("$pid")
    all+=($(cat /proc/"$pid"/task/*/children 2>/dev/null))
  done
  for pid in "${all[@]}"; do
    [[ -r "/proc/$pid/stat" ]] || continue
    ticks=$((ticks + $(sed 's/.*) //' "/proc/$pid/stat" | awk '{print $12 + $13}')))
  done
  awk -v t="$ticks" -v hz="$(getconf CLK_TCK)" 'BEGIN {printf "%.2f", t / hz}'
}

# Runs the load generator against $1 (addresses, comma-separated) with $2 players; prints the
# report and, measured over its last seconds, the cores the servers, PostgreSQL, nginx and the
# load generator kept busy; fails when it counted any error. $4: each player's pause after an
# answer in ms (default 0: no pause, the players saturate the servers); $5: the seconds over
# which the players arrive (default 0: all at once).
load() {
  taskset -c "$load_cores" "$build/pebblequest-loadgen" --server "$1" --public-key "$key" --players "$2" \
    --seconds "$seconds" --run-id "$3" --think-ms "${4:-0}" --ramp-seconds "${5:-0}" >"$dir/load.out" 2>&1 &
  local load_pid=$! window=$((seconds > 4 ? seconds - 2 : 1)) t0 t1 before=() after=() part
  local parts=("${server_pids[*]}" "$pg_pid" "$nginx_pid" "$load_pid")
  sleep 1
  t0=$(date +%s.%N)
  for part in "${parts[@]}"; do before+=("$(cpu_seconds $part)"); done
  sleep "$window"
  t1=$(date +%s.%N)
  for part in "${parts[@]}"; do after+=("$(cpu_seconds $part)"); done
  wait "$load_pid" || {
    say "the load generator reported errors:"
    cat "$dir/load.out" >&2
    return 1
  }
  cat "$dir/load.out"
  awk -v t0="$t0" -v t1="$t1" -v b="${before[*]}" -v a="${after[*]}" 'BEGIN {
    split(b, x, " "); split(a, y, " "); d = t1 - t0
    printf "cores busy: servers %.2f, PostgreSQL %.2f, nginx %.2f, load generator %.2f\n",
      (y[1] - x[1]) / d, (y[2] - x[2]) / d, (y[3] - x[3]) / d, (y[4] - x[4]) / d }'
}
cores_busy() { sed -n 's/^cores busy: \(.*\)/\1/p' <<<"$1"; }
posts_per_second() { sed -n 's/^posts: .* = \([0-9.]*\) enveloped.*/\1/p' <<<"$1"; }
post_p99() { sed -n 's/.*POST p99 \([0-9.]*\) ms.*/\1/p' <<<"$1"; }
p99() { sed -n 's/^latency: p50 [0-9.]* ms, p99 \([0-9.]*\) ms.*/\1/p' <<<"$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}'; }

say "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

if [[ " $stages " == *" stores "* ]]; then
  cores="$store_cores"
  say "stores: one process on cores $cores, $players players for $seconds s each, load generator on $load_cores"
  # SQLite as the server ships it (every commit synced to the disk) and with synchronous
  # "normal" (a commit survives a crash of the process, not a power cut); PostgreSQL with its
  # defaults (a commit waits for its log to be flushed, several commits share one flush).
  config "sqlite:$dir/stores-full.sqlite3" "$dir/sqlite.json"
  config "sqlite:$dir/stores-normal.sqlite3" "$dir/sqlite-normal.json" '"sqliteSynchronous": "normal",'
  config "$(pg_cluster_database stores)" "$dir/pg.json"
  declare -A rate
  for store in sqlite sqlite-normal pg; do
    start_server "$cores" "$dir/$store.json"
    url="$server_url"
    # The same players (the same run id) on both stores: each store signs them up afresh.
    report="$(load "$url" "$players" stores)"
    stop_servers
    rate[$store]="$(posts_per_second "$report")"
    printf '%-14s %8s POSTs/s  p99 %7s ms  POST p99 %7s ms  (cores busy: %s)\n' "$store" "${rate[$store]}" \
      "$(p99 "$report")" "$(post_p99 "$report")" "$(cores_busy "$report")"
  done
  printf 'PostgreSQL / SQLite enveloped POSTs: %s (target at least 0.80); against SQLite normal: %s\n' \
    "$(ratio "${rate[pg]}" "${rate[sqlite]}")" "$(ratio "${rate[pg]}" "${rate[sqlite-normal]}")"
fi

if [[ " $stages " == *" scale "* ]]; then
  # ---- nginx in front, its upstream rewritten for each configuration
  port=""
  for _ in $(seq 1 50); do
    port=$((20000 + RANDOM % 40000))
    ss -Htan "sport = :$port" | grep -q . || break
  done
  mkdir -p "$dir/nginx"
  nginx_conf() {
    local servers="" url
    for url in "$@"; do servers+="    server ${url#http://};"$'\n'; done
    cat >"$dir/nginx/nginx.conf" <<EOF
daemon off;
worker_processes $(count_cores "$nginx_cores");
pid $dir/nginx/nginx.pid;
error_log $dir/nginx/error.log warn;
events { worker_connections 8192; }
http {
  access_log off;
  keepalive_requests 100000000;
  keepalive_timeout 60s;
  client_body_temp_path $dir/nginx/body;
  proxy_temp_path $dir/nginx/proxy;
  fastcgi_temp_path $dir/nginx/fastcgi;
  uwsgi_temp_path $dir/nginx/uwsgi;
  scgi_temp_path $dir/nginx/scgi;
  upstream game {
$servers    keepalive 256;
  }
  server {
    listen 127.0.0.1:$port;
    location / {
      proxy_pass http://game;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_buffering off;
    }
  }
}
EOF
  }
  start_nginx() {
    taskset -c "$nginx_cores" nginx -p "$dir/nginx" -e "$dir/nginx/error.log" -c "$dir/nginx/nginx.conf" &
    nginx_pid=$!
    for _ in $(seq 1 100); do
      curl -s -o /dev/null "http://127.0.0.1:$port/healthz" && return 0
      kill -0 "$nginx_pid" 2>/dev/null || { say "nginx stopped: $(cat "$dir/nginx/error.log")"; return 1; }
      sleep 0.05
    done
    say "nginx did not answer"
    return 1
  }
  stop_nginx() {
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
    nginx_pid=""
  }

  config "$(pg_cluster_database scale)" "$dir/scale.json"
  say "scale: $scale_players players for $seconds s through nginx (cores $nginx_cores), $each core(s) a process"
  declare -A scaled
  for n in 1 3; do
    urls=()
    for ((i = 0; i < n; i++)); do
      cores="$(slice_cores "$server_cores" $((i * each)) $(((i + 1) * each)))"
      start_server "$cores" "$dir/scale.json"
      urls+=("$server_url")
    done
    nginx_conf "${urls[@]}"
    start_nginx
    report="$(load "http://127.0.0.1:$port" "$scale_players" "scale-$n")"
    stop_nginx
    stop_servers
    scaled[$n]="$(posts_per_second "$report")"
    printf '%s process(es) on %s core(s): %8s POSTs/s  p99 %7s ms  POST p99 %7s ms  (cores busy: %s)\n' "$n" \
      "$((n * each))" "${scaled[$n]}" "$(p99 "$report")" "$(post_p99 "$report")" "$(cores_busy "$report")"
  done
  printf '3 processes / 1 process enveloped POSTs: %s (target at least 2.5)\n' "$(ratio "${scaled[3]}" "${scaled[1]}")"

  # Players who never pause keep every server busy, and then latency is players ÷ throughput
  # whatever the server does. The same 512 players pausing as people do between taps measure
  # the latency of the three processes at a load they can carry.
  urls=()
  for ((i = 0; i < 3; i++)); do
    start_server "$(slice_cores "$server_cores" $((i * each)) $(((i + 1) * each)))" "$dir/scale.json"
    urls+=("$server_url")
  done
  nginx_conf "${urls[@]}"
  start_nginx
  report="$(load "http://127.0.0.1:$port" "$scale_players" "paced" "$think_ms" "$ramp_seconds")"
  stop_nginx
  stop_servers
  printf '3 processes, %s players arriving over %s s and pausing %s ms after each answer: %s requests/s  p99 %s ms  POST p99 %s ms (target p99 under 50)\n' \
    "$scale_players" "$ramp_seconds" "$think_ms" "$(sed -n 's/^requests: .* = \([0-9.]*\) requests\/s.*/\1/p' <<<"$report")" \
    "$(p99 "$report")" "$(post_p99 "$report")"
fi
say "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
