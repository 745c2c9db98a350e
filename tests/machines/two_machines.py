#!/usr/bin/env python3
"""One BBS on two machines: the doors of machine A on the BBS's own tree, those of machine B on the
same tree mounted over sshfs, all sending to each other while doors are killed and started again
on both; then races of senders of both machines at one node, and owners judged across them.

Machine B is this machine in namespaces of its own: sshd listens only on the loopback of a network
namespace, sshfs mounts A's tree from there, and each of B's doors runs in a process and host-name
namespace of its own (host name kivot-b), so its process numbers mean nothing on A. It reaches
nothing outside this machine. Run as root (FUSE, namespaces): make test-machines.

It prints what was lost, torn, duplicated, the failed sends, the calls that ended, and the delivery
times, and exits 1 when a goal is missed: 0 lost, 0 torn, 0 calls ended, and across machines a
median delivery under 1.5 s."""

import argparse
import json
import os
import pty
import random
import re
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import tty

MOUNTS = {
    # Names and attributes not cached, writes straight to the server: what the README recommends.
    "recommended": "dir_cache=no,attr_timeout=0,entry_timeout=0,direct_io",
    "default": "",
}
NODES_A = [1, 2, 3, 4]
NODES_B = [5, 6, 7, 8]
OWNER_NODES = (9, 10)

LISTING = b"(S)end Message To Node, (Enter) To Continue: "
PRESS_ENTER = b"Press (Enter) To Continue: "
PRESS_ANY = b"Press Any Key To Continue: "
DESTINATION = b"Destination Node: "
EDITOR = b"Enter A Blank Line When Done."
CONFIRM = b"Send Message (Y/n): "
SENT = b"Message Sent."
NOT_SENT = b"Message Not Sent"
ERROR_REPORT = re.compile(rb"Error\s+\d+\s+at\s+checkpoint")
BLOCK = re.compile(rb"Message from (.*?) on node (\d+):\r\n(.*?)Press \(Enter\) To Continue: ", re.S)
TOKEN = re.compile(rb"^MSG (\d+)-(\d+)$")
SIMPLE = [LISTING, PRESS_ENTER, PRESS_ANY, DESTINATION, EDITOR, CONFIRM, SENT, NOT_SENT]


def run(argv, **kw):
    return subprocess.run(argv, check=True, **kw)


class Bench:
    """A's tree, sshd in a network namespace, and B's sshfs mount of the tree."""

    def __init__(self, scratch, mount, port):
        self.scratch = scratch
        self.mount = mount
        self.port = port
        self.a = os.path.join(scratch, "a", "bbs")
        self.b = os.path.join(scratch, "b", "bbs")
        self.sshfs = None

    def up(self):
        os.makedirs(self.a)
        os.makedirs(self.b)
        keys = os.path.join(self.scratch, "keys")
        os.makedirs(keys)
        for name in ("host", "user"):
            run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", os.path.join(keys, name)])
        config = os.path.join(self.scratch, "sshd_config")
        with open(config, "w") as f:
            f.write(
                f"Port {self.port}\nListenAddress 127.0.0.1\nHostKey {keys}/host\n"
                f"AuthorizedKeysFile {keys}/user.pub\nPasswordAuthentication no\n"
                "KbdInteractiveAuthentication no\nUsePAM no\nStrictModes no\nPermitRootLogin yes\n"
                f"Subsystem sftp internal-sftp\nPidFile {self.scratch}/sshd.pid\n"
            )
        os.makedirs("/run/sshd", exist_ok=True)  # sshd's own privilege-separation directory
        options = f"IdentityFile={keys}/user,StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null"
        if MOUNTS[self.mount]:
            options += "," + MOUNTS[self.mount]
        script = (
            'ip link set lo up && /usr/sbin/sshd -f "$1" -E "$2/sshd.log" && '
            'for i in 1 2 3 4 5 6 7 8 9 10; do [ -s "$2/sshd.pid" ] && break; sleep 0.2; done; '
            'exec sshfs -f root@127.0.0.1:"$3" "$4" -p "$5" -o "$6"'
        )
        self.sshfs = subprocess.Popen(
            ["unshare", "-n", "sh", "-c", script, "sh", config, self.scratch, self.a, self.b, str(self.port), options],
            stdout=open(os.path.join(self.scratch, "sshfs.log"), "w"),
            stderr=subprocess.STDOUT,
        )
        deadline = time.monotonic() + 30
        while not os.path.ismount(self.b):
            if self.sshfs.poll() is not None or time.monotonic() > deadline:
                raise SystemExit("sshfs did not mount (see %s/sshfs.log)" % self.scratch)
            time.sleep(0.1)

    def down(self):
        if self.sshfs:
            subprocess.run(["fusermount", "-u", self.b], stderr=subprocess.DEVNULL)
            try:
                self.sshfs.wait(10)
            except subprocess.TimeoutExpired:
                self.sshfs.kill()
        pidfile = os.path.join(self.scratch, "sshd.pid")
        if os.path.exists(pidfile):
            try:
                os.kill(int(open(pidfile).read().strip()), signal.SIGTERM)
            except (ValueError, ProcessLookupError):
                pass


