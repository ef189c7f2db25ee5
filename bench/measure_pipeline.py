#!/usr/bin/env python3
"""CPU and latency of bench_pipeline (the whole streaming engine) on a live sound server.

    measure_pipeline.py cpu --binary build/b1/bench/bench_pipeline --format wav|flac|mp3
                            [--clients 1] [--duration 30] [--warmup 3] [--repeats 3]
                            [--port 18300] [--no-perf] [--label kelmora] [--out FILE]
    measure_pipeline.py latency --binary ... --format ... --latency-script PATH/latency.py
                            [--repeats 3] [--seed 1] [--connect-delay 0] [--out FILE]

The sound server is taken from PULSE_SERVER (and XDG_RUNTIME_DIR/HOME) in the environment;
the daemon's PID, for its share of the CPU, from --daemon-pid-file.

cpu: per repeat the program is started and its URL read from its first output line; N plain
socket clients GET the URL (Connection: close) and read continuously. With --clients 0 nobody
connects: the window then shows the engine's floor (capture and encoder with no listener), and
the per-client figures are left out. After the warm-up the counters are read, optionally
`perf stat -p` is attached for the window, and after --duration seconds the counters are read
again. Figures for that window:
  cpu_ms_per_s        delta utime+stime (/proc/PID/stat, all threads) of the program and its
                      descendants (the MP3 encoder child), ms per wall second
  schedstat_ms_per_s  the same from the sum of /proc/PID/task/*/schedstat run times
  perf_task_ms_per_s, ctxsw_per_s   from perf stat (task-clock, context-switches)
  vol_ctxsw_per_s, invol_ctxsw_per_s   from /proc/PID/task/*/status (all threads summed);
                      vol_ctxsw_per_s_by_thread the voluntary ones by thread name
  vmhwm_mb, vmrss_mb  at the end of the window, summed over the processes
  bytes_per_s         body bytes per second per client (median), chunked framing included
  pulse_daemon_cpu_ms_per_s   the sound server daemon's CPU in the same window
latency: the program is started, and after --connect-delay seconds the latency script is run
against its URL; its JSON result is stored with this run's labels (its stream_ahead_s is the
backlog a late listener is sent at once).

One JSON object per repeat is printed and appended to --out; at the end a median [min-max]
line per figure goes to stderr.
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

TICK = os.sysconf("SC_CLK_TCK")


def read_stat(pid):
    text = open("/proc/%d/stat" % pid).read()
    fields = text[text.rindex(")") + 2:].split()
    return dict(ppid=int(fields[1]), ticks=int(fields[11]) + int(fields[12]))


def tasks(pid):
    try:
        return os.listdir("/proc/%d/task" % pid)
    except OSError:
        return []


def schedstat_ns(pid):
    total = 0
    for tid in tasks(pid):
        try:
            total += int(open("/proc/%d/task/%s/schedstat" % (pid, tid)).read().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return total


def switches(pid):
    """Voluntary and involuntary switches of all threads, and the voluntary ones by thread name."""
    voluntary = involuntary = 0
    by_thread = {}
    for tid in tasks(pid):
        try:
            name = open("/proc/%d/task/%s/comm" % (pid, tid)).read().strip()
            for line in open("/proc/%d/task/%s/status" % (pid, tid)):
                if line.startswith("voluntary_ctxt_switches:"):
                    voluntary += int(line.split()[1])
                    by_thread[name] = by_thread.get(name, 0) + int(line.split()[1])
                elif line.startswith("nonvoluntary_ctxt_switches:"):
                    involuntary += int(line.split()[1])
        except OSError:
            pass
    return voluntary, involuntary, by_thread


def memory_kb(pid):
    hwm = rss = 0
    for line in open("/proc/%d/status" % pid):
        if line.startswith("VmHWM:"):
            hwm = int(line.split()[1])
        elif line.startswith("VmRSS:"):
            rss = int(line.split()[1])
    return hwm, rss


def family(root):
    """root and all its descendants alive now."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                children.setdefault(read_stat(int(entry))["ppid"], []).append(int(entry))
            except (OSError, ValueError):
                pass
    found, todo = [root], [root]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def counters(root):
    """Per-process counters of root's family, keyed by PID; vanished processes are left out."""
    result = {}
    for pid in family(root):
        try:
            ticks = read_stat(pid)["ticks"]
            hwm, rss = memory_kb(pid)
        except OSError:
            continue
        voluntary, involuntary, by_thread = switches(pid)
        result[pid] = dict(ticks=ticks, sched=schedstat_ns(pid), vol=voluntary, invol=involuntary, hwm=hwm, rss=rss,
                           threads=by_thread)
    return result


def delta(before, after, key):
    """What the processes alive at the end used since `before`; new ones count from zero."""
    return sum(values[key] - before.get(pid, {}).get(key, 0) for pid, values in after.items())


