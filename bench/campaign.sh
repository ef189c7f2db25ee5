#!/usr/bin/env bash
# One benchmark campaign: ffmpeg, an older build of bench_pipeline (BEFORE) and the current one
# (AFTER), alternating round by round on one private sound daemon and one test signal.
#
#   taskset -c 12-15 bench/campaign.sh [all|cpu1]
#
#   all   daemon baseline; CPU of WAV, FLAC, MP3 with one client and FLAC with eight, ROUNDS
#         rounds each; the no-listener floor (ours only); click latency per format, ROUNDS
#         rounds with seeds 1…ROUNDS; a late join (connect after 5 s) for WAV and FLAC; the
#         daemon baseline again
#   cpu1  only the one-client CPU rounds and the floor, rounds FIRST…ROUNDS (more repeats for a
#         large spread), and the daemon baseline at the end
#
# Everything it starts inherits the affinity it is run with. Environment: PEER (the peer
# harness folder with pulse.sh, bench.py, latency.py), BEFORE and AFTER (bench_pipeline
# binaries), AFTER_LABEL (the peer name of AFTER in the JSON lines, kelmora-after), OUT (JSON
# lines), ROUNDS (3), FIRST (1).
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
P=${PEER:?PEER: the peer harness folder}
BEFORE=${BEFORE:?BEFORE: the older bench_pipeline}
AFTER=${AFTER:-$HERE/../build/bench/bench/bench_pipeline}
AFTER_LABEL=${AFTER_LABEL:-kelmora-after}
OUT=${OUT:-$HERE/results/campaign.jsonl}
ROUNDS=${ROUNDS:-3}
FIRST=${FIRST:-1}
PHASE=${1:-all}
case "$PHASE" in all | cpu1) ;; *) echo "usage: $0 [all|cpu1]" >&2; exit 2 ;; esac
log() { echo "$(date +%T) $*" >&2; }
ours() { # ours LABEL BINARY PORT ARGS...
    local label=$1 binary=$2 port=$3
    shift 3
    python3 "$HERE/measure_pipeline.py" "$@" --binary "$binary" --port "$port" --label "$label" \
        --repeats 1 --out "$OUT" >/dev/null 2>>/tmp/campaign-ours.log
}
cpu_round() { # cpu_round FORMAT CLIENTS
    local f=$1 n=$2
    log "cpu $f x$n ffmpeg"
    "$P/bench.py" cpu --peer ffmpeg --format "$f" --clients "$n" --duration 30 --repeats 1 --out "$OUT" >/dev/null
    log "cpu $f x$n before"
    ours kelmora-before "$BEFORE" 18300 cpu --format "$f" --clients "$n" --duration 30
    log "cpu $f x$n after"
    ours "$AFTER_LABEL" "$AFTER" 18310 cpu --format "$f" --clients "$n" --duration 30
}
latency_round() { # latency_round FORMAT SEED CONNECT_DELAY
    local f=$1 seed=$2 delay=$3
    log "latency $f seed $seed delay $delay ffmpeg"
    "$P/bench.py" latency --peer ffmpeg --format "$f" --seed "$seed" --connect-delay "$delay" --repeats 1 \
        --out "$OUT" >/dev/null 2>>/tmp/campaign-latency.log
    log "latency $f seed $seed delay $delay before"
    ours kelmora-before "$BEFORE" 18300 latency --format "$f" --seed "$seed" --connect-delay "$delay" \
        --latency-script "$P/latency.py"
    log "latency $f seed $seed delay $delay after"
    ours "$AFTER_LABEL" "$AFTER" 18310 latency --format "$f" --seed "$seed" --connect-delay "$delay" \
        --latency-script "$P/latency.py"
}

"$P/pulse.sh" stop >/dev/null 2>&1 || true
"$P/pulse.sh" start
eval "$("$P/pulse.sh" env)"
sleep 3
if [ "$PHASE" = all ]; then
    log baseline
    "$P/bench.py" baseline --duration 30 --repeats 3 --out "$OUT" >/dev/null
    settings=("wav 1" "flac 1" "mp3 1" "flac 8")
else
    settings=("wav 1" "flac 1" "mp3 1")
fi
for setting in "${settings[@]}"; do
    read -r format clients <<<"$setting"
    for r in $(seq "$FIRST" "$ROUNDS"); do cpu_round "$format" "$clients"; done
done
for r in $(seq "$FIRST" "$ROUNDS"); do
    log "floor before"
    ours kelmora-before "$BEFORE" 18300 cpu --format wav --clients 0 --duration 30
    log "floor after"
    ours "$AFTER_LABEL" "$AFTER" 18310 cpu --format wav --clients 0 --duration 30
done
if [ "$PHASE" = all ]; then
    "$P/pulse.sh" signal-stop
    sleep 2
    for f in wav flac mp3; do
        for r in $(seq "$FIRST" "$ROUNDS"); do latency_round $f "$r" 0; done
    done
    for f in wav flac; do latency_round $f 1 5; done
    "$P/pulse.sh" signal-start
fi
log "baseline again"
"$P/bench.py" baseline --duration 30 --repeats 3 --out "$OUT" >/dev/null
"$P/pulse.sh" stop
log "campaign finished"
