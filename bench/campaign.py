#!/usr/bin/env python3
"""One benchmark campaign on both sound servers: two builds of bench_pipeline against the peers
a user would run instead, round by round, with the sound servers' own cost in the same window.

    campaign.py run --new BIN --today BIN --out FILE [--rounds 3] [--duration 20] [--warmup 3]
                    [--servers pulseaudio,pipewire] [--phases cpu,latency] [--latency-script PATH]
    campaign.py summarize FILE...

run: starts the private sound servers of scripts/sound-servers (PulseAudio; PipeWire with
pipewire-pulse and WirePlumber), generates the music-like test signal of the peer harness
(sox: plucked chords I-vi-IV-V in two octaves re-strummed every 0.5 s, tremolo pink noise at
-28 dB; peak -3 dBFS) and, per round and server, plays it into the null sink "speakers" while
every configuration is measured with each of its peers in turn (the order rotates per round):

    baseline  nothing but the signal (at the start and the end of each server's block)
    wav1      WAV, one listener:  new, today, ffmpeg
    flac1     FLAC, one listener: new, today, ffmpeg
    flac8     FLAC, eight:        new, today, gst-pulsesrc, gst-pipewiresrc (PipeWire)
    floor     nobody listening:   new, today, parec, pw-record (PipeWire)

new and today are bench_pipeline binaries; on PipeWire they get PIPEWIRE_REMOTE. ffmpeg:
`-f pulse -fragment_size 3840 -i speakers.monitor`, WAV s16 or FLAC level 0 / 512-sample
frames / 24 bit, `-listen 1` (one process per listener). GStreamer: pulsesrc or pipewiresrc
(`target-object=speakers`, `stream.capture.sink=true`) into flacenc quality=0 blocksize=512
and tcpserversink (raw TCP). parec `--latency-msec=10`, pw-record `--latency 512`, both
recording speakers' monitor as float32 stereo 48 kHz into /dev/null.

Per window (after --warmup s): CPU (the run time of the threads of the peer's processes and
their descendants from /proc/*/task/*/schedstat, in ms per wall second = ms per second of
audio; utime+stime in clock ticks beside it, too coarse for the daemons' few ms), voluntary and
involuntary context
switches of all their threads per second (voluntary = wake-ups; by thread name for ours), peak
RSS, bytes per second per listener; and the same CPU and wake-ups of the sound server's daemons
(pulseaudio; pipewire, pipewire-pulse, wireplumber). latency: with the signal stopped, the peer
harness's click method (latency.py) against new and today, WAV and FLAC, seeds 1..rounds, and a
late join (the client connects 5 s after the start). One JSON object per window goes to --out.

summarize: medians [min-max] per server, configuration and peer; ratios of medians of the same
run, and the median of the per-round ratios; the goals of the campaign. Python standard library
only; run it pinned (taskset) on a quiet machine.
"""
import argparse
import json
import os
import signal
import socket
import statistics
import subprocess
import sys
import threading
import time
import urllib.parse

from measure_pipeline import delta, thread_rates

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
TICK = os.sysconf("SC_CLK_TCK")
DAEMONS = {"pulseaudio": ["pulseaudio"], "pipewire": ["pipewire", "pipewire-pulse", "wireplumber"]}
GST_FLAC = ("audioconvert ! audio/x-raw,format=S24LE ! flacenc quality=0 blocksize=512 max-lpc-order=0 "
            "mid-side-stereo=false ! tcpserversink host=127.0.0.1 port=%d")
FFMPEG_OUT = {
    "wav": ["-c:a", "pcm_s16le", "-f", "wav", "-content_type", "audio/wav"],
    "flac": ["-c:a", "flac", "-compression_level", "0", "-frame_size", "512", "-sample_fmt", "s32", "-f", "flac",
             "-content_type", "audio/flac"],
}
RAW = ["--format", "f32", "--rate", "48000", "--channels", "2"]
CONFIGS = [
    ("wav1", "wav", 1, ["new", "today", "ffmpeg"]),
    ("flac1", "flac", 1, ["new", "today", "ffmpeg"]),
    ("flac8", "flac", 8, ["new", "today", "gst-pulsesrc", "gst-pipewiresrc"]),
    ("floor", "wav", 0, ["new", "today", "parec", "pw-record"]),
]


