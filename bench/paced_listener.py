#!/usr/bin/env python3
"""The delay a listener hears, from bench_pipeline on a live sound server, with listeners that
read at their own pace: a model of a speaker from the outside.

    paced_listener.py run --binary B --format wav|flac --case CASE [--out FILE] [--port 18400]
                          [--seconds S] [--ppm P] [--label NAME] [--player off]
    paced_listener.py play        plays the time code until ended (for runs with --player off)
    paced_listener.py summarize FILE

The sound server is taken from PULSE_SERVER (a private one: scripts/sound-servers start); its
default sink must be otherwise silent. Python standard library only; `pacat` plays, `ffmpeg`
decodes FLAC.

Method
  1. A time code is played into the default sink with pacat: 16-bit stereo at 48 kHz whose
     frame n carries n, scrambled so that FLAC compresses it no better than music (left: 14
     bits, right: 14 bits, both offset to stay within ±8192, which the sound server's float
     path and the stream's 16- and 24-bit samples keep exactly). Frame n was played at
     t0 + n / 48000.
  2. bench_pipeline streams the sink's monitor; the listener model GETs its URL: one socket
     with a 64 KiB receive buffer, a buffer of its own of 2 s that it fills before it plays,
     then playing at its own clock (`ppm` slow), reading whenever its buffer has room and the
     case does not tell it to stop. It counts the audio it holds (WAV: bytes; FLAC: whole
     frames of 512) and logs how much it has played every 50 ms.
  3. Afterwards the stream it received is decoded (WAV as it is, FLAC by ffmpeg); the time
     code at its play head gives the delay: wall time - t0 - n / 48000. Jumps in the time code
     are audio skipped (by the server, or dropped by the capture ring when the queue stood
     still longer than its buffer).
  4. Figures: the delay's start value (when it begins to play), the most it rose above that
     (from `settled` on, if the case says when), the audio skipped, whether and when the
     listener was cut (its socket reset: TCP state CLOSE), the bytes it could still read after
     the cut, and what its own socket buffer held (FIONREAD), which the server cannot see.

Cases (bench_pipeline's buffer is 150 ms):
  drift      1000 ppm slow, 20 minutes
  hiccup     stops reading for 1.5 s at 20 s, 40 s
  stop5      stops reading for 5 s at 20 s, 40 s
  gone       stops reading at 20 s for good, 40 s
  stalls     a punctual listener; the stream queue stalls for 50, 100, 200, 400 and 800 ms at
             10, 15, 20, 25 and 30 s, 40 s
One JSON object per run is printed and appended to --out.
"""
import argparse
import array
import fcntl
import json
import mmap
import os
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import urllib.parse

RATE = 48000
OWN_BUFFER_S = 2.0
RECEIVE_BUFFER = 65536
TICK_S = 0.005

CASES = {
    "drift": dict(seconds=1200, ppm=1000, pauses=[], stalls=[]),
    "hiccup": dict(seconds=40, ppm=0, pauses=[(20, 21.5)], stalls=[], settled=22),
    "stop5": dict(seconds=40, ppm=0, pauses=[(20, 25)], stalls=[], settled=30),
    "gone": dict(seconds=40, ppm=0, pauses=[(20, 1e9)], stalls=[]),
    "stalls": dict(seconds=40, ppm=0, pauses=[], stalls=[(10, 50), (15, 100), (20, 200), (25, 400), (30, 800)],
                   settled=31),
}


# ---------------------------------------------------------------- the time code
# Written by a process of its own into pacat, which takes it as fast as the sink plays it.
# Frame n carries n scrambled (times an odd number, modulo 2^28): noise as far as FLAC can tell,
# so that its frames are about as large as music's, and still n exactly.
SCRAMBLE = 0x9E3779B1 % (1 << 28)
UNSCRAMBLE = pow(SCRAMBLE, -1, 1 << 28)
GENERATOR = r"""
import struct, sys
out = sys.stdout.buffer
n = 0
while True:
    chunk = bytearray()
    for i in range(n, n + 480):
        code = (i * %d) & 0xFFFFFFF
        chunk += struct.pack("<hh", (code & 0x3FFF) - 8192, (code >> 14) - 8192)
    out.write(chunk)
    n += 480
""" % SCRAMBLE


