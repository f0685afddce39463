#!/usr/bin/env bash
# The game server on a token-only GET endpoint (SQLite) against nginx answering the same reply
# as a fixed 200, both pinned to the same cores and driven by the same wrk load from other
# cores. Prints requests per second of both and their ratio, per round and the median.
#
#   bench/server_vs_nginx.sh                     uses build/release
#   BUILD=/path/to/build CORES=0-3 WRK_CORES=4-11 THREADS=8 CONNECTIONS=64 DURATION=10 ROUNDS=3 \
#   PATH_UNDER_TEST=/levelGame/physical/recovery bench/server_vs_nginx.sh
#
# Everything runs on 127.0.0.1 from a scratch directory of its own (nginx gets its own config
# there; nothing of the system's is read or written), and both servers are stopped by their pid.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD:-$root/build/release}"
# Four cores for the servers and eight for wrk where there are enough, else half and half.
ncpu="$(nproc)"
if ((ncpu >= 12)); then
  cores="${CORES:-0-3}"
  wrk_cores="${WRK_CORES:-4-11}"
else
  half=$((ncpu / 2 > 0 ? ncpu / 2 : 1))
  cores="${CORES:-0-$((half - 1))}"
  wrk_cores="${WRK_CORES:-$half-$((ncpu > 1 ? ncpu - 1 : 0))}"
fi
threads="${THREADS:-8}"
connections="${CONNECTIONS:-64}"
duration="${DURATION:-10}"
rounds="${ROUNDS:-3}"
path="${PATH_UNDER_TEST:-/levelGame/physical/recovery}"

say() { printf '[server_vs_nginx] %s\n' "$*" >&2; }
for tool in nginx wrk taskset curl; do
  command -v "$tool" >/dev/null || { say "$tool is not installed"; exit 1; }
done
for program in pebblequest-server bench_server; do
  [[ -x "$build/$program" ]] || { say "$build/$program is not built (./pebble build release)"; exit 1; }
done

