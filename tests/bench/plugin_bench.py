"""Timing harness of scripts/bench-plugin: a loopback catalogue server, the
runs in alternation (timed by scripts/lib/cpu-time), medians of processor
time and their ratios."""
import base64
import hashlib
import http.server
import json
import os
import statistics
import subprocess
import sys
import threading
import time

corvctl, standins, work, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
cpu_time = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "lib", "cpu-time")


def read(name):
    with open(os.path.join(standins, name), "rb") as f:
        return f.read()


modules = {
    "/api/v1/catalog/telegraf/1.30.0/wasm/parsers": read("reply.wasm"),
    "/api/v1/catalog/vector/0.40.0/wasm/vrl": read("reply.wasm"),
    "/api/v1/catalog/telegraf/9.9.9/wasm/parsers": read("cpu.wasm"),
}


class Catalogue(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        body = modules.get(self.path)
        if body is None:
            self.send_response(404)
            self.send_header("content-length", "0")
            self.end_headers()
            return
        tag = '"%s"' % hashlib.sha256(body).hexdigest()
        if self.headers.get("if-none-match") == tag:
            self.send_response(304)
            self.send_header("etag", tag)
            self.send_header("content-length", "0")
            self.end_headers()
            return
        self.send_response(200)
        self.send_header("etag", tag)
        self.send_header("content-type", "application/wasm")
        self.send_header("content-length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Catalogue)
threading.Thread(target=server.serve_forever, daemon=True).start()

env = dict(os.environ)
env.update({
    "HOME": work,
    "XDG_CACHE_HOME": os.path.join(work, "cache"),
    "CORVCTL_CONFIG": os.path.join(work, "config.toml"),
    "CORVCTL_SERVER": "http://127.0.0.1:%d" % server.server_address[1],
    "CORVCTL_TOKEN": "bench",
})

time_text = "2024-01-02T03:04:05Z"
sample = json.dumps([{"name": "cpu", "value": i} for i in range(200)]).encode()
telegraf_reply = json.dumps({"abi": 1, "telegraf_version": "1.30.0", "results": [
    {"sample": "sample.json", "line_protocol": "cpu value=%d 1704164645000000000\n" % i, "metrics": [
        {"name": "cpu", "tags": {"host": "a"}, "fields": {"value": i}, "time": time_text}], "warnings": []}
    for i in range(200)]})
vrl_reply = json.dumps({"abi": 1, "vector_version": "0.40.0", "vrl_version": "0.18.0", "compiled": True,
                        "results": [{"event": {"message": "event %d" % i}, "output": {"message": "event %d" % i},
                                     "dropped": False} for i in range(200)]})
events = "\n".join(json.dumps({"message": "event %d" % i}) for i in range(200))
files = {"config.json": telegraf_reply, "sample.json": sample.decode(), "program.vrl": vrl_reply,
         "events.ndjson": events}
for name, text in files.items():
    with open(os.path.join(work, name), "w") as f:
        f.write(text)

# The requests the commands send (key order aside), for node.
compact = {"separators": (",", ":")}
telegraf_request = json.dumps({"abi": 1, "parser": "json", "config_toml": telegraf_reply,
                               "samples": [{"name": "sample.json", "data_base64": base64.b64encode(sample).decode()}],
                               "default_time": time_text}, **compact).encode()
vrl_request = json.dumps({"abi": 1, "program": vrl_reply,
                          "events": [json.loads(line) for line in events.splitlines()],
                          "enrichment_tables": {}, "default_time": time_text}, **compact).encode()
runner = os.path.join(work, "run.js")
with open(runner, "w") as f:
    f.write("const { WASI } = require('wasi');\n"
            "const wasi = new WASI({ version: 'preview1', args: ['module'], env: {}, returnOnExit: true });\n"
            "const m = new WebAssembly.Module(require('fs').readFileSync(process.argv[2]));\n"
            "process.exitCode = wasi.start(new WebAssembly.Instance(m, wasi.getImportObject()));\n")
node = ["node", "--no-warnings", "--experimental-wasi-unstable-preview1", runner]


def output(command, stdin=b""):
    done = subprocess.run(command, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, cwd=work)
    if done.returncode != 0:
        sys.exit("%s failed (%d): %s" % (" ".join(command), done.returncode, done.stderr.decode(errors="replace")))
    return done.stdout


def timed(command, stdin=b""):
    """Processor time and wall time of one run, in seconds."""
    done = subprocess.run([cpu_time] + command, input=stdin, stdout=subprocess.PIPE, env=env, cwd=work)
    if done.returncode != 0:
        sys.exit("%s failed (%d)" % (" ".join(command), done.returncode))
    cpu, wall = done.stdout.split()
    return int(cpu) / 1e6, int(wall) / 1e6


telegraf = [corvctl, "telegraf-parse", "--version", "1.30.0", "--parser", "json", "--config", "config.json",
            "--time", time_text, "sample.json"]
vrl = [corvctl, "vector-vrl", "--version", "0.40.0", "--program", "program.vrl", "--time", time_text,
       "events.ndjson"]
# The CPU-bound stand-in runs a number of rounds given at run time: the same
# command with 0 rounds costs what a run costs besides the work (process and
# engine start-up, the module's load from the disk cache), and the limit
# holds for the difference, the execution of the work itself.
rounds = "200000000"
for name, text in {"cpu-work.txt": rounds, "cpu-idle.txt": "0"}.items():
    with open(os.path.join(work, name), "w") as f:
        f.write(text)
cpu = [corvctl, "telegraf-parse", "--version", "9.9.9", "--parser", "json", "--config", "cpu-work.txt",
       "sample.json"]
cpu_idle = cpu[:-2] + ["cpu-idle.txt", "sample.json"]
native = os.path.join(work, "cpu-native")


def medians(samples):
    return statistics.median(t[0] for t in samples), statistics.median(t[1] for t in samples)


def line(name, ours, peer_name, peer, ratio, limit=None):
    """Prints one comparison; whether it is over its limit (when it has one)."""
    verdict = "" if limit is None else " (limit %.1f) %s" % (limit, "ok" if ratio <= limit else "TOO SLOW")
    print("%-20s corvctl %7.1f ms cpu (%7.1f wall)   %-9s %7.1f ms cpu (%7.1f wall)   ratio %.2f%s"
          % (name, ours[0] * 1000, ours[1] * 1000, peer_name, peer[0] * 1000, peer[1] * 1000, ratio, verdict))
    if limit is not None:
        print("bench-result|plug-in %s|%s|%.2f|%.1f|%s" % (name, peer_name, ratio, limit, "yes" if ratio <= limit else "no"))
    return limit is not None and ratio > limit


failed = False
for name, ours, peer in [
    ("telegraf-parse", (telegraf, b""), (node + [os.path.join(standins, "reply.wasm")], telegraf_request)),
    ("vector-vrl", (vrl, b""), (node + [os.path.join(standins, "reply.wasm")], vrl_request)),
]:
    output(*ours)  # warm: the first run downloads the module and compiles it to the cache
    a, b = [], []
    for _ in range(runs):
        a.append(timed(*ours))
        b.append(timed(*peer))
    ma, mb = medians(a), medians(b)
    failed = line(name, ma, "node WASI", mb, ma[0] / mb[0], 1.5) or failed

first = output(cpu)
output(cpu_idle)
expected = json.loads(output([native, rounds]))["telegraf_version"]
if expected not in first.decode():
    sys.exit("the plug-in and the native build disagree: %r %r" % (first, expected))
samples = {"work": [], "idle": [], "native work": [], "native idle": []}
for _ in range(runs):
    samples["work"].append(timed(cpu))
    samples["native work"].append(timed([native, rounds]))
    samples["idle"].append(timed(cpu_idle))
    samples["native idle"].append(timed([native, "0"]))
m = {k: medians(v) for k, v in samples.items()}
# Whole processes, for information: start-up is most of the difference.
line("cpu-bound, whole", m["work"], "native", m["native work"], m["work"][0] / m["native work"][0])
line("cpu-bound, 0 rounds", m["idle"], "native", m["native idle"], m["idle"][0] / max(m["native idle"][0], 1e-6))
ours_work = tuple(x - y for x, y in zip(m["work"], m["idle"]))
native_work = tuple(x - y for x, y in zip(m["native work"], m["native idle"]))
failed = line("cpu-bound, work", ours_work, "native", native_work, ours_work[0] / native_work[0], 1.2) or failed
server.shutdown()
sys.exit(1 if failed else 0)