def thread_rates(before, after, window):
    """Voluntary switches per second by thread name, over the processes alive at the end."""
    rates = {}
    for pid, values in after.items():
        earlier = before.get(pid, {}).get("threads", {})
        for name, count in values["threads"].items():
            rates[name] = rates.get(name, 0) + count - earlier.get(name, 0)
    return {name: round(count / window, 1) for name, count in sorted(rates.items())}


class Listener(threading.Thread):
    """A plain-socket client that fetches the stream and counts the body bytes."""

    def __init__(self, url):
        super().__init__(daemon=True)
        self.url = url
        self.body = 0
        self.head = None
        self.error = None
        self.finish = threading.Event()
        self.ready = threading.Event()

    def run(self):
        parts = urllib.parse.urlsplit(self.url)
        try:
            with socket.create_connection((parts.hostname, parts.port), timeout=5) as connection:
                connection.settimeout(0.5)
                request = "GET %s HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n" % (parts.path, parts.netloc)
                connection.sendall(request.encode())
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
                        end = pending.find(b"\r\n\r\n")
                        if end < 0:
                            continue
                        self.head = pending[:end].decode("latin1")
                        data = pending[end + 4:]
                    self.body += len(data)
        except OSError as error:
            self.error = str(error)
            self.ready.set()


class Pipeline:
    """bench_pipeline started on `port`; `url` is the line it prints."""

    def __init__(self, binary, fmt, port, log):
        self.process = subprocess.Popen([binary, "--format", fmt, "--port", str(port)], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=log, text=True)
        self.url = None
        reader = threading.Thread(target=self._read_url, daemon=True)
        reader.start()
        reader.join(15)
        if not self.url:
            self.stop()
            raise SystemExit("bench_pipeline printed no URL (see %s)" % log.name)

    def _read_url(self):
        line = self.process.stdout.readline().strip()
        if line.startswith("http://"):
            self.url = line

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            return self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            return self.process.wait(timeout=5)


def perf_stat(pids, seconds, path):
    command = ["perf", "stat", "-x", ",", "-o", path, "-e", "task-clock,context-switches", "-p",
               ",".join(str(pid) for pid in pids), "--", "sleep", str(seconds)]
    return subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def perf_values(path):
    values = {}
    try:
        for line in open(path):
            fields = line.strip().split(",")
            if len(fields) > 2 and not line.startswith("#"):
                try:
                    values[fields[2]] = float(fields[0])
                except ValueError:
                    pass
    except OSError:
        pass
    return values


def daemon_ticks(path):
    try:
        return read_stat(int(open(path).read()))["ticks"]
    except (OSError, ValueError):
        return None


def measure_cpu(args, repeat, log):
    pipeline = Pipeline(args.binary, args.format, args.port, log)
    try:
        listeners = [Listener(pipeline.url) for _ in range(args.clients)]
        for listener in listeners:
            listener.start()
        for listener in listeners:
            listener.ready.wait(10)
        time.sleep(args.warmup)
        bytes_before = [listener.body for listener in listeners]
        daemon_before = daemon_ticks(args.daemon_pid_file)
        before = counters(pipeline.process.pid)
        started = time.monotonic()
        perf_path = "/tmp/measure_pipeline-perf-%d.txt" % os.getpid()
        perf = perf_stat(sorted(before), args.duration, perf_path) if args.perf else None
        time.sleep(args.duration)
        after = counters(pipeline.process.pid)
        window = time.monotonic() - started
        daemon_after = daemon_ticks(args.daemon_pid_file)
        bytes_after = [listener.body for listener in listeners]
        if perf:
            perf.wait(timeout=30)
        perf_result = perf_values(perf_path) if perf else {}
        for listener in listeners:
            listener.finish.set()
        for listener in listeners:
            listener.join(5)
    finally:
        exit_status = pipeline.stop()
    rates = [(b - a) / window for a, b in zip(bytes_before, bytes_after)] or [None]
    head = listeners[0].head if listeners else None
    per_second = 1000.0 / TICK / window
    return dict(
        mode="cpu", peer=args.label, format=args.format, clients=args.clients, repeat=repeat,
        duration_s=round(window, 3), warmup_s=args.warmup, processes=len(after), url=pipeline.url,
        cpu_ms_per_s=round(delta(before, after, "ticks") * per_second, 2),
        schedstat_ms_per_s=round(delta(before, after, "sched") / 1e6 / window, 2),
        perf_task_ms_per_s=round(perf_result["task-clock"] / window, 2) if "task-clock" in perf_result else None,
        ctxsw_per_s=round(perf_result["context-switches"] / window, 1) if "context-switches" in perf_result else None,
        vol_ctxsw_per_s=round(delta(before, after, "vol") / window, 1),
        invol_ctxsw_per_s=round(delta(before, after, "invol") / window, 1),
        vol_ctxsw_per_s_by_thread=thread_rates(before, after, window),
        vmhwm_mb=round(sum(v["hwm"] for v in after.values()) / 1024, 2),
        vmrss_mb=round(sum(v["rss"] for v in after.values()) / 1024, 2),
        pulse_daemon_cpu_ms_per_s=(round((daemon_after - daemon_before) * per_second, 2)
                                   if daemon_before is not None and daemon_after is not None else None),
        bytes_per_s=rounded(statistics.median(rates) if listeners else None),
        bytes_per_s_min=rounded(min(rates) if listeners else None),
        bytes_per_s_all_clients=round(sum(rates), 1) if listeners else 0.0,
        client_errors=[listener.error for listener in listeners if listener.error],
        response_head=head.split("\r\n") if head else None,
        exit_status=exit_status, loadavg=open("/proc/loadavg").read().split()[:3])


