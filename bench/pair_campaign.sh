#!/usr/bin/env bash
# Two builds of bench_pipeline against each other, without the peers: the CPU of WAV and FLAC
# with one listener and FLAC with eight (20 s windows after a 3 s warm-up), then the click
# latency of WAV and FLAC, round by round on one private sound daemon, the order of the two
# builds swapped every round.
#
#   taskset -c 7-10 bench/pair_campaign.sh [cpu|latency|all]
#
# Everything it starts inherits the affinity it is run with. Environment: PEER (the peer harness
# folder with pulse.sh and latency.py), BEFORE and AFTER (bench_pipeline binaries), BEFORE_LABEL
# and AFTER_LABEL (their peer names in the JSON lines), OUT (JSON lines), ROUNDS (the round
# numbers, "1 2 3"; a latency round's number is its seed), PERF_RUN (the daemon's folder).
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
P=${PEER:?PEER: the peer harness folder}
BEFORE=${BEFORE:?BEFORE: the older bench_pipeline}
AFTER=${AFTER:-$HERE/../build/bench/bench/bench_pipeline}
BEFORE_LABEL=${BEFORE_LABEL:-kelmora-before}
AFTER_LABEL=${AFTER_LABEL:-kelmora-after}
OUT=${OUT:-$HERE/results/pair.jsonl}
ROUNDS=${ROUNDS:-1 2 3}
PHASE=${1:-all}
case "$PHASE" in all | cpu | latency) ;; *) echo "usage: $0 [cpu|latency|all]" >&2; exit 2 ;; esac
export PERF_RUN=${PERF_RUN:-/tmp/pair-campaign/run}
log() { echo "$(date +%T) $*" >&2; }
one() { # one LABEL BINARY PORT ARGS...
    local label=$1 binary=$2 port=$3
    shift 3
    python3 "$HERE/measure_pipeline.py" "$@" --binary "$binary" --port "$port" --label "$label" \
        --repeats 1 --no-perf --out "$OUT" >/dev/null 2>>"$PERF_RUN/ours.log"
}
pair() { # pair ROUND ARGS...: both builds, BEFORE first in odd rounds
    local round=$1
    shift
    local sides=("$BEFORE_LABEL $BEFORE 18520" "$AFTER_LABEL $AFTER 18530")
    ((round % 2)) || sides=("${sides[1]}" "${sides[0]}")
    for side in "${sides[@]}"; do
        read -r label binary port <<<"$side"
        log "$label $*"
        one "$label" "$binary" "$port" "$@"
    done
}

"$P/pulse.sh" stop >/dev/null 2>&1 || true
"$P/pulse.sh" start
trap '"$P/pulse.sh" stop' EXIT
eval "$("$P/pulse.sh" env)"
sleep 3
if [ "$PHASE" != latency ]; then
    for r in $ROUNDS; do
        pair "$r" cpu --format wav --clients 1 --duration 20
        pair "$r" cpu --format flac --clients 1 --duration 20
        pair "$r" cpu --format flac --clients 8 --duration 20
    done
fi
if [ "$PHASE" != cpu ]; then
    "$P/pulse.sh" signal-stop
    for r in $ROUNDS; do
        pair "$r" latency --format wav --seed "$r" --latency-script "$P/latency.py"
        pair "$r" latency --format flac --seed "$r" --latency-script "$P/latency.py"
    done
fi
log done