class Tally:
    def __init__(self):
        self.sent = {}  # token -> (sender, dest, time Y was pressed, crosses machines)
        self.unconfirmed = {}  # a send whose door was killed before it said
        self.received = {}  # (dest, token) -> times shown
        self.delivery = {"a to b": [], "b to a": [], "same": [], "quiet across": []}
        self.quiet = set()  # tokens sent to an idle door of the other machine
        self.torn = []
        self.failed = 0
        self.ended = []
        self.kills = {"door": 0, "sender": 0}
        self.stray = 0  # shown but never confirmed sent (its sender was killed): no loss

    def machine(self, node):
        return "a" if node in NODES_A else "b"


class Door:
    def __init__(self, soak, node):
        self.soak = soak
        self.node = node
        self.machine = "a" if node in NODES_A else "b"
        self.proc = None
        self.master = -1
        self.buf = b""
        self.pos = 0
        self.state = "starting"
        self.pending = None  # (dest, token, time Y pressed)
        self.seq = 0
        self.queue = []  # destinations to send to
        self.killed = False
        self.leaving = False
        self.reported = False
        self.asked = False  # the destination prompt came for the pending send
        self.state_since = time.monotonic()

    def root(self):
        return self.soak.bench.a if self.machine == "a" else self.soak.bench.b

    def spawn(self):
        soak = self.soak
        home = os.path.join(soak.bench.scratch, self.machine, "node%d" % self.node)
        os.makedirs(home, exist_ok=True)
        drop = os.path.join(home, "DOOR32.SYS")
        with open(drop, "w") as f:
            f.write("2\r\n0\r\n38400\r\nTwo Machines\r\n%d\r\nCaller %d\r\nCaller%d\r\n10\r\n120\r\n0\r\n%d\r\n"
                    % (self.node, self.node, self.node, self.node))
        root = self.root()
        cfg = os.path.join(soak.bench.scratch, self.machine, "cfg")
        env = {
            "PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "RA": root + "/RA/", "FLAXU": cfg + "/", "KIVOT": cfg + "/",
            "KIVOT_LINE": "stdio", "KIVOT_CHARSET": "cp437",
            "KIVOT_LOG": os.path.join(soak.bench.scratch, self.machine, "kivot.log"),
            "KIVOT_RUN": os.path.join(soak.bench.scratch, self.machine, "run"),
        }
        argv = [soak.kivot, drop]
        if self.machine == "b":
            argv = ["unshare", "-p", "-f", "--mount-proc", "-u", "--kill-child=SIGKILL", "--", "sh", "-c",
                    'hostname kivot-b && exec "$@"', "sh"] + argv
        master, slave = pty.openpty()
        tty.setraw(slave)
        self.proc = subprocess.Popen(argv, stdin=slave, stdout=slave, env=env, start_new_session=True,
                                     stderr=open(os.path.join(home, "stderr.log"), "ab"))
        os.close(slave)
        self.master = master
        self.buf, self.pos = b"", 0
        self.set_state("starting")
        self.killed = False
        self.reported = False

    def set_state(self, state):
        self.state = state
        self.state_since = time.monotonic()

    def type(self, keys):
        try:
            os.write(self.master, keys)
        except OSError:
            pass

    def kill(self):
        tally = self.soak.tally
        self.killed = True
        if self.pending:
            tally.kills["sender"] += 1
            dest, token, _ = self.pending
            tally.unconfirmed[token] = dest
            self.pending = None
        else:
            tally.kills["door"] += 1
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    def read(self):
        try:
            data = os.read(self.master, 65536)
        except OSError:
            data = b""
        if not data:
            return False
        if not self.killed:  # what a killed door still had on its way counts for nothing
            self.buf += data
            self.act()
        return True

    def act(self):
        tally = self.soak.tally
        while True:
            rest = self.buf[self.pos:]
            found = [(rest.find(p), p) for p in SIMPLE if rest.find(p) >= 0]
            block = rest.find(b"Message from ")
            first = min(found)[0] if found else -1
            if block >= 0 and (first < 0 or block < first):
                m = BLOCK.match(rest, block)
                if not m:
                    return  # the rest of the message is yet to come
                self.pos += m.end()
                if self.state == "sending" and not self.asked:
                    # The S reached a message's stop, which takes it for nothing: no send.
                    self.pending = None
                    self.set_state("returning")
                self.shown(int(m.group(2)), m.group(3))
                self.type(b"\r")
                continue
            if first < 0:
                if not self.reported and ERROR_REPORT.search(rest):
                    self.reported = True
                    tally.ended.append("node %d: %s" % (self.node, rest[-200:].decode("cp437", "replace")))
                return
            at, what = min(found)
            self.pos += at + len(what)
            self.prompt(what)

    def prompt(self, what):
        tally = self.soak.tally
        if what == LISTING:
            # While a send waits for its first prompt, a refresh may still draw the listing.
            if self.state in ("starting", "listing", "returning"):
                self.set_state("listing")
                if self.leaving:
                    self.type(b"\r")
        elif what in (PRESS_ENTER, PRESS_ANY):
            if self.state == "sent":
                self.set_state("returning")
            self.type(b"\r")
        elif self.state == "sending" and not self.pending:
            pass
        elif what == DESTINATION and self.state == "sending":
            self.asked = True
            self.type(str(self.pending[0]).encode() + b"\r")
        elif what == EDITOR and self.state == "sending":
            self.type(b"MSG %d-%d\r\r" % (self.node, self.seq))
        elif what == CONFIRM and self.state == "sending":
            dest, token, _ = self.pending
            self.pending = (dest, token, time.monotonic())
            self.type(b"Y")
        elif what in (SENT, NOT_SENT) and self.pending:
            dest, token, pressed = self.pending
            if what == SENT:
                tally.sent[token] = (self.node, dest, pressed, tally.machine(self.node) != tally.machine(dest))
                self.soak.check_early(token)
            else:
                tally.failed += 1
            self.pending = None
            self.set_state("sent")

    def shown(self, sender, body):
        tally = self.soak.tally
        lines = body.split(b"\r\n")
        m = TOKEN.match(lines[0]) if lines else None
        if not m or int(m.group(1)) != sender or any(line.strip() for line in lines[1:]):
            tally.torn.append("node %d from node %d: %r" % (self.node, sender, body[:120]))
            return
        token = m.group(0).decode()
        key = (self.node, token)
        tally.received[key] = tally.received.get(key, 0) + 1
        if tally.received[key] == 1:
            self.soak.arrived(self.node, token)

    def start_send(self, dest):
        self.seq += 1
        token = "MSG %d-%d" % (self.node, self.seq)
        self.pending = (dest, token, None)
        self.asked = False
        self.set_state("sending")
        self.type(b"S")