def rounded(value):
    return round(value, 1) if value is not None else None


def measure_latency(args, repeat, log):
    pipeline = Pipeline(args.binary, args.format, args.port, log)
    try:
        time.sleep(args.connect_delay)
        command = [sys.executable, args.latency_script, pipeline.url, "--format", args.format,
                   "--seed", str(args.seed + repeat)]
        finished = subprocess.run(command, capture_output=True, text=True, timeout=600)
        sys.stderr.write(finished.stderr)
        try:
            result = json.loads(finished.stdout.strip().splitlines()[-1])
        except (ValueError, IndexError):
            result = dict(error=(finished.stdout + finished.stderr)[-1000:])
    finally:
        exit_status = pipeline.stop()
    result.update(mode="latency", peer=args.label, format=args.format, repeat=repeat, exit_status=exit_status,
                  connect_delay_s=args.connect_delay, latency_cmd=" ".join(command[1:]))
    return result


def summary(results):
    keys = ["cpu_ms_per_s", "schedstat_ms_per_s", "perf_task_ms_per_s", "ctxsw_per_s", "vol_ctxsw_per_s",
            "vmhwm_mb", "bytes_per_s", "pulse_daemon_cpu_ms_per_s", "median_ms", "p99_ms"]
    for key in keys:
        values = [r[key] for r in results if isinstance(r.get(key), (int, float))]
        if values:
            sys.stderr.write("%-26s %.2f [%.2f-%.2f]\n" % (key, statistics.median(values), min(values), max(values)))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mode", choices=["cpu", "latency"])
    parser.add_argument("--binary", required=True)
    parser.add_argument("--format", choices=["wav", "flac", "mp3"], required=True)
    parser.add_argument("--clients", type=int, default=1)
    parser.add_argument("--duration", type=float, default=30.0)
    parser.add_argument("--warmup", type=float, default=3.0)
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--pause", type=float, default=2.0, help="seconds between repeats")
    parser.add_argument("--port", type=int, default=18300)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--connect-delay", type=float, default=0.0,
                        help="latency: seconds between the URL and the client's connect")
    parser.add_argument("--latency-script", help="latency: the click-latency script to run against the URL")
    parser.add_argument("--daemon-pid-file", default="/tmp/perf-exp/run/pulseaudio.pid")
    parser.add_argument("--no-perf", dest="perf", action="store_false")
    parser.add_argument("--label", default="kelmora", help="the peer name in the JSON lines (e.g. kelmora-before)")
    parser.add_argument("--out")
    args = parser.parse_args()
    if not (0 < args.duration <= 3600 and 1 <= args.repeats <= 20 and 0 <= args.clients <= 32
            and 0 <= args.connect_delay <= 60):
        raise SystemExit("bounds: 0 < duration <= 3600, 1 <= repeats <= 20, 0 <= clients <= 32, "
                         "0 <= connect delay <= 60")
    if not 1024 <= args.port <= 65535:
        raise SystemExit("port: 1024 to 65535")
    if args.mode == "latency" and not args.latency_script:
        raise SystemExit("latency needs --latency-script")
    if "PULSE_SERVER" not in os.environ:
        raise SystemExit("PULSE_SERVER is not set")
    measure = measure_cpu if args.mode == "cpu" else measure_latency
    results = []
    with open("/tmp/measure_pipeline-%d.log" % os.getpid(), "w") as log:
        for repeat in range(args.repeats):
            result = measure(args, repeat, log)
            results.append(result)
            line = json.dumps(result)
            print(line, flush=True)
            if args.out:
                with open(args.out, "a") as out:
                    out.write(line + "\n")
            if repeat + 1 < args.repeats:
                time.sleep(args.pause)
    summary(results)


if __name__ == "__main__":
    sys.exit(main())