# ------------------------------------------------------------------------------------- /proc
def stat_of(pid):
    text = open("/proc/%d/stat" % pid).read()
    fields = text[text.rindex(")") + 2:].split()
    return int(fields[1]), int(fields[11]) + int(fields[12])


def family(roots):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                children.setdefault(stat_of(int(entry))[0], []).append(int(entry))
            except (OSError, ValueError):
                pass
    found, todo = list(roots), list(roots)
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def counters(pids):
    """Per process: CPU time (nanoseconds of its threads' run time, and clock ticks), voluntary and
    involuntary switches, the voluntary ones by thread name, VmHWM."""
    result = {}
    for pid in pids:
        try:
            ticks = stat_of(pid)[1]
            hwm = 0
            for line in open("/proc/%d/status" % pid):
                if line.startswith("VmHWM:"):
                    hwm = int(line.split()[1])
            vol = invol = run = 0
            threads = {}
            for tid in os.listdir("/proc/%d/task" % pid):
                name = open("/proc/%d/task/%s/comm" % (pid, tid)).read().strip()
                run += int(open("/proc/%d/task/%s/schedstat" % (pid, tid)).read().split()[0])
                for line in open("/proc/%d/task/%s/status" % (pid, tid)):
                    if line.startswith("voluntary_ctxt_switches:"):
                        vol += int(line.split()[1])
                        threads[name] = threads.get(name, 0) + int(line.split()[1])
                    elif line.startswith("nonvoluntary_ctxt_switches:"):
                        invol += int(line.split()[1])
        except (OSError, ValueError):
            continue
        result[pid] = dict(ticks=ticks, run=run, vol=vol, invol=invol, threads=threads, hwm=hwm)
    return result


def listening(port):
    want = ":%04X" % port
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            for line in open(table).readlines()[1:]:
                fields = line.split()
                if fields[1].endswith(want) and fields[3] == "0A":
                    return True
        except OSError:
            pass
    return False


