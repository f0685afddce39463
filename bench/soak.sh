#!/usr/bin/env bash
# A soak: the same players play the game server (SQLite) for a long while, and the server's
# memory (RSS) and the players' p99 latency are compared at the start and at the end. The load
# generator runs one minute at a time with the same run id, so the same players go on playing;
# a line is printed per minute, with the machine's load average beside it (figures taken on a
# busy machine are worth less).
#
#   bench/soak.sh                    64 players for 10 minutes, build/release
#   BUILD=/path/to/build PLAYERS=64 MINUTES=10 bench/soak.sh
#   taskset -c 8-11 bench/soak.sh      on four cores only (the server and the players share them)
#
# Everything runs on 127.0.0.1 from a scratch directory of its own; the server is stopped by
# its pid.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD:-$root/build/release}"
players="${PLAYERS:-64}"
minutes="${MINUTES:-10}"

say() { printf '[soak] %s\n' "$*" >&2; }
for program in pebblequest-server pebblequest-loadgen; do
  [[ -x "$build/$program" ]] || { say "$build/$program is not built (./pebble build release)"; exit 1; }
done

scratch="$(mktemp -d)"
server_pid=""
cleanup() {
  [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

"$build/pebblequest-server" keygen --data-dir "$scratch/data" >/dev/null
# All the players come from 127.0.0.1: the per-address and per-device limits are off here.
cat >"$scratch/server.json" <<EOF
{"logLevel": "warn", "http": {"peerSharePercent": 100},
 "limits": {"guestsPerAddress": {"burst": 0}, "guestsPerDevice": {"burst": 0},
            "sessionsPerAddress": {"burst": 0}, "sessionsPerDevice": {"burst": 0}}}
EOF
"$build/pebblequest-server" serve --data-dir "$scratch/data" --listen 127.0.0.1:0 --config "$scratch/server.json" \
  >"$scratch/out" 2>"$scratch/err" &
server_pid=$!
url=""
for _ in $(seq 1 100); do
  url=$(sed -n 's/^listening on \(http:[^ ]*\).*/\1/p' "$scratch/out")
  [[ -n "$url" ]] && break
  sleep 0.1
done
[[ -n "$url" ]] || { say "the server did not start: $(cat "$scratch/err")"; exit 1; }

rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$server_pid/status"; }
run_id="soak-$$"
say "$players players for $minutes minutes against $url"
printf '%-7s %12s %10s %10s %10s  %s\n' minute requests/s p50_ms p99_ms rss_MiB "load average (1, 5, 15 min)"
first_p99="" last_p99="" first_rss="" last_rss=""
for minute in $(seq 1 "$minutes"); do
  report=$("$build/pebblequest-loadgen" --server "$url" --public-key "$scratch/data/rsa_public.b64" \
    --players "$players" --seconds 60 --max-requests 100000000 --run-id "$run_id") || {
    say "the load generator reported errors in minute $minute:"
    printf '%s\n' "$report" >&2
    exit 1
  }
  rate=$(sed -n 's/^requests: .* = \([0-9.]*\) requests\/s.*/\1/p' <<<"$report")
  p50=$(sed -n 's/^latency: p50 \([0-9.]*\) ms.*/\1/p' <<<"$report")
  p99=$(sed -n 's/^latency: p50 [0-9.]* ms, p99 \([0-9.]*\) ms.*/\1/p' <<<"$report")
  rss=$(awk -v kb="$(rss_kb)" 'BEGIN {printf "%.1f", kb / 1024}')
  printf '%-7s %12s %10s %10s %10s  %s\n' "$minute" "$rate" "$p50" "$p99" "$rss" "$(cut -d' ' -f1-3 /proc/loadavg)"
  [[ -z "$first_p99" ]] && first_p99=$p99 && first_rss=$rss
  last_p99=$p99
  last_rss=$rss
done
printf 'start: p99 %s ms, RSS %s MiB; end: p99 %s ms, RSS %s MiB\n' "$first_p99" "$first_rss" "$last_p99" "$last_rss"
