"""ixcheck on a sound index, a damaged one and a missing file.

The index comes from a run of the speed test (lairun10 with 3000 records,
so that the tree has inner nodes). Usage: ixcheck_test.py IXCHECK LAIRUN10
(An index is also judged against its data file with --data.)
"""
import os
import subprocess
import sys
import tempfile


def run(*args, **kw):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          timeout=120, **kw)


def main():
    ixcheck, lairun10 = (os.path.abspath(p) for p in sys.argv[1:3])
    failures = []
    with tempfile.TemporaryDirectory() as cwd:
        made = run(lairun10, input=b"3000\n", cwd=cwd)
        if made.returncode != 0:
            print("FAIL: lairun10 did not make the index:\n" +
                  made.stdout.decode())
            return 1
        index = os.path.join(cwd, "BINTEST.IX1")
        sound = run(ixcheck, index)
        if sound.returncode != 0 or b"sound: 3000 keys" not in sound.stdout:
            failures.append("sound index: exit %d: %s" %
                            (sound.returncode, sound.stdout.decode()))
        # Judged against its data file: in step, then out of date when the
        # data file counts one record less than the index has keys.
        data = os.path.join(cwd, "BINTEST.DBB")
        judged = run(ixcheck, index, "--data", data)
        if judged.returncode != 0 or b"sound: 3000 keys" not in judged.stdout:
            failures.append("index and data: exit %d: %s" %
                            (judged.returncode, judged.stdout.decode()))
        with open(data, "r+b") as f:
            f.seek(4)
            f.write((2999).to_bytes(4, "little"))
        stale = run(ixcheck, index, "--data", data)
        if stale.returncode != 1 or b"out of date against" not in stale.stdout \
                or b"3000 keys over 2999 records" not in stale.stdout:
            failures.append("stale index: exit %d: %s" %
                            (stale.returncode, stale.stdout.decode()))
        # The root's entry count beyond the node capacity.
        with open(index, "r+b") as f:
            header = f.read(3)
            root = header[1] | (header[2] << 8)
            f.seek(root * 512)
            f.write(b"\xff")
        damaged = run(ixcheck, index)
        if damaged.returncode != 1 or b"damaged at block %d" % root \
                not in damaged.stdout:
            failures.append("damaged index: exit %d: %s" %
                            (damaged.returncode, damaged.stdout.decode()))
        missing = run(ixcheck, os.path.join(cwd, "NO.IX1"))
        if missing.returncode != 2:
            failures.append("missing file: exit %d" % missing.returncode)
    for f in failures:
        print("FAIL: " + f)
    print("%d failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