# Number of cores in a taskset list such as 0-3,6.
count_cores() {
  local n=0 part
  IFS=',' read -ra parts <<<"$1"
  for part in "${parts[@]}"; do
    if [[ "$part" == *-* ]]; then n=$((n + ${part#*-} - ${part%-*} + 1)); else n=$((n + 1)); fi
  done
  echo "$n"
}
workers="$(count_cores "$cores")"

dir="$(mktemp -d "${TMPDIR:-/tmp}/pq-nginx-bench-XXXXXX")"
nginx_pid=""
server_pid=""
cleanup() {
  [[ -n "$nginx_pid" ]] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null || true
  [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

# A loopback port no socket uses (listening or connected); bound by nginx right after.
free_port() {
  local port
  for _ in $(seq 1 50); do
    port=$((20000 + RANDOM % 40000))
    if ! ss -Htan "sport = :$port" | grep -q .; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

# ---- the game server
"$build/pebblequest-server" keygen --data-dir "$dir/data" >/dev/null
printf '{"logLevel": "warn", "db": "sqlite"}\n' >"$dir/server.json"
taskset -c "$cores" "$build/pebblequest-server" serve --data-dir "$dir/data" --listen 127.0.0.1:0 \
  --config "$dir/server.json" >"$dir/server.out" 2>"$dir/server.err" &
server_pid=$!
server_port=""
for _ in $(seq 1 100); do
  server_port="$(sed -n 's|^listening on http://127\.0\.0\.1:\([0-9]*\)$|\1|p' "$dir/server.out")"
  [[ -n "$server_port" ]] && break
  kill -0 "$server_pid" 2>/dev/null || { say "the server stopped: $(cat "$dir/server.err")"; exit 1; }
  sleep 0.1
done
[[ -n "$server_port" ]] || { say "the server did not start"; exit 1; }
token="$("$build/bench_server" token --server "http://127.0.0.1:$server_port" \
  --public-key "$dir/data/rsa_public.b64" --device '"bench-nginx"')"
reply="$(curl -s -H "token: $token" "http://127.0.0.1:$server_port$path")"
[[ "$reply" == '{"code":1'* ]] || { say "the server refused $path: $reply"; exit 1; }
[[ "$reply" != *"'"* ]] || { say "the reply holds a quote nginx cannot take: $reply"; exit 1; }

# ---- nginx with the same reply
nginx_port="$(free_port)" || { say "no free loopback port"; exit 1; }
mkdir -p "$dir/nginx"
cat >"$dir/nginx/nginx.conf" <<EOF
daemon off;
worker_processes $workers;
pid $dir/nginx/nginx.pid;
error_log $dir/nginx/error.log warn;
events { worker_connections 4096; }
http {
  access_log off;
  keepalive_requests 100000000;
  keepalive_timeout 60s;
  client_body_temp_path $dir/nginx/body;
  proxy_temp_path $dir/nginx/proxy;
  fastcgi_temp_path $dir/nginx/fastcgi;
  uwsgi_temp_path $dir/nginx/uwsgi;
  scgi_temp_path $dir/nginx/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    location / {
      default_type "application/json; charset=utf-8";
      return 200 '$reply';
    }
  }
}
EOF
taskset -c "$cores" nginx -p "$dir/nginx" -e "$dir/nginx/error.log" -c "$dir/nginx/nginx.conf" &
nginx_pid=$!
for _ in $(seq 1 50); do
  curl -s -o /dev/null "http://127.0.0.1:$nginx_port/" && break
  kill -0 "$nginx_pid" 2>/dev/null || { say "nginx stopped: $(cat "$dir/nginx/error.log")"; exit 1; }
  sleep 0.1
done
[[ "$(curl -s -H "token: $token" "http://127.0.0.1:$nginx_port$path")" == "$reply" ]] ||
  { say "nginx does not answer with the server's reply"; exit 1; }

# ---- the load: the token header on every request; replies that are not code 1 (or the health
# check's "ok") are counted.
cat >"$dir/load.lua" <<EOF
wrk.method = "GET"
wrk.headers["token"] = "$token"
local threads = {}
function setup(thread) table.insert(threads, thread) end
function init(args) refused = 0 end
function response(status, headers, body)
  if status ~= 200 or (body ~= "ok" and string.sub(body, 1, 9) ~= '{"code":1') then refused = refused + 1 end
end
function done(summary, latency, requests)
  local n = 0
  for _, t in ipairs(threads) do n = n + t:get("refused") end
  io.write(string.format("not code 1: %d\n", n))
end
EOF

# Requests per second of one wrk run, after the run's own output went to the log.
measure() {
  local url="$1" seconds="$2" out
  out="$(taskset -c "$wrk_cores" wrk -t"$threads" -c"$connections" -d"${seconds}s" --latency -s "$dir/load.lua" "$url")"
  printf '%s\n' "$out" >>"$dir/wrk.log"
  local refused
  refused="$(printf '%s\n' "$out" | sed -n 's/^not code 1: \([0-9]*\)$/\1/p')"
  if [[ "${refused:-1}" != "0" ]] || printf '%s\n' "$out" | grep -q "Non-2xx"; then
    say "$url: replies that are not code 1: ${refused:-?}"
    printf '%s\n' "$out" >&2
    exit 1
  fi
  printf '%s\n' "$out" | awk '/^Requests\/sec:/ {print $2}'
}
p99() { awk '/^ +99%/ {v=$2} END {print v}' <<<"$(tail -n 40 "$dir/wrk.log")"; }
cpu_seconds() { awk '{print ($14 + $15) / '"$(getconf CLK_TCK)"'}' "/proc/$1/stat"; }
# nginx works in the children of its master process.
nginx_cpu_seconds() {
  local total=0 pid
  for pid in $(cat "/proc/$nginx_pid/task/"*/children 2>/dev/null) "$nginx_pid"; do
    total="$(awk -v t="$total" '{print t + ($14 + $15) / '"$(getconf CLK_TCK)"'}' "/proc/$pid/stat" 2>/dev/null || echo "$total")"
  done
  echo "$total"
}

say "cores $cores for both servers ($workers nginx workers), wrk on $wrk_cores: $threads threads," \
  "$connections connections, ${duration}s per run, $rounds rounds, GET $path"
measure "http://127.0.0.1:$nginx_port$path" 2 >/dev/null
measure "http://127.0.0.1:$server_port$path" 2 >/dev/null
ratios=()
health_ratios=()
cpu_ratios=()
for round in $(seq 1 "$rounds"); do
  ncpu0="$(nginx_cpu_seconds)"
  nginx_rps="$(measure "http://127.0.0.1:$nginx_port$path" "$duration")"
  nginx_p99="$(p99)"
  ncpu1="$(nginx_cpu_seconds)"
  cpu0="$(cpu_seconds "$server_pid")"
  server_rps="$(measure "http://127.0.0.1:$server_port$path" "$duration")"
  server_p99="$(p99)"
  cpu1="$(cpu_seconds "$server_pid")"
  # The same server on its health check: HTTP alone, no session, database or JSON. What the
  # HTTP layer leaves for the rest.
  health_rps="$(measure "http://127.0.0.1:$server_port/healthz" "$duration")"
  ratio="$(awk -v s="$server_rps" -v n="$nginx_rps" 'BEGIN {printf "%.3f", s / n}')"
  health_ratio="$(awk -v s="$health_rps" -v n="$nginx_rps" 'BEGIN {printf "%.3f", s / n}')"
  # The same comparison in CPU time per request: what the ratio would be with the cores busy
  # and to themselves (other work on the machine shows up as cores that are not busy).
  nginx_us="$(awk -v a="$ncpu0" -v b="$ncpu1" -v r="$nginx_rps" -v d="$duration" 'BEGIN {printf "%.1f", (b - a) / (r * d) * 1e6}')"
  server_us="$(awk -v a="$cpu0" -v b="$cpu1" -v r="$server_rps" -v d="$duration" 'BEGIN {printf "%.1f", (b - a) / (r * d) * 1e6}')"
  cpu_ratio="$(awk -v n="$nginx_us" -v s="$server_us" 'BEGIN {printf "%.3f", (s > 0 ? n / s : 0)}')"
  ratios+=("$ratio")
  health_ratios+=("$health_ratio")
  cpu_ratios+=("$cpu_ratio")
  printf 'round %d: nginx %s requests/s (p99 %s, %.2f cores busy, %s us CPU each), pebblequest-server %s requests/s (p99 %s, %.2f cores busy, %s us CPU each), ratio %s, in CPU time %s; its /healthz %s requests/s, ratio %s\n' \
    "$round" "$nginx_rps" "$nginx_p99" "$(awk -v a="$ncpu0" -v b="$ncpu1" -v d="$duration" 'BEGIN {print (b - a) / d}')" \
    "$nginx_us" "$server_rps" "$server_p99" \
    "$(awk -v a="$cpu0" -v b="$cpu1" -v d="$duration" 'BEGIN {print (b - a) / d}')" "$server_us" "$ratio" "$cpu_ratio" \
    "$health_rps" "$health_ratio"
done
median() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {print v[int((NR + 1) / 2)]}'; }
printf 'ratio pebblequest-server / nginx on GET %s, median of %d rounds: %s (target 0.40)\n' "$path" "$rounds" \
  "$(median "${ratios[@]}")"
printf 'ratio pebblequest-server GET /healthz / nginx, median: %s\n' "$(median "${health_ratios[@]}")"
printf 'ratio in CPU time per request (nginx / pebblequest-server), median: %s\n' "$(median "${cpu_ratios[@]}")"