def wait_until(done, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if done():
            return True
        time.sleep(0.05)
    return False


# ----------------------------------------------------------------------------- sound servers
class SoundServers:
    """The private servers of scripts/sound-servers, with a state file of the campaign's own."""

    def __init__(self, directory):
        self.state = os.path.join(directory, "sound-servers.state")
        environment = dict(os.environ, KELMORA_SOUND_SERVERS_STATE=self.state)
        output = subprocess.run([os.path.join(ROOT, "scripts", "sound-servers"), "start"], env=environment,
                                capture_output=True, text=True, check=True).stdout
        self.variables = {}
        for line in output.splitlines():
            name, _, value = line.replace("export ", "", 1).partition("=")
            self.variables[name] = value.strip("'")
        self.address = {"pulseaudio": self.variables.get("KELMORA_TEST_PULSE_SERVER", ""),
                        "pipewire": self.variables.get("KELMORA_TEST_PIPEWIRE_SERVER", "")}
        self.remote = self.variables.get("KELMORA_TEST_PIPEWIRE_REMOTE", "")

    def environment(self, server):
        environment = dict(os.environ, PULSE_SERVER=self.address[server])
        environment.pop("PIPEWIRE_REMOTE", None)
        if server == "pipewire":
            environment["PIPEWIRE_REMOTE"] = self.remote
        return environment

    def daemons(self, server):
        """The daemon processes of `server` that the state file remembers."""
        found = []
        for line in open(self.state):
            fields = line.split()
            if len(fields) < 2 or fields[0] != "pid":
                continue
            try:
                name = open("/proc/%s/comm" % fields[1]).read().strip()
            except OSError:
                continue
            if name in DAEMONS[server]:
                found.append(int(fields[1]))
        return found

    def stop(self):
        environment = dict(os.environ, KELMORA_SOUND_SERVERS_STATE=self.state)
        subprocess.run([os.path.join(ROOT, "scripts", "sound-servers"), "stop"], env=environment)


class Signal:
    """The test signal (generated once) played into "speakers" until stopped."""

    def __init__(self, directory):
        self.path = os.path.join(directory, "music.wav")
        self.processes = []
        if not os.path.exists(self.path):
            self._generate(directory)

    def _generate(self, directory):
        parts = os.path.join(directory, "signal")
        os.makedirs(parts, exist_ok=True)
        chords = ["C3 E3 G3 C4", "A2 E3 A3 C4", "F2 C3 F3 A3", "G2 D3 G3 B3",
                  "C4 E4 G4 C5", "A3 E4 A4 C5", "F3 C4 F4 A4", "G3 D4 G4 B4"]
        files = []
        for index, chord in enumerate(chords):
            notes = chord.split()
            four, two = os.path.join(parts, "strum4.wav"), os.path.join(parts, "strum.wav")
            subprocess.run(["sox", "-n", "-r", "48000", "-c", "4", "-b", "32", "-e", "float", four, "synth", "0.5"]
                           + sum((["pluck", note] for note in notes), []), check=True)
            subprocess.run(["sox", four, "-c", "2", two, "remix", "1v0.27,2v0.21,3v0.15,4v0.06",
                            "1v0.06,2v0.15,3v0.21,4v0.27"], check=True)
            files.append(os.path.join(parts, "chord%d.wav" % index))
            subprocess.run(["sox", two, files[-1], "repeat", "7"], check=True)
        subprocess.run(["sox"] + files + [os.path.join(parts, "chords.wav")], check=True)
        noise = os.path.join(parts, "noise.wav")
        subprocess.run(["sox", "-n", "-r", "48000", "-c", "2", "-b", "32", "-e", "float", noise, "synth", "32",
                        "pinknoise", "tremolo", "4", "90", "vol", "0.04"], check=True)
        subprocess.run(["sox", "-m", os.path.join(parts, "chords.wav"), noise, "-b", "32", "-e", "float", self.path,
                        "gain", "-n", "-3"], check=True)

    def start(self, environment):
        source = subprocess.Popen(["sox", self.path, "-t", "raw", "-e", "float", "-b", "32", "-r", "48000", "-c", "2",
                                   "-", "repeat", "40"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        player = subprocess.Popen(["pacat", "--raw", "--format=float32le", "--rate=48000", "--channels=2", "-d",
                                   "speakers", "--latency-msec=50", "--client-name=testsignal", "--stream-name=music"],
                                  stdin=source.stdout, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  env=environment)
        source.stdout.close()
        self.processes = [source, player]

    def stop(self):
        for process in self.processes:
            if process.poll() is None:
                process.terminate()
        for process in self.processes:
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self.processes = []


# ------------------------------------------------------------------------------------- peers
class Peer:
    """One started peer: its processes and the URLs its listeners fetch."""

    def __init__(self, args, name, server, fmt, clients, environment, port, log):
        self.processes, self.urls = [], []
        binaries = {"new": args.new, "today": args.today}
        if name in binaries:
            process = subprocess.Popen([binaries[name], "--format", fmt, "--port", str(port)], stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=log, text=True, env=environment)
            self.processes.append(process)
            url = []
            reader = threading.Thread(target=lambda: url.append(process.stdout.readline().strip()), daemon=True)
            reader.start()
            reader.join(15)
            if not url or not url[0].startswith("http://"):
                self.stop()
                raise RuntimeError("%s printed no URL" % name)
            self.urls = [url[0]] * clients
        elif name == "ffmpeg":
            for i in range(clients):
                command = (["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "warning", "-c:a", "pcm_f32le", "-f",
                            "pulse", "-fragment_size", "3840", "-i", "speakers.monitor"] + FFMPEG_OUT[fmt]
                           + ["-listen", "1", "http://127.0.0.1:%d/live.%s" % (port + i, fmt)])
                self._spawn(command, environment, log, port + i)
                self.urls.append("http://127.0.0.1:%d/live.%s" % (port + i, fmt))
        elif name.startswith("gst-"):
            source = ("pulsesrc device=speakers.monitor" if name == "gst-pulsesrc"
                      else "pipewiresrc target-object=speakers stream-properties=props,stream.capture.sink=true")
            pipeline = source + " ! audio/x-raw,format=F32LE,rate=48000,channels=2 ! " + GST_FLAC % port
            self._spawn(["gst-launch-1.0", "-q"] + pipeline.split(), environment, log, port)
            self.urls = ["http://127.0.0.1:%d/" % port] * clients
        elif name == "parec":
            self._spawn(["parec", "-d", "speakers.monitor", "--latency-msec=10", "--raw", "--format=float32le",
                         "--rate=48000", "--channels=2"], environment, log)
        elif name == "pw-record":
            self._spawn(["pw-record", "--target", "speakers", "-P", "stream.capture.sink=true", "--latency", "512"]
                        + RAW + ["-"], environment, log)
        self.commands = [" ".join(process.args) for process in self.processes]

    def _spawn(self, command, environment, log, port=None):
        output = log if port else subprocess.DEVNULL
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=output, stderr=log, env=environment)
        self.processes.append(process)
        if port and not wait_until(lambda: listening(port), 10):
            self.stop()
            raise RuntimeError("%s did not listen on %d" % (command[0], port))

    def pids(self):
        return family([process.pid for process in self.processes if process.poll() is None])

    def stop(self):
        for process in self.processes:
            if process.poll() is None:
                process.send_signal(signal.SIGINT if process.args[0] == "gst-launch-1.0" else signal.SIGTERM)
        for process in self.processes:
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


class Listener(threading.Thread):
    """A plain-socket client: GET, then counts the body bytes (all bytes for raw TCP)."""

    def __init__(self, url):
        super().__init__(daemon=True)
        self.url, self.body, self.head, self.error = url, 0, None, None
        self.finish, self.ready = threading.Event(), threading.Event()

    def run(self):
        parts = urllib.parse.urlsplit(self.url)
        try:
            with socket.create_connection((parts.hostname, parts.port), timeout=5) as connection:
                connection.settimeout(0.5)
                connection.sendall(("GET %s HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n"
                                    % (parts.path or "/", parts.netloc)).encode())
                self.ready.set()
                pending = b""
                while not self.finish.is_set():
                    try:
                        data = connection.recv(65536)
                    except socket.timeout:
                        continue
                    if not data:
                        self.error = "end of stream"
                        return
                    if self.head is None:
                        pending += data
                        if len(pending) >= 5 and not pending.startswith(b"HTTP/"):
                            self.head, data = "raw", pending
                        elif b"\r\n\r\n" in pending:
                            head, _, data = pending.partition(b"\r\n\r\n")
                            self.head = head.decode("latin1")
                        else:
                            continue
                    self.body += len(data)
        except OSError as error:
            self.error = str(error)
            self.ready.set()


# ---------------------------------------------------------------------------------- measuring
PORTS = iter(range(10**6))


def next_port():
    """A port of its own for each window (ffmpeg listens on one per listener)."""
    return 19500 + 10 * (next(PORTS) % 100)


def measure(args, servers, server, config, peer_name, round_number, log):
    name, fmt, clients, _ = config
    environment = servers.environment(server)
    port = next_port()
    peer = Peer(args, peer_name, server, fmt, clients, environment, port, log) if peer_name != "baseline" else None
    listeners = [Listener(url) for url in (peer.urls if peer else [])]
    try:
        for listener in listeners:
            listener.start()
        for listener in listeners:
            listener.ready.wait(10)
        time.sleep(args.warmup)
        daemons = servers.daemons(server)
        bytes_before = [listener.body for listener in listeners]
        before = counters(peer.pids()) if peer else {}
        daemon_before = counters(daemons)
        started = time.monotonic()
        time.sleep(args.duration)
        window = time.monotonic() - started
        after = counters(peer.pids()) if peer else {}
        daemon_after = counters(daemons)
        bytes_after = [listener.body for listener in listeners]
    finally:
        for listener in listeners:
            listener.finish.set()
        for listener in listeners:
            listener.join(5)
        if peer:
            peer.stop()
    rates = [(b - a) / window for a, b in zip(bytes_before, bytes_after)]
    per_second = 1000.0 / TICK / window
    return dict(
        mode="cpu", server=server, config=name if peer else "baseline", format=fmt, clients=clients,
        peer=peer_name, round=round_number, duration_s=round(window, 2),
        cpu_ms_per_s=round(delta(before, after, "run") / 1e6 / window, 2),
        ticks_ms_per_s=round(delta(before, after, "ticks") * per_second, 2),
        vol_ctxsw_per_s=round(delta(before, after, "vol") / window, 1),
        invol_ctxsw_per_s=round(delta(before, after, "invol") / window, 1),
        vol_ctxsw_per_s_by_thread=thread_rates(before, after, window),
        vmhwm_mb=round(sum(values["hwm"] for values in after.values()) / 1024, 2),
        bytes_per_s=round(statistics.median(rates), 1) if rates else None,
        bytes_per_s_min=round(min(rates), 1) if rates else None,
        daemon_cpu_ms_per_s=round(delta(daemon_before, daemon_after, "run") / 1e6 / window, 2),
        daemon_ticks_ms_per_s=round(delta(daemon_before, daemon_after, "ticks") * per_second, 2),
        daemon_vol_ctxsw_per_s=round(delta(daemon_before, daemon_after, "vol") / window, 1),
        daemon_by_thread=thread_rates(daemon_before, daemon_after, window),
        processes=len(after), commands=peer.commands if peer else [],
        listener_errors=[listener.error for listener in listeners if listener.error],
        loadavg=open("/proc/loadavg").read().split()[:3])


def measure_latency(args, servers, server, peer_name, fmt, seed, delay, log):
    environment = servers.environment(server)
    peer = Peer(args, peer_name, server, fmt, 1, environment, next_port(), log)
    try:
        time.sleep(delay)
        command = [sys.executable, args.latency_script, peer.urls[0], "--format", fmt, "--seed", str(seed)]
        finished = subprocess.run(command, capture_output=True, text=True, timeout=600, env=environment)
        log.write(finished.stderr)
        try:
            result = json.loads(finished.stdout.strip().splitlines()[-1])
        except (ValueError, IndexError):
            result = dict(error=(finished.stdout + finished.stderr)[-1000:])
    finally:
        peer.stop()
    result.update(mode="latency", server=server, peer=peer_name, format=fmt, seed=seed, connect_delay_s=delay)
    return result


def rotated(items, by):
    by %= len(items)
    return items[by:] + items[:by]


def run(args):
    directory = os.path.abspath(args.directory)
    os.makedirs(directory, exist_ok=True)
    servers = SoundServers(directory)
    music = Signal(directory)
    wanted = args.servers.split(",")
    log = open(os.path.join(directory, "campaign.log"), "a")

    def write(result):
        line = json.dumps(result)
        with open(args.out, "a") as out:
            out.write(line + "\n")
        sys.stderr.write("%s %s %s %s r%s: cpu %s ms/s, wake-ups %s/s, daemon %s ms/s %s/s\n" % (
            time.strftime("%H:%M:%S"), result.get("server"), result.get("config", result.get("format")),
            result.get("peer"), result.get("round", result.get("seed")), result.get("cpu_ms_per_s"),
            result.get("vol_ctxsw_per_s"), result.get("daemon_cpu_ms_per_s"), result.get("daemon_vol_ctxsw_per_s")))

    try:
        for server in wanted:
            if not servers.address.get(server):
                raise SystemExit("%s did not start" % server)
        if "cpu" in args.phases.split(","):
            for round_number in range(1, args.rounds + 1):
                for server in rotated(wanted, round_number):
                    music.start(servers.environment(server))
                    time.sleep(2)
                    baseline = ("baseline", "-", 0, ["baseline"])
                    write(measure(args, servers, server, baseline, "baseline", round_number, log))
                    for config in CONFIGS:
                        peers = [p for p in config[3] if server == "pipewire" or p not in ("gst-pipewiresrc", "pw-record")]
                        for peer in rotated(peers, round_number):
                            try:
                                write(measure(args, servers, server, config, peer, round_number, log))
                            except RuntimeError as error:
                                log.write("%s %s %s: %s\n" % (server, config[0], peer, error))
                    write(measure(args, servers, server, baseline, "baseline", round_number, log))
                    music.stop()
        if "latency" in args.phases.split(","):
            if not args.latency_script:
                raise SystemExit("the latency phase needs --latency-script")
            for server in wanted:
                for fmt in ("wav", "flac"):
                    for seed in range(1, args.rounds + 1):
                        for peer in rotated(["new", "today"], seed):
                            write(measure_latency(args, servers, server, peer, fmt, seed, 0, log))
                    for peer in ("new", "today"):
                        write(measure_latency(args, servers, server, peer, fmt, 1, 5, log))
    finally:
        music.stop()
        servers.stop()


# --------------------------------------------------------------------------------- summarize
def median(values):
    return statistics.median(values) if values else None


def spread(values):
    if not values:
        return "–"
    return "%.1f [%.1f–%.1f]" % (statistics.median(values), min(values), max(values))


def summarize(paths):
    lines = [json.loads(line) for path in paths for line in open(path) if line.strip()]
    cpu = [r for r in lines if r.get("mode") == "cpu"]
    out = []
    for server in ("pulseaudio", "pipewire"):
        rows = [r for r in cpu if r["server"] == server]
        if not rows:
            continue
        baseline = [r for r in rows if r["peer"] == "baseline"]
        base_cpu = {r["round"]: [] for r in baseline}
        base_wake = {r["round"]: [] for r in baseline}
        for r in baseline:
            base_cpu[r["round"]].append(r["daemon_cpu_ms_per_s"])
            base_wake[r["round"]].append(r["daemon_vol_ctxsw_per_s"])
        out.append("\n### %s\n" % server)
        out.append("Daemons with the signal only: %s ms/s, %s wake-ups/s (%d windows)\n" % (
            spread([r["daemon_cpu_ms_per_s"] for r in baseline]),
            spread([r["daemon_vol_ctxsw_per_s"] for r in baseline]), len(baseline)))
        out.append("| configuration | peer | rounds | CPU ms/s | wake-ups/s | involuntary/s | daemons' extra ms/s | "
                   "daemons' extra wake-ups/s | process + daemons' extra ms/s | VmHWM MB | bytes/s per listener |")
        out.append("|---|---|---|---|---|---|---|---|---|---|---|")
        for name, _, _, peers in CONFIGS:
            for peer in peers:
                chosen = [r for r in rows if r["config"] == name and r["peer"] == peer]
                if not chosen:
                    continue
                extra_cpu = [r["daemon_cpu_ms_per_s"] - median(base_cpu.get(r["round"], [])) for r in chosen
                             if base_cpu.get(r["round"])]
                extra_wake = [r["daemon_vol_ctxsw_per_s"] - median(base_wake.get(r["round"], [])) for r in chosen
                              if base_wake.get(r["round"])]
                total = [r["cpu_ms_per_s"] + r["daemon_cpu_ms_per_s"] - median(base_cpu.get(r["round"], []))
                         for r in chosen if base_cpu.get(r["round"])]
                rates = [r["bytes_per_s"] for r in chosen if r["bytes_per_s"] is not None]
                out.append("| %s | %s | %d | %s | %s | %s | %s | %s | %s | %s | %s |" % (
                    name, peer, len(chosen), spread([r["cpu_ms_per_s"] for r in chosen]),
                    spread([r["vol_ctxsw_per_s"] for r in chosen]), spread([r["invol_ctxsw_per_s"] for r in chosen]),
                    spread(extra_cpu), spread(extra_wake), spread(total),
                    "%.1f" % median([r["vmhwm_mb"] for r in chosen]), "%.0f" % median(rates) if rates else "–"))
        out.append("\nWake-ups by thread (medians): " + "; ".join(
            "%s %s: %s" % (name, peer, ", ".join("%s %.1f" % (thread, median(
                [r["vol_ctxsw_per_s_by_thread"].get(thread, 0) for r in rows
                 if r["config"] == name and r["peer"] == peer]))
                for thread in sorted({t for r in rows if r["config"] == name and r["peer"] == peer
                                      for t in r["vol_ctxsw_per_s_by_thread"]})))
            for name, _, _, peers in CONFIGS for peer in ("new", "today")))
        out.append("\nRatios (median of this run's medians; in brackets the per-round ratios' median [min–max]):\n")
        for name, key, peer, other in [("wav1", "cpu_ms_per_s", "new", "ffmpeg"), ("wav1", "cpu_ms_per_s", "new", "today"),
                                       ("flac1", "cpu_ms_per_s", "new", "ffmpeg"), ("flac1", "cpu_ms_per_s", "today", "ffmpeg"),
                                       ("flac8", "cpu_ms_per_s", "new", "gst-pulsesrc"),
                                       ("flac8", "cpu_ms_per_s", "new", "gst-pipewiresrc"),
                                       ("flac8", "cpu_ms_per_s", "today", "gst-pulsesrc"),
                                       ("floor", "cpu_ms_per_s", "new", "parec"), ("floor", "cpu_ms_per_s", "new", "pw-record"),
                                       ("floor", "cpu_ms_per_s", "today", "parec")]:
            mine = {r["round"]: r[key] for r in rows if r["config"] == name and r["peer"] == peer}
            theirs = {r["round"]: r[key] for r in rows if r["config"] == name and r["peer"] == other}
            if not mine or not theirs:
                continue
            per_round = [mine[k] / theirs[k] for k in mine if k in theirs and theirs[k]]
            out.append("- %s %s / %s: %.2f (%s)" % (name, peer, other, median(list(mine.values())) /
                                                   median(list(theirs.values())),
                                                   "%.2f [%.2f–%.2f]" % (median(per_round), min(per_round), max(per_round))
                                                   if per_round else "–"))
        totals = {}
        for peer in ("new", "today"):
            totals[peer] = {r["round"]: r["cpu_ms_per_s"] + r["daemon_cpu_ms_per_s"] - median(base_cpu[r["round"]])
                            for r in rows if r["config"] == "wav1" and r["peer"] == peer and base_cpu.get(r["round"])}
        if totals["new"] and totals["today"]:
            per_round = [totals["new"][k] / totals["today"][k] for k in totals["new"] if totals["today"].get(k)]
            out.append("- wav1 process + daemons' extra, new / today: %.2f (%.2f [%.2f–%.2f])" % (
                median(list(totals["new"].values())) / median(list(totals["today"].values())), median(per_round),
                min(per_round), max(per_round)))
    latency = [r for r in lines if r.get("mode") == "latency"]
    if latency:
        out.append("\n### Latency (click method; pooled clicks, nearest-rank p99)\n")
        out.append("| server | format | connect delay s | peer | runs | clicks matched | median ms | p99 ms | "
                   "stream_ahead_s |")
        out.append("|---|---|---|---|---|---|---|---|---|")
        keys = sorted({(r["server"], r["format"], r["connect_delay_s"], r["peer"]) for r in latency})
        for server, fmt, delay, peer in keys:
            runs = [r for r in latency if (r["server"], r["format"], r["connect_delay_s"], r["peer"]) ==
                    (server, fmt, delay, peer) and "latency_ms" in r]
            clicks = sorted(v for r in runs for v in r["latency_ms"])
            if not clicks:
                continue
            p99 = clicks[min(len(clicks) - 1, int(0.99 * len(clicks) + 0.5) - 1)] if len(clicks) > 1 else clicks[0]
            ahead = [r.get("stream_ahead_s") for r in runs if isinstance(r.get("stream_ahead_s"), (int, float))]
            out.append("| %s | %s | %s | %s | %d | %d | %.1f | %.1f | %s |" % (
                server, fmt, delay, peer, len(runs), len(clicks), statistics.median(clicks), p99,
                "%.3f–%.3f" % (min(ahead), max(ahead)) if ahead else "–"))
    print("\n".join(out))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    running = commands.add_parser("run")
    running.add_argument("--new", required=True)
    running.add_argument("--today", required=True)
    running.add_argument("--out", required=True)
    running.add_argument("--directory", default="/tmp/kelmora-campaign")
    running.add_argument("--rounds", type=int, default=3)
    running.add_argument("--duration", type=float, default=20.0)
    running.add_argument("--warmup", type=float, default=3.0)
    running.add_argument("--servers", default="pulseaudio,pipewire")
    running.add_argument("--phases", default="cpu,latency")
    running.add_argument("--latency-script")
    summarizing = commands.add_parser("summarize")
    summarizing.add_argument("files", nargs="+")
    args = parser.parse_args()
    if args.command == "summarize":
        return summarize(args.files)
    if not (1 <= args.rounds <= 10 and 0 < args.duration <= 600 and 0 <= args.warmup <= 60):
        raise SystemExit("bounds: 1 <= rounds <= 10, 0 < duration <= 600, 0 <= warmup <= 60")
    return run(args)


if __name__ == "__main__":
    sys.exit(main())
