#!/usr/bin/env python3
"""Runs lairun11 and lairun10 on a pseudo-terminal and with standard input
from a pipe and compares the whole dialogue, the error line and the exit code
with what the driver must print for each answer.

Usage: lairun_test.py LAIRUN11 LAIRUN10

On the terminal each answer is typed only once its prompt has been shown, so
a prompt that is not flushed before the program waits for its line makes the
run time out. The terminal echoes what is typed; the pipe does not.
"""

import os
import pty
import re
import select
import subprocess
import sys
import tempfile
import time

QUESTION = "Override machine default collate and use embedded table? (Y/N)"
COUNT_PROMPT = "Recs to add/reindex: "
NAME = "xxxSAMExxx"
TIMEOUT = 120


def to_number(line):
    """Leading blanks, a sign, digits up to the first other character; wraps
    as a signed 32-bit number."""
    m = re.match(r"[ \t]*([+-]?)(\d*)", line)
    value = int(m.group(2) or "0") % (1 << 32)
    if m.group(1) == "-":
        value = (-value) % (1 << 32)
    return value - (1 << 32) if value >= 1 << 31 else value


def record_line(recno, key):
    return "%7d %7d %.10s\n" % (recno, key, NAME)


def expected_after_count(count_line):
    """Everything the driver prints after the record count has been read, as
    a list of text pieces; None stands for a number of seconds."""
    n = to_number(count_line)
    if n == 0:
        n = 5
    out = ["Adding %d records ( keys %d to %d )... " % (n, -3, n - 4),
           None, " secs.\n", "Reindexing... ", None, " secs\n\n",
           "  The first 5 key/recs\n"]
    records = max(n, 0)  # keys -3 .. n - 4 for records 1 .. n
    if records == 0:
        out += [record_line(0, 0), error_line(204, 1300)]
        return out, 1
    keys = [k - 3 for k in range(records)]  # key of record r is r - 4

    def line(key):
        return record_line(key + 4, key)

    shown = keys[:5]
    out += [line(k) for k in shown]
    if len(shown) < 5:
        out.append(line(shown[-1]))  # the step that met 202 repeats the line
    out.append(" \n")
    out.append("  The last 5 key/recs\n")
    shown = keys[::-1][:5]
    out += [line(k) for k in shown]
    if len(shown) < 5:
        out.append(line(shown[-1]))
    last_key = shown[-1]
    out.append("  Finding the last gotten key, (in AP.keybuffer already)\n")
    out.append(line(last_key))
    out.append("  Finding key of 5\n")
    if 5 in keys:
        out += [line(5), "Okay.\n"]
        return out, 0
    out += [line(last_key), error_line(200, 1312)]
    return out, 1


def error_line(status, level):
    return "Error: %u at level %u while performing (See source)\n" % (status,
                                                                       level)


def expected_dialogue(newer, answers, echo):
    """The whole dialogue as a regular expression, and the exit code."""
    banner = ("QT_LAI11" if newer else "QT_LAI10") + \
        " - LONG INT, SIGNED, UNIQUE long int, add/reindex speed test\n" + \
        "--uses non-standard data files with binary field values, not DBF\n" + \
        ">> USING DIRECTORY : .\\ \n\n"
    pieces = [banner, "memory avail   : ", None, "\n"]
    answers = list(answers)
    if newer:
        answer = answers.pop(0)
        pieces.append(QUESTION)
        if echo:
            pieces.append(answer + "\n")
        if answer[:1] in ("y", "Y"):
            pieces.append("Using embedded collate table (country code=001)\n")
        else:
            pieces.append("Using machine default collate table\n")
    count_line = answers.pop(0)
    pieces.append(COUNT_PROMPT)
    if echo:
        pieces.append(count_line + "\n")
    rest, code = expected_after_count(count_line)
    pieces += rest
    pattern = "".join(r"\d+" if p is None else re.escape(p) for p in pieces)
    return pattern, code


def prompts(newer):
    return ([QUESTION] if newer else []) + [COUNT_PROMPT]


def run_on_terminal(program, answers, cwd):
    master, slave = pty.openpty()
    proc = subprocess.Popen([program], stdin=slave, stdout=slave, stderr=slave,
                            cwd=cwd, close_fds=True)
    os.close(slave)
    output = b""
    pending = list(answers)
    waiting = list(prompts(os.path.basename(program) == "lairun11"))
    deadline = time.monotonic() + TIMEOUT
    while True:
        if time.monotonic() > deadline:
            proc.kill()
            raise AssertionError("timed out; output so far:\n" +
                                 output.decode("latin-1"))
        ready, _, _ = select.select([master], [], [], 0.5)
        if ready:
            try:
                chunk = os.read(master, 65536)
            except OSError:  # the program closed the terminal
                break
            if not chunk:
                break
            output += chunk
        # Type the next answer once its prompt is the last thing shown.
        text = output.decode("latin-1").replace("\r\n", "\n")
        if waiting and pending and text.endswith(waiting[0]):
            waiting.pop(0)
            os.write(master, (pending.pop(0) + "\n").encode("latin-1"))
        if not ready and proc.poll() is not None:
            break
    code = proc.wait()
    os.close(master)
    return output.decode("latin-1").replace("\r\n", "\n"), code


