#!/usr/bin/env bash
# Every case of paced_listener.py for WAV and FLAC, in one run: the two 20-minute drift runs
# side by side, the short cases one after another meanwhile, all from one private PulseAudio
# playing one time code. Everything runs in a network namespace of its own whose loopback has a
# LAN's MTU (1500 bytes), so that the listeners' TCP behaves as on a LAN rather than with
# loopback's 64 KiB segments.
#
#   BIN=build/bench/bench/bench_pipeline OUT=bench/results/paced.jsonl bench/paced_campaign.sh
set -euo pipefail
cd "$(dirname "$0")/.."
export BIN=${BIN:-build/bench/bench/bench_pipeline}
export OUT=${OUT:-bench/results/paced.jsonl}
export KELMORA_SOUND_SERVERS_STATE=${KELMORA_SOUND_SERVERS_STATE:-$PWD/build/paced-sound-servers.state}
eval "$(scripts/sound-servers start)"
trap 'scripts/sound-servers stop' EXIT
export PULSE_SERVER=$KELMORA_TEST_PULSE_SERVER

unshare --net --map-root-user bash -c '
  set -euo pipefail
  ip link set lo mtu 1500 up
  python3 bench/paced_listener.py play & player=$!
  sleep 2
  python3 bench/paced_listener.py run --player off --binary "$BIN" --format wav --case drift --port 18400 --out "$OUT" &
  wav=$!
  python3 bench/paced_listener.py run --player off --binary "$BIN" --format flac --case drift --port 18401 --out "$OUT" &
  flac=$!
  for case in hiccup stop5 gone stalls; do
    for format in wav flac; do
      python3 bench/paced_listener.py run --player off --binary "$BIN" --format $format --case $case --port 18402 \
        --out "$OUT"
    done
  done
  wait $wav $flac
  kill $player
  wait $player || true
'
python3 bench/paced_listener.py summarize "$OUT"