class Player:
    """The time code played into the default sink."""

    def __init__(self):
        self.generator = subprocess.Popen([sys.executable, "-c", GENERATOR], stdout=subprocess.PIPE)
        self.pacat = subprocess.Popen(["pacat", "--playback", "--raw", "--format=s16le", "--rate=%d" % RATE,
                                       "--channels=2", "--latency-msec=50", "--client-name=kelmora-timecode"],
                                      stdin=self.generator.stdout)
        self.generator.stdout.close()

    def stop(self):
        self.pacat.terminate()
        self.pacat.wait()
        self.generator.terminate()
        self.generator.wait()


# ---------------------------------------------------------------- FLAC frame boundaries
def crc8(data):
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = ((crc << 1) ^ 0x07) & 0xFF if crc & 0x80 else (crc << 1) & 0xFF
    return crc


def flac_header_length(buf, at):
    """Length of a valid fixed-block-size frame header at `at` (up to its CRC-8), or 0."""
    if at + 6 > len(buf) or buf[at] != 0xFF or buf[at + 1] != 0xF8:
        return 0
    size_code, rate_code = buf[at + 2] >> 4, buf[at + 2] & 0x0F
    lead = buf[at + 4]
    more = 0
    if lead >= 0xC0:
        more = 5 if lead >= 0xFC else 4 if lead >= 0xF8 else 3 if lead >= 0xF0 else 2 if lead >= 0xE0 else 1
    end = at + 5 + more + (1 if size_code == 6 else 2 if size_code == 7 else 0) + \
        (1 if rate_code == 12 else 2 if rate_code in (13, 14) else 0)
    if end >= len(buf) or crc8(buf[at:end]) != buf[end]:
        return 0
    return end + 1 - at


class FlacCounter:
    """Counts the whole frames of a FLAC stream as its bytes arrive in `buf`."""

    def __init__(self, buf):
        self.buf = buf
        self.at = None  # the start of the frame not yet known to be complete
        self.frames = 0

    def feed(self):
        if self.at is None:
            self.at = self._after_metadata()
            if self.at is None:
                return
        while True:
            search = self.at + 8
            while True:
                nxt = self.buf.find(b"\xff\xf8", search)
                if nxt < 0:
                    return
                if flac_header_length(self.buf, nxt):
                    break
                search = nxt + 1
            self.frames += 1
            self.at = nxt

    def _after_metadata(self):
        if len(self.buf) < 4:
            return None
        at = 4
        while at + 4 <= len(self.buf):
            last = self.buf[at] & 0x80
            at += 4 + int.from_bytes(self.buf[at + 1:at + 4], "big")
            if last:
                return at if at <= len(self.buf) else None
        return None

    def samples(self):
        return 512 * self.frames


# ---------------------------------------------------------------- the listener model
class Speaker(threading.Thread):
    def __init__(self, url, fmt, ppm, pauses, seconds):
        super().__init__(daemon=True)
        self.url, self.fmt, self.ppm, self.pauses, self.seconds = url, fmt, ppm, pauses, seconds
        self.received = bytearray()
        self.log = []  # (wall time, frames played)
        self.fills = []  # bytes waiting in its own socket buffer, with each log entry
        self.started_playing = None
        self.cut_at = None
        self.after_cut = 0
        self.underrun_s = 0.0
        self.first_byte_at = None
        self.began = None

    def reading(self, t):
        return not any(a <= t < b for a, b in self.pauses)

    def run(self):
        parts = urllib.parse.urlsplit(self.url)
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, RECEIVE_BUFFER)
        sock.connect((parts.hostname, parts.port))
        sock.sendall(("GET %s HTTP/1.1\r\nHost: %s\r\n\r\n" % (parts.path, parts.hostname)).encode())
        sock.setblocking(False)
        head = bytearray()
        header_done = False
        counter = FlacCounter(self.received) if self.fmt == "flac" else None
        capacity = OWN_BUFFER_S * RATE
        played = 0.0
        start = time.monotonic()
        self.began = start
        last = start
        next_log = start
        while True:
            now = time.monotonic()
            t = now - start
            if t > self.seconds:
                break
            if self.started_playing is not None:
                due = (now - last) * RATE * (1 - self.ppm * 1e-6)
                available = self.available(counter) - played
                played += min(due, max(available, 0))
                if due > available:
                    self.underrun_s += now - last
            last = now
            if self.cut_at is None and self.reading(t) and self.available(counter) - played < capacity:
                try:
                    data = sock.recv(65536)
                    if not data:
                        self.cut_at = now
                    elif not header_done:
                        head += data
                        end = head.find(b"\r\n\r\n")
                        if end >= 0:
                            header_done = True
                            self.first_byte_at = now
                            self.take(head[end + 4:], counter)
                    else:
                        self.take(data, counter)
                except BlockingIOError:
                    pass
                except ConnectionResetError:
                    self.cut_at = now
            if self.cut_at is None and tcp_state(sock) == 7:  # TCP_CLOSE: reset by the server
                self.cut_at = now
            if self.started_playing is None and self.available(counter) >= capacity:
                self.started_playing = now
            if now >= next_log and self.started_playing is not None:
                self.log.append((now, played))
                self.fills.append(socket_fill(sock))
                next_log += 0.05
            time.sleep(TICK_S)
        if self.cut_at is not None:
            sock.setblocking(True)
            sock.settimeout(2)
            try:
                while True:
                    data = sock.recv(65536)
                    if not data:
                        break
                    self.after_cut += len(data)
            except OSError:
                pass
        sock.close()

    def take(self, data, counter):
        self.received += data
        if counter:
            counter.feed()

    def available(self, counter):
        if counter:
            return counter.samples()
        return max(len(self.received) - 44, 0) // 4