def run_on_pipe(program, answers, cwd):
    data = "".join(a + "\n" for a in answers).encode("latin-1")
    proc = subprocess.run([program], input=data, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, cwd=cwd, timeout=TIMEOUT)
    return proc.stdout.decode("latin-1"), proc.returncode


# (build, answers typed in order, why). The older build asks only the count.
CASES = [
    ("11", ["N", "9"], "nine records run to Okay."),
    ("11", ["y", "12"], "lower-case y selects the embedded table"),
    ("11", ["Yes please", "3000"], "a few thousand records"),
    ("11", ["", ""], "empty lines: machine table, 5 records, key 5 missing"),
    ("11", ["n", "0"], "0 means 5 records"),
    ("11", ["N", "-1"], "negative count: empty index fails at level 1300"),
    ("11", ["N", "3"], "fewer than five records repeat the last line"),
    ("11", ["Y" + "z" * 200, "  +10xyz"],
     "a line over 129 characters is cut and its rest dropped"),
    ("11", ["Y", "4294967306"], "the count wraps as a 32-bit number"),
    ("10", ["9"], "older build: no question"),
    ("10", [""], "older build: empty count"),
    ("10", ["-5"], "older build: negative count"),
    ("10", ["Y"], "older build: a Y is a count of 0"),
]


def check(program, newer, answers, why, terminal):
    with tempfile.TemporaryDirectory() as cwd:
        runner = run_on_terminal if terminal else run_on_pipe
        output, code = runner(program, answers, cwd)
        pattern, want_code = expected_dialogue(newer, answers, terminal)
        where = "terminal" if terminal else "pipe"
        problems = []
        if not re.fullmatch(pattern, output, re.S):
            problems.append("dialogue differs:\n--- got\n%s--- want (regex)\n%s"
                            % (output, pattern))
        if code != want_code:
            problems.append("exit code %d, want %d" % (code, want_code))
        if want_code == 0:
            for name in ("BINTEST.DBB", "BINTEST.IX1"):
                if not os.path.exists(os.path.join(cwd, name)):
                    problems.append(name + " missing after a good run")
        if problems:
            return ["%s %s (%s) %r: %s" % (os.path.basename(program), where,
                                           why, answers, p) for p in problems]
        return []


def check_stale_files(program):
    """Files left by an earlier run are deleted first, whatever they hold."""
    with tempfile.TemporaryDirectory() as cwd:
        for name in ("BINTEST.DBB", "BINTEST.IX1"):
            with open(os.path.join(cwd, name), "wb") as f:
                f.write(b"left over from an earlier run" * 100)
        answers = ["N", "9"] if program.endswith("lairun11") else ["9"]
        output, code = run_on_pipe(program, answers, cwd)
        if code != 0 or not output.endswith("Okay.\n"):
            return ["%s over stale files: exit %d\n%s" % (program, code, output)]
        return []


def check_low_memory(program):
    """Free memory below 40,000 bytes: the memory line, then the error."""
    with tempfile.TemporaryDirectory() as cwd:
        output, code = run_on_pipe(program, ["N", "9"], cwd)
        want = ("QT_LAI11 - LONG INT, SIGNED, UNIQUE long int, add/reindex "
                "speed test\n"
                "--uses non-standard data files with binary field values, "
                "not DBF\n"
                ">> USING DIRECTORY : .\\ \n\n"
                "memory avail   : 30000\n"
                "Error: 8 at level 100 while performing a memory request of "
                "140K.\n")
        problems = []
        if output != want:
            problems.append("dialogue differs:\n--- got\n%s--- want\n%s"
                            % (output, want))
        if code != 1:
            problems.append("exit code %d, want 1" % code)
        if os.listdir(cwd):
            problems.append("files made: %s" % os.listdir(cwd))
        return ["%s (low memory): %s" % (os.path.basename(program), p)
                for p in problems]


def main():
    lairun11, lairun10 = (os.path.abspath(p) for p in sys.argv[1:3])
    failures = []
    if len(sys.argv) > 3:
        failures += check_low_memory(os.path.abspath(sys.argv[3]))
    for build, answers, why in CASES:
        program = lairun11 if build == "11" else lairun10
        for terminal in (True, False):
            failures += check(program, build == "11", answers, why, terminal)
    for program in (lairun11, lairun10):
        failures += check_stale_files(program)
    for f in failures:
        print("FAIL: " + f)
    print("%d failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