class Soak:
    def __init__(self, bench, kivot, kivotnode, kivotcfg):
        self.bench = bench
        self.kivot, self.kivotnode, self.kivotcfg = kivot, kivotnode, kivotcfg
        self.tally = Tally()
        self.doors = {n: Door(self, n) for n in NODES_A + NODES_B}
        self.arrivals = {}  # token -> time first shown, for a confirmation that comes later

    def prepare(self):
        os.makedirs(self.bench.a + "/RA")
        os.makedirs(self.bench.a + "/SEM")
        for machine, root in (("a", self.bench.a), ("b", self.bench.b)):
            cfg = os.path.join(self.bench.scratch, machine, "cfg")
            os.makedirs(cfg, exist_ok=True)
            os.makedirs(os.path.join(self.bench.scratch, machine, "run"), mode=0o700, exist_ok=True)
            with open(os.path.join(cfg, "HEADER.ANS"), "w") as f:
                f.write("Two machines\r\n")
            text = os.path.join(cfg, "kivot-cfg.txt")
            with open(text, "w") as f:
                f.write("semaphore_path = %s/SEM/\nnode_count = %d\n" % (root, OWNER_NODES[-1]))
            run([self.kivotcfg, "--import", text], env={"FLAXU": cfg, "RA": root + "/RA"},
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for node in NODES_A + NODES_B:
            run([self.kivotnode, "set", str(node), "--name", "Caller%d" % node], env={"RA": self.bench.a + "/RA"})

    def check_early(self, token):
        if token in self.arrivals:  # shown before its sender said so
            self.record_delivery(token, self.arrivals.pop(token))

    def arrived(self, node, token):
        if token in self.tally.sent:
            self.record_delivery(token, time.monotonic())
        elif token in self.tally.unconfirmed:
            self.tally.stray += 1
        else:
            self.arrivals[token] = time.monotonic()

    def record_delivery(self, token, when):
        sender, dest, pressed, across = self.tally.sent[token]
        took = max(0.0, when - pressed)
        t = self.tally
        if token in t.quiet:
            t.delivery["quiet across"].append(took)
        elif across:
            t.delivery["%s to %s" % (t.machine(sender), t.machine(dest))].append(took)
        else:
            t.delivery["same"].append(took)

    def pump(self, seconds, sender=None):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            fds = {d.master: d for d in self.doors.values() if d.master >= 0}
            ready, _, _ = select.select(list(fds), [], [], 0.05)
            for fd in ready:
                door = fds[fd]
                if not door.read():
                    self.gone(door)
            for door in self.doors.values():
                if door.proc and door.proc.poll() is not None and door.master >= 0:
                    self.gone(door)
                # A send whose S a message's stop swallowed gets no prompt: back to the listing.
                if door.state == "sending" and time.monotonic() - door.state_since > 20:
                    door.pending = None
                    door.set_state("listing")
            if sender:
                sender()

    def gone(self, door):
        os.close(door.master)
        door.master = -1
        status = door.proc.wait()
        if not door.killed and not door.leaving:
            self.tally.ended.append("node %d ended by itself, status %s" % (door.node, status))
        if door.pending:
            self.tally.unconfirmed[door.pending[1]] = door.pending[0]
            door.pending = None

    def soak(self, seconds, kills_every):
        rng = random.Random(35)
        next_kill = time.monotonic() + kills_every
        dead = {}

        def sender():
            nonlocal next_kill
            now = time.monotonic()
            for door in self.doors.values():
                if door.master < 0 and door.node in dead and now >= dead[door.node]:
                    del dead[door.node]
                    door.spawn()
                elif door.state == "listing" and door.master >= 0 and rng.random() < 0.05:
                    door.start_send(rng.choice([n for n in self.doors if n != door.node]))
            if now >= next_kill:
                next_kill = now + kills_every
                victim = self.doors[rng.choice(list(self.doors))]
                if victim.master >= 0:
                    victim.kill()
                    dead[victim.node] = now + 1.0

        self.pump(seconds, sender)
        while dead:
            self.pump(0.5, sender)

    def race(self, rounds):
        for target in (NODES_A[0], NODES_B[0]):
            for _ in range(rounds):
                self.wait_listing()
                for door in self.doors.values():
                    if door.node != target:
                        door.start_send(target)
                self.pump(6)

    def quiet(self, rounds):
        """One message at a time to a door of the other machine that does nothing else, at a
        moment of no particular relation to its looks: what a caller waits for there."""
        rng = random.Random(7)
        for n in range(rounds):
            sender = self.doors[rng.choice(NODES_A if n % 2 == 0 else NODES_B)]
            dest = rng.choice(NODES_B if n % 2 == 0 else NODES_A)
            self.wait_listing()
            self.pump(rng.uniform(1.0, 2.0))
            sender.start_send(dest)
            self.tally.quiet.add("MSG %d-%d" % (sender.node, sender.seq))
            self.pump(3)

    def wait_listing(self, seconds=30):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if all(d.state == "listing" for d in self.doors.values() if d.master >= 0):
                return
            self.pump(0.2)

    def drain(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            missing = [t for t, (s, d, p, a) in self.tally.sent.items() if (d, t) not in self.tally.received]
            if not missing:
                break
            self.pump(0.5)
        self.pump(2)

    def leave(self):
        for door in self.doors.values():
            door.leaving = True
            if door.state == "listing":
                door.type(b"\r")
        deadline = time.monotonic() + 30
        while any(d.master >= 0 for d in self.doors.values()) and time.monotonic() < deadline:
            self.pump(0.5)
        for door in self.doors.values():
            if door.master >= 0:
                self.tally.ended.append("node %d did not leave" % door.node)
                os.killpg(door.proc.pid, signal.SIGKILL)
                self.gone(door)

    def owners(self):
        """Owners across machines: each side frees only its own ended processes. Machine B is one
        process and host-name namespace here, in which its caller's process, its list and its
        sweeps run; the steps meet through files in the scratch directory."""
        problems = []
        scratch = self.bench.scratch
        ra = {"a": self.bench.a + "/RA", "b": self.bench.b + "/RA"}
        node_a, node_b = OWNER_NODES

        def online(listing, node):
            try:
                return any(n["node"] == node and n["online"] for n in json.loads(listing)["nodes"])
            except ValueError:
                return False

        def wait_for(name):
            deadline = time.monotonic() + 60
            while not os.path.exists(os.path.join(scratch, name)):
                if time.monotonic() > deadline:
                    raise SystemExit("machine B's owner steps did not come to " + name)
                time.sleep(0.1)

        holder = subprocess.Popen(["sleep", "300"])
        run([self.kivotnode, "set", str(node_a), "--name", "Owner On A", "--pid", str(holder.pid)],
            env={"RA": ra["a"]})
        script = (
            'hostname kivot-b; cd "$1"; sleep 300 & p=$!; '
            'kivotnode set %d --name "Owner On B" --pid $p || exit 9; : > b-set; '
            'while [ ! -e b-check ]; do sleep 0.1; done; '
            'FLAXU="$2" kivotnode list --json > b-list.json; kivotnode sweep > b-sweep-live; : > b-checked; '
            'while [ ! -e b-go ]; do sleep 0.1; done; '
            'kill $p; wait $p 2>/dev/null; kivotnode sweep > b-sweep-ended; : > b-done'
        ) % node_b
        env_b = {"RA": ra["b"], "PATH": os.path.dirname(self.kivotnode) + ":/usr/bin:/bin"}
        b = subprocess.Popen(["unshare", "-p", "-f", "--mount-proc", "-u", "--", "sh", "-c", script, "sh", scratch,
                              os.path.join(scratch, "b", "cfg")], env=env_b)
        wait_for("b-set")
        env_a = {"RA": ra["a"], "FLAXU": os.path.join(scratch, "a", "cfg")}
        listed_a = subprocess.run([self.kivotnode, "list", "--json"], env=env_a, capture_output=True).stdout.decode()
        if not online(listed_a, node_b):
            problems.append("A lists B's live caller as free")
        swept = subprocess.run([self.kivotnode, "sweep"], env=env_a, capture_output=True).stdout.decode()
        if swept:
            problems.append("A's sweep freed a live caller: " + swept.strip())
        open(os.path.join(scratch, "b-check"), "w").close()
        wait_for("b-checked")
        if not online(open(os.path.join(scratch, "b-list.json")).read(), node_a):
            problems.append("B lists A's live caller as free")
        if open(os.path.join(scratch, "b-sweep-live")).read():
            problems.append("B's sweep freed a live caller")
        holder.kill()
        holder.wait()
        open(os.path.join(scratch, "b-go"), "w").close()
        wait_for("b-done")
        b.wait(30)
        swept_b = open(os.path.join(scratch, "b-sweep-ended")).read()
        if ("freed node %d " % node_b) not in swept_b:
            problems.append("B's sweep did not free its own ended caller")
        if ("freed node %d " % node_a) in swept_b:
            problems.append("B's sweep freed A's caller by a process number of A's")
        swept = subprocess.run([self.kivotnode, "sweep"], env=env_a, capture_output=True).stdout.decode()
        if ("freed node %d " % node_a) not in swept:
            problems.append("A's sweep did not free its own ended caller")
        return problems


def figures(values):
    if not values:
        return "none"
    values = sorted(values)
    p90 = values[min(len(values) - 1, int(len(values) * 0.9))]
    return "n=%d median %.2f s, p90 %.2f s, max %.2f s" % (len(values), statistics.median(values), p90, values[-1])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", help="the build directory with door/kivot, nodetool/kivotnode, editor/kivotcfg")
    parser.add_argument("--mount", choices=sorted(MOUNTS), default="recommended")
    parser.add_argument("--seconds", type=int, default=90, help="how long the all-to-all soak runs")
    parser.add_argument("--kill-every", type=float, default=4.0, help="seconds between kills of a door")
    parser.add_argument("--races", type=int, default=5, help="rounds of every door sending to one node")
    parser.add_argument("--quiet", type=int, default=20, help="messages sent one at a time to an idle door")
    parser.add_argument("--scratch", help="where the bench lives (a new temporary directory by default)")
    parser.add_argument("--port", type=int, default=42235)
    parser.add_argument("--keep", action="store_true", help="leave the scratch directory for a look")
    args = parser.parse_args()
    if os.geteuid() != 0:
        raise SystemExit("two_machines.py needs root: FUSE, network and process namespaces")
    for tool in ("sshfs", "fusermount", "unshare", "ssh-keygen", "/usr/sbin/sshd"):
        if not shutil.which(tool):
            raise SystemExit("two_machines.py needs %s (tools/ensure-machines-deps installs it)" % tool)
    build = os.path.abspath(args.build)
    programs = [os.path.join(build, p) for p in ("door/kivot", "nodetool/kivotnode", "editor/kivotcfg")]
    scratch = args.scratch or tempfile.mkdtemp(prefix="kivot-machines-")
    os.makedirs(scratch, exist_ok=True)
    bench = Bench(scratch, args.mount, args.port)
    soak = Soak(bench, *programs)
    started = time.monotonic()
    try:
        bench.up()
        soak.prepare()
        for door in soak.doors.values():
            door.spawn()
        soak.wait_listing(60)
        soak.soak(args.seconds, args.kill_every)
        soak.race(args.races)
        soak.drain(30)
        soak.quiet(args.quiet)
        soak.leave()
        owner_problems = soak.owners()
    finally:
        for door in soak.doors.values():
            if door.proc and door.proc.poll() is None:
                os.killpg(door.proc.pid, signal.SIGKILL)
        bench.down()
        if not args.keep and not args.scratch:
            shutil.rmtree(scratch, ignore_errors=True)
    t = soak.tally
    lost = sorted(tok for tok, (s, d, p, a) in t.sent.items() if (d, tok) not in t.received)
    duplicated = sum(n - 1 for n in t.received.values() if n > 1)
    print("two machines on sshfs (%s mount: %s), %d doors, %.0f s"
          % (args.mount, MOUNTS[args.mount] or "sshfs's defaults", len(soak.doors), time.monotonic() - started))
    print("  sent %d (confirmed), failed sends %d, kills %d of doors and %d of senders mid-send"
          % (len(t.sent), t.failed, t.kills["door"], t.kills["sender"]))
    print("  lost %d, torn %d, duplicated %d (shown again after a kill), shown from killed senders %d"
          % (len(lost), len(t.torn), duplicated, t.stray))
    print("  calls ended %d" % len(t.ended))
    for what in ("a to b", "b to a", "same"):
        print("  delivery %-12s %s" % (what.replace("same", "on one machine") + ":", figures(t.delivery[what])))
    print("  delivery across machines to an idle door, one at a time: %s" % figures(t.delivery["quiet across"]))
    print("  owners across machines: %s" % ("; ".join(owner_problems) or "each machine judged only its own"))
    lost = ["%s to node %d" % (tok, t.sent[tok][1]) for tok in lost]
    for what, items in (("lost", lost), ("torn", t.torn), ("ended", t.ended)):
        for item in items[:10]:
            print("    %s: %s" % (what, item))
    missed = []
    if lost:
        missed.append("0 lost")
    if t.torn:
        missed.append("0 torn")
    if t.ended:
        missed.append("0 calls ended")
    if owner_problems:
        missed.append("owners judged on their own machine")
    quiet = t.delivery["quiet across"]
    if args.mount == "recommended" and (not quiet or statistics.median(quiet) >= 1.5):
        missed.append("delivery across machines median under 1.5 s")
    for goal in missed:
        print("goal missed: %s" % goal, file=sys.stderr)
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