def socket_fill(sock):
    """What its kernel holds for it and it has not read (FIONREAD)."""
    count = array.array("i", [0])
    fcntl.ioctl(sock, termios.FIONREAD, count)
    return count[0]


def tcp_state(sock):
    return struct.unpack_from("B", sock.getsockopt(socket.IPPROTO_TCP, socket.TCP_INFO, 8))[0]


# ---------------------------------------------------------------- decoding the time code
class Timecode:
    """The frame number carried by each decoded frame of the received stream, read from its
    16-bit PCM (FLAC decoded by ffmpeg: the 24-bit samples are the time code times 256, so
    16 bits hold it exactly)."""

    def __init__(self, stream, fmt, workdir):
        path = os.path.join(workdir, "received." + fmt)
        with open(path, "wb") as f:
            f.write(stream)
        if fmt == "wav":
            self.file = open(path, "rb")
            self.offset = 44
        else:
            raw = path + ".raw"
            subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", path, "-f", "s16le", "-acodec",
                            "pcm_s16le", raw], check=True)
            self.file = open(raw, "rb")
            self.offset = 0
        size = os.fstat(self.file.fileno()).st_size
        self.frames = max(size - self.offset, 0) // 4
        self.map = mmap.mmap(self.file.fileno(), 0, access=mmap.ACCESS_READ) if size else b""

    def at(self, index):
        left, right = struct.unpack_from("<hh", self.map, self.offset + 4 * index)
        return (((left + 8192) | ((right + 8192) << 14)) * UNSCRAMBLE) & 0xFFFFFFF

    def jumps(self):
        """(index, frames skipped) wherever the code does not go on by one."""
        found = []

        def search(lo, hi):
            if self.at(hi) - self.at(lo) == hi - lo:
                return
            if hi - lo == 1:
                found.append((hi, self.at(hi) - self.at(lo) - 1))
                return
            middle = (lo + hi) // 2
            search(lo, middle)
            search(middle, hi)

        step = RATE  # a second at a time, then halving where it does not add up
        for lo in range(0, max(self.frames - 1, 0), step):
            search(lo, min(lo + step, self.frames - 1))
        return found


def analyse(speaker, code, case):
    jumps = code.jumps()
    forward = [j for _, j in jumps if j > 0]
    result = dict(
        skipped_ms=round(sum(forward) / RATE * 1000, 1),
        skips=len(forward),
        largest_skip_ms=round(max(forward, default=0) / RATE * 1000, 1),
        backward_jumps=sum(1 for _, j in jumps if j < 0),
        underrun_s=round(speaker.underrun_s, 3),
        # Its own socket buffer, which the server cannot see into: the most it held, and at the end.
        socket_fill_max_bytes=max(speaker.fills, default=0),
        socket_fill_end_bytes=speaker.fills[-1] if speaker.fills else 0,
        cut_after_stop_s=None, after_cut_bytes=speaker.after_cut,
    )
    # Frame n was played at t0 + n / RATE; t0 from the first frame, as the stream began.
    t0 = speaker.first_byte_at - code.at(0) / RATE
    delays = [(at, at - (t0 + code.at(int(played)) / RATE)) for at, played in speaker.log if int(played) < code.frames]
    if delays:
        start = delays[0][1]
        result["delay_start_s"] = round(start, 3)
        result["delay_max_above_start_ms"] = round((max(d for _, d in delays) - start) * 1000, 1)
        settled = case.get("settled")
        if settled is not None:
            later = [d for at, d in delays if at - speaker.began >= settled]
            if later:
                result["delay_above_start_after_settling_ms"] = round((max(later) - start) * 1000, 1)
        result["delay_end_above_start_ms"] = round((delays[-1][1] - start) * 1000, 1)
    if speaker.cut_at is not None:
        stopped = case["pauses"][0][0] if case["pauses"] else 0
        result["cut_after_stop_s"] = round(speaker.cut_at - speaker.began - stopped, 2)
    return result


# ---------------------------------------------------------------- one run
def run(args):
    case = dict(CASES[args.case])
    seconds = args.seconds or case["seconds"]
    if args.ppm is not None:
        case["ppm"] = args.ppm
    player = Player() if args.player == "on" else None
    time.sleep(1.0)
    pipeline = subprocess.Popen([args.binary, "--format", args.format, "--port", str(args.port), "--stalls", "on"],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    url = pipeline.stdout.readline().strip()
    speaker = Speaker(url, args.format, case["ppm"], case["pauses"], seconds)
    speaker.start()
    for at, milliseconds in case["stalls"]:
        while speaker.began is None:
            time.sleep(0.01)
        time.sleep(max(0.0, speaker.began + at - time.monotonic()))
        pipeline.stdin.write("%d\n" % milliseconds)
        pipeline.stdin.flush()
    speaker.join()
    pipeline.terminate()
    pipeline.wait()
    if player:
        player.stop()
    with tempfile.TemporaryDirectory() as workdir:
        code = Timecode(bytes(speaker.received), args.format, workdir)
        result = dict(format=args.format, case=args.case, seconds=seconds, ppm=case["ppm"], label=args.label)
        result.update(analyse(speaker, code, case))
    line = json.dumps(result)
    print(line)
    if args.out:
        with open(args.out, "a") as f:
            f.write(line + "\n")


def summarize(path):
    rows = [json.loads(line) for line in open(path) if line.strip()]
    keys = ["delay_start_s", "delay_max_above_start_ms", "delay_above_start_after_settling_ms",
            "delay_end_above_start_ms", "skipped_ms", "skips", "largest_skip_ms", "underrun_s",
            "cut_after_stop_s", "after_cut_bytes"]
    print("| format | case | " + " | ".join(keys) + " |")
    print("|" + "---|" * (len(keys) + 2))
    for row in rows:
        print("| %s | %s | " % (row["format"], row["case"]) + " | ".join(str(row.get(k, "–")) for k in keys) + " |")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mode", choices=["run", "play", "summarize"])
    parser.add_argument("file", nargs="?")
    parser.add_argument("--binary")
    parser.add_argument("--format", choices=["wav", "flac"])
    parser.add_argument("--case", choices=sorted(CASES))
    parser.add_argument("--seconds", type=float, help="shorter than the case's own length, for a try")
    parser.add_argument("--ppm", type=float, help="another clock error than the case's, for a try")
    parser.add_argument("--port", type=int, default=18400)
    parser.add_argument("--label", default="kelmora")
    parser.add_argument("--out")
    parser.add_argument("--player", choices=["on", "off"], default="on",
                        help="off: another process plays the time code (paced_listener.py play)")
    args = parser.parse_args()
    if args.mode == "summarize":
        summarize(args.file)
    elif args.mode == "play":
        signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
        player = Player()
        try:
            player.pacat.wait()
        finally:
            player.stop()
    else:
        if not (args.binary and args.format and args.case):
            parser.error("run needs --binary, --format and --case")
        run(args)


if __name__ == "__main__":
    sys.exit(main())
