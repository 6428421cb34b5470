"""laidb on real, made and damaged files.

Usage: laidb_test.py LAIDB LAIRUN10

Every run must end by itself with an exit status below 128 (no crash, no
sanitizer report); an error names the file on standard error; a command that
fails leaves every file byte for byte as it was.
"""
import glob
import hashlib
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile

import dbfread
from osgeo import gdal, ogr

gdal.UseExceptions()

DEBIAN_DBF = "/usr/share/gocode/src/github.com/jonas-p/go-shp/test_files"
failures = []


def fail(what):
    failures.append(what)


def run(*args, input=None, cwd=None):
    p = subprocess.run([LAIDB, *args], input=input, cwd=cwd, timeout=300,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if p.returncode < 0 or p.returncode >= 128 or b"Sanitizer" in p.stderr:
        fail("%s: crashed (%d): %s" % (args, p.returncode, p.stderr.decode()))
    return p


def expect(p, code, what, out=None, err=None):
    if p.returncode != code:
        fail("%s: exit %d, not %d: %s%s" % (what, p.returncode, code,
                                            p.stdout.decode(), p.stderr.decode()))
    for stream, text in ((p.stdout, out), (p.stderr, err)):
        if text is not None and text.encode() not in stream:
            fail("%s: no '%s' in: %s" % (what, text, stream.decode()))


def digest(directory):
    """Every file of a directory and its contents' hash."""
    return {n: hashlib.sha256(open(os.path.join(directory, n), "rb").read())
            .hexdigest() for n in sorted(os.listdir(directory))}


def test_usage(work):
    cases = [
        (["--help"], 0, "usage: laidb", None),
        (["--version"], 0, "laidb 1.", None),
        (["dump", "--help"], 0, "usage: laidb dump", None),
        ([], 2, None, "usage: laidb"),
        (["frobnicate"], 2, None, "unknown command 'frobnicate'"),
        (["dump"], 2, None, "missing file name"),
        (["dump", "x.dbf", "--colour"], 2, None, "unknown option '--colour'"),
        (["dump", "x.dbf", "--encoding"], 2, None, "--encoding needs a value"),
        (["dump", os.path.join(DEBIAN_DBF, "point.dbf"), "--encoding=ebcdic"],
         2, None, "unknown encoding 'ebcdic'"),
        (["create", "x.dbf"], 2, None, "create needs --fields"),
    ]
    for args, code, out, err in cases:
        expect(run(*args, cwd=work), code, "laidb %s" % args, out, err)


def test_debian_files(work):
    files = sorted(glob.glob(os.path.join(DEBIAN_DBF, "*.dbf")))
    if not files:
        fail("no DBF file in %s: run scripts/setup.sh" % DEBIAN_DBF)
    expect(run("check", *files), 0, "check the Debian files")
    for name in files:
        table = dbfread.DBF(name, raw=True, encoding="cp1252")
        info = run("info", name)
        expect(info, 0, "info " + name, out="records              %d (0 deleted)"
               % len(table))
        for field in table.fields:
            if ("  %-10s  %s" % (field.name, field.type)) not in info.stdout.decode():
                fail("info %s: field %s missing" % (name, field.name))
        dump = run("dump", "--csv", name)
        expect(dump, 0, "dump " + name)
        lines = dump.stdout.decode().split("\r\n")
        want = [",".join(f.name for f in table.fields)]
        for record in table:
            want.append(",".join(v.decode("cp1252").strip()
                                 for v in record.values()))
        if lines[:-1] != want or lines[-1] != "":
            fail("dump %s: %r, dbfread: %r" % (name, lines, want))


FIELDS = "NAME C 30, CITY C 20, AGE N 3, PRICE N 8 2, BORN D, OK L"
ROWS = ('NAME,CITY,AGE,PRICE,BORN,OK\r\n'
        '"Smith, John",Zürich,42,3.50,19800101,T\r\n'
        '"She said ""no""",Åland Æble,7,-12.25,,F\r\n'
        '"two\nlines",Malmö,,0.00,20240229,\r\n'
        'Ñandú ½ ß,"a,b""c",100,99999.99,19991231,?\r\n')


def test_csv_round_trip(work):
    for page, rows in (("cp437", ROWS), ("cp850", ROWS),
                       ("cp1252", ROWS.replace("½", "€ œ"))):
        data = os.path.join(work, "round_%s.dbf" % page)
        csv = os.path.join(work, "round_%s.csv" % page)
        open(csv, "w", encoding="utf-8", newline="").write(rows)
        expect(run("create", data, "--fields", FIELDS), 0, "create " + data)
        expect(run("import", data, csv, "--encoding", page), 0, "import " + csv)
        dump = run("dump", data, "--csv", "--encoding", page)
        expect(dump, 0, "dump " + data)
        if dump.stdout.decode("utf-8") != rows:
            fail("round trip through %s:\n%s\nwanted:\n%s" %
                 (page, dump.stdout.decode(), rows))
        # Another reader finds the same text in the page's bytes.
        names = [r["NAME"] for r in dbfread.DBF(data, encoding=page)]
        if names[:1] != ["Smith, John"] or \
                names[3:] != [rows.split("\r\n")[4].split(",")[0]]:
            fail("dbfread of %s: %r" % (data, names))
        # The table shows the values with the line break escaped.
        table = run("dump", data, "--encoding", page).stdout.decode()
        if "two\\nlines" not in table or "Åland Æble" not in table:
            fail("table of %s:\n%s" % (data, table))
    # Binary fields: integers of 2 and 4 bytes, other widths in hexadecimal.
    binary = os.path.join(work, "bin.dbf")
    rows = "ID,SMALL,RAW\r\n-5,300,00ff10\r\n2147483647,-32768,abcdef\r\n"
    expect(run("create", binary, "--fields", "ID B 4, SMALL B 2, RAW B 3"), 0,
           "create bin.dbf")
    expect(run("import", binary, "-", input=rows.encode()), 0, "import binary")
    if run("dump", binary, "--csv").stdout.decode() != rows:
        fail("binary round trip: %r" % run("dump", binary, "--csv").stdout)
    record = open(binary, "rb").read()[129:139]
    if record != b" \xfb\xff\xff\xff\x2c\x01\x00\xff\x10":
        fail("binary record bytes: %r" % record)
    for value, message in (("2147483648,0,000000", "not an integer of 32 bits"),
                           ("0,32768,000000", "not an integer of 16 bits"),
                           ("0,0,zz0000", "is not hexadecimal"),
                           ("12\x00999,0,000000", "not an integer of 32 bits"),
                           ("0,0,1\x000000", "is not hexadecimal"),
                           ("0,0,00", "is not 3 bytes in hexadecimal")):
        expect(run("import", binary, "-", input=("ID,SMALL,RAW\n%s\n" % value)
                   .encode()), 1, "import binary %s" % value, err=message)
    # Deleted marks: a dump with --deleted imports into a new file as it was.
    first = os.path.join(work, "marks.dbf")
    second = os.path.join(work, "marks2.dbf")
    csv = os.path.join(work, "marks.csv")
    open(csv, "w", newline="").write("DELETED,NAME\r\n*,gone\r\n,kept\r\n")
    for name in (first, second):
        expect(run("create", name, "--fields", "NAME C 10"), 0, "create " + name)
    expect(run("import", first, csv), 0, "import with marks")
    dumped = run("dump", first, "--csv", "--deleted").stdout
    if dumped != open(csv, "rb").read():
        fail("dump --deleted: %r" % dumped)
    if run("dump", first, "--csv").stdout != b"NAME\r\nkept\r\n":
        fail("dump without --deleted shows deleted records")
    expect(run("import", second, "-", input=dumped), 0, "import from stdin")
    if open(first, "rb").read() != open(second, "rb").read():
        fail("a file imported from a dump differs from the first")


def test_bad_imports(work):
    data = os.path.join(work, "bad.dbf")
    expect(run("create", data, "--fields", FIELDS), 0, "create bad.dbf")
    expect(run("import", data, "-", input=b"NAME\r\nfirst\r\n"), 0,
           "import a first row")
    head = "NAME,CITY,AGE,PRICE,BORN,OK\r\n"
    cases = [
        (head + "ok,,1,,,\r\n" + "x" * 31 + ",,,,,\r\n",
         "line 3: field NAME: 31 bytes for a field of 30"),
        (head + "a,,abc,,,\r\n", "line 2: field AGE: 'abc' is not a number"),
        (head + "a,,,1.234,,\r\n", "line 2: field PRICE: '1.234' has more than 2"),
        (head + "a,,1000,,,\r\n", "line 2: field AGE: 4 bytes for a field of 3"),
        (head + "a,,,,2024-01-01,\r\n", "line 2: field BORN: '2024-01-01' is not a date"),
        (head + "a,,,,20201301,\r\n", "line 2: field BORN: '20201301' is not a day"),
        (head + "a,,,,20230230,\r\n", "line 2: field BORN: '20230230' is not a day"),
        (head + "a,,,,00000000,\r\n", "line 2: field BORN: '00000000' is not a day"),
        (head + "a,,1\x002,,,\r\n", "line 2: field AGE: '1\\x002' is not a number"),
        (head + "a,,,,,maybe\r\n", "line 2: field OK: 'maybe' is not one of"),
        (head + "a,b\r\n", "line 2: 2 values for 6 columns"),
        (head + '"a\n\nb",x,1,,,\r\n"open,,,,,\r\n',
         "line 5: a quoted field is not closed"),
        (head + 'a"b,,,,,\r\n', "line 2: a quote inside an unquoted field"),
        (head + "€uro,,,,,\r\n", "line 2: field NAME: '€' has no byte in cp437"),
        (head + "\xff,,,,,\r\n", "line 2: field NAME: not UTF-8 text"),
        ("NAME,NOPE\r\nx,y\r\n", "line 1: no field named 'NOPE'"),
        ("NAME,name\r\nx,y\r\n", "line 1: column 'name' twice"),
        ("", "empty: no line of field names"),
    ]
    before = digest(work)
    for text, message in cases:
        csv = os.path.join(work, "bad.csv")
        open(csv, "wb").write(text.encode("utf-8", "surrogateescape")
                              if "\xff" not in text else
                              text.encode("latin-1"))
        p = run("import", data, csv)
        expect(p, 1, "import %r" % text, err="bad.csv: " + message)
        os.remove(csv)
        if digest(work) != before:
            fail("import %r changed the files" % text)
    expect(run("import", data, os.path.join(work, "none.csv")), 1,
           "import a missing CSV file", err="none.csv: cannot be opened")


def test_create(work):
    data = os.path.join(work, "made.dbf")
    expect(run("create", data, "--fields", "name c 12, Born D, ok L, n n 5 2"),
           0, "create made.dbf")
    info = run("info", data).stdout.decode()
    for line in ("NAME        C         12", "BORN        D          8",
                 "OK          L          1", "N           N          5         2"):
        if line not in info:
            fail("created fields: no '%s' in:\n%s" % (line, info))
    before = digest(work)
    expect(run("create", data, "--fields", "OTHER C 3"), 1, "create over a file",
           err="made.dbf: the file already exists")
    bad_lists = [
        ("NAME C", "the length must be 1 to 255"),
        ("NAME C 256", "the length must be 1 to 255"),
        ("NAME X 3", "'X' is not a type"),
        ("1NAME C 3", "'1NAME' is not a field name"),
        ("ELEVENCHARS C 3", "'ELEVENCHARS' is not a field name"),
        ("A C 3, a N 2", "field A is named twice"),
        ("A C 3 1", "decimals are for N and F fields"),
        ("A N 3 2", "decimals are for N and F fields"),
        ("A", "is not NAME TYPE LENGTH"),
        ("D D 5", "field D: a D field is 8 bytes long"),
        ("L L 3", "field L: a L field is 1 byte long"),
        (",".join("F%d C 1" % i for i in range(256)), "1 to 255 fields"),
    ]
    for fields, message in bad_lists:
        expect(run("create", os.path.join(work, "new.dbf"), "--fields", fields),
               2, "create --fields %r" % fields, err=message)
    if digest(work) != before:
        fail("a refused create changed or made files")


def damage_count(b):     # a record count beyond the file
    b[4:8] = (1000).to_bytes(4, "little")


def damage_header(b):    # a header length of no field
    b[8:10] = (40).to_bytes(2, "little")


def damage_tag(b):       # record 2's tag byte neither live nor deleted
    length = int.from_bytes(b[8:10], "little")
    b[length + int.from_bytes(b[10:12], "little")] = ord("X")


def damage_marker(b):    # the count one short: a record after the last
    b[4:8] = (int.from_bytes(b[4:8], "little") - 1).to_bytes(4, "little")


def damage_reclength(b):
    b[10:12] = (7).to_bytes(2, "little")


def test_damaged_data(work):
    sound = os.path.join(work, "sound.dbf")
    run("create", sound, "--fields", "NAME C 10, AGE N 3")
    run("import", sound, "-", input=b"NAME,AGE\r\na,1\r\nb,2\r\nc,3\r\n")
    damages = [(damage_count, "3 records need"), (damage_header, "d.dbf: damaged: the header length 40"),
               (damage_tag, "record 2 has the tag byte 0x58"),
               (damage_marker, "not the end-of-file marker"),
               (damage_reclength, "the record length is 7"),
               (lambda b: b.__delitem__(slice(10, None)), "(10 bytes) is shorter than")]
    for damage, fault in damages:
        fault = fault.replace("3 records", "1000 records")
        d = os.path.join(work, "damaged")
        os.makedirs(d)
        name = os.path.join(d, "d.dbf")
        b = bytearray(open(sound, "rb").read())
        damage(b)
        open(name, "wb").write(bytes(b))
        csv = os.path.join(work, "one.csv")
        open(csv, "wb").write(b"NAME\r\nz\r\n")
        before = digest(d)
        expect(run("check", name), 1, "check %s" % damage.__name__,
               out=fault)
        for args in (["info", name], ["dump", name], ["pack", name],
                     ["reindex", name, "x.ix"], ["import", name, csv]):
            p = run(*args)
            if p.returncode == 0 or b"d.dbf" not in p.stderr:
                fail("%s on %s: exit %d, stderr %s" % (args[0], damage.__name__,
                                                     p.returncode, p.stderr))
        if digest(d) != before:
            fail("a command changed the damaged file (%s)" % damage.__name__)
        shutil.rmtree(d)
    expect(run("check", os.path.join(work, "missing.dbf")), 2, "check missing",
           err="missing.dbf: no such file")
    empty = os.path.join(work, "empty.dbf")
    open(empty, "wb").close()
    expect(run("check", empty), 1, "check an empty file", out="shorter than")
    expect(run("check", sound, empty, os.path.join(work, "missing.dbf")), 2,
           "check sound, damaged and missing")
    expect(run("check", sound, empty), 1, "check sound and damaged")
    os.remove(empty)


def test_indexes(work, lairun10):
    d = os.path.join(work, "ix")
    os.makedirs(d)
    made = subprocess.run([lairun10], input=b"3000\n", cwd=d, timeout=120,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if made.returncode != 0:
        fail("lairun10 did not make the index: " + made.stdout.decode())
        return
    data, index = os.path.join(d, "BINTEST.DBB"), os.path.join(d, "BINTEST.IX1")
    info = run("info", index)
    expect(info, 0, "info index", out="key expression       CODENUMBER")
    for text in ("keys                 3000", "UNIQUE LONG_INT", "2 levels"):
        if text not in info.stdout.decode():
            fail("info index: no '%s' in %s" % (text, info.stdout.decode()))
    expect(run("check", index, data), 0, "check index and data",
           out="BINTEST.IX1: sound: 3000 keys")
    sound_index = open(index, "rb").read()
    # The root's entry count beyond a node's capacity.
    b = bytearray(sound_index)
    root = b[1] | b[2] << 8
    b[root * 512] = 0xFF
    open(index, "wb").write(bytes(b))
    expect(run("check", index), 1, "check damaged index",
           out="BINTEST.IX1: damaged at block %d" % root)
    expect(run("info", index), 1, "info damaged index",
           err="BINTEST.IX1: damaged at block %d" % root)
    # Rebuilding from the records mends the tree.
    expect(run("reindex", data, index), 0, "reindex damaged tree",
           out="BINTEST.IX1: rebuilt: 3000 keys")
    expect(run("check", index), 0, "check after reindex", out="sound: 3000 keys")
    # A header the engine refuses: no rebuild, no change.
    b = bytearray(open(index, "rb").read())
    b[0x0A] = 0
    open(index, "wb").write(bytes(b))
    before = digest(d)
    for args in (["reindex", data, index], ["pack", data, index]):
        expect(run(*args), 1, "%s with a refused index" % args[0],
               err="BINTEST.IX1:")
        if digest(d) != before:
            fail("%s with a refused index changed files" % args[0])
    expect(run("check", index), 1, "check refused header", out="damaged at block 0")
    expect(run("reindex", data, os.path.join(d, "none.ix")), 1,
           "reindex a missing index", err="none.ix: no such file")
    shutil.rmtree(d)


def big_file(name, count):
    """A data file of count 16-byte records, every other one deleted."""
    header = bytearray(32)
    header[0] = 3
    header[4:8] = count.to_bytes(4, "little")
    header[8:10] = (65).to_bytes(2, "little")
    header[10:12] = (16).to_bytes(2, "little")
    field = bytearray(32)
    field[0:4] = b"TEXT"
    field[11] = ord("C")
    field[16] = 15
    live, gone = b" " + b"x" * 15, b"*" + b"y" * 15
    with open(name, "wb") as f:
        f.write(header + field + b"\r")
        f.write((live + gone) * (count // 2))
        f.write(b"\x1a")


def test_progress(work):
    """A pack shows its lines (checking, packing) on a terminal and erases
    them; without a terminal nothing is shown."""
    name = os.path.join(work, "big.dbf")
    big_file(name, 400000)
    master, slave = pty.openpty()
    # The line is drawn at once: how long the work takes does not matter.
    env = dict(os.environ, LAIDB_PROGRESS_DELAY="0")
    p = subprocess.Popen([LAIDB, "pack", name], stdout=subprocess.PIPE,
                         stderr=slave, env=env)
    os.close(slave)
    seen = b""
    while True:
        ready, _, _ = select.select([master], [], [], 300)
        if not ready:
            break
        try:
            chunk = os.read(master, 4096)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
    out = p.communicate(timeout=300)[0]
    os.close(master)
    if p.returncode != 0 or b"200000 records, 200000 deleted" not in out:
        fail("pack of the big file: exit %d: %s" % (p.returncode, out))
    shown = [b"\r\033[Klaidb: %s %s... " % (what, name.encode())
             for what in (b"checking", b"packing")]
    if any(line not in seen for line in shown) or not seen.endswith(b"\r\033[K"):
        fail("no progress line on the terminal: %r" % seen[:200])
    big_file(name, 400000)
    os.environ["LAIDB_PROGRESS_DELAY"] = "0"
    piped = run("pack", name)
    del os.environ["LAIDB_PROGRESS_DELAY"]
    if piped.stderr != b"":
        fail("progress shown without a terminal: %r" % piped.stderr[:200])
    os.remove(name)


def test_other_readers(work):
    """A file made by create and import, with text beyond ASCII, dates and
    logical fields, reads value for value in dbfread and GDAL, each by the
    language driver byte create wrote for the page."""
    rows = [("Zoë Ñandú", "20240229", "T"), ("Åsa", "19991231", "F"),
            ("", "", "")]
    csv = "NAME,BORN,OK\r\n" + "".join("%s,%s,%s\r\n" % r for r in rows)
    drivers = {"cp437": 0x01, "cp850": 0x02, "cp1252": 0x03}
    for page, driver in drivers.items():
        name = os.path.join(work, "readers_%s.dbf" % page)
        expect(run("create", name, "--fields", "NAME C 20, BORN D, OK L",
                   "--encoding", page), 0, "create --encoding " + page)
        expect(run("import", name, "-", input=csv.encode()), 0,
               "import into " + name)
        if open(name, "rb").read()[29] != driver:
            fail("%s: language driver byte not 0x%02X" % (page, driver))
        got = [(r["NAME"], r["BORN"].strftime("%Y%m%d") if r["BORN"] else "",
                {True: "T", False: "F", None: ""}[r["OK"]])
               for r in dbfread.DBF(name)]
        if got != rows:
            fail("dbfread of %s: %r" % (page, got))
        source = ogr.Open(name)  # kept: the layer lives in it
        got = [(f.GetField("NAME") or "",
                (f.GetField("BORN") or "").replace("/", ""),
                f.GetField("OK") or "") for f in source.GetLayer(0)]
        if got != rows:
            fail("GDAL of %s: %r" % (page, got))
    expect(run("create", os.path.join(work, "l.dbf"), "--fields", "A C 1",
               "--encoding", "latin1"), 2, "create --encoding latin1",
           err="no language driver byte names latin1")


def test_what_is_done_to_files(work):
    """Links, modes, owners, folders and names given twice."""
    real = os.path.join(work, "real.dbf")
    link = os.path.join(work, "link.DBF")
    expect(run("create", real, "--fields", "A C 3"), 0, "create real.dbf")
    os.symlink("real.dbf", link)
    expect(run("import", link, "-", input=b"A\nabc\n"), 0, "import via a link")
    if not os.path.islink(link) or b"abc" not in open(real, "rb").read():
        fail("import through a link did not write the file it names")
    expect(run("index", link, os.path.join(work, "A.IX"), "--key", "A"), 0,
           "index via a link")
    expect(run("pack", link, os.path.join(work, "A.IX")), 0, "pack via a link")
    if not os.path.islink(link):
        fail("pack through a link replaced the link")
    # A file nobody may write is refused; a replaced one keeps owner, mode.
    os.chmod(real, 0o444)
    before = digest(work)
    expect(run("import", real, "-", input=b"A\nxyz\n"), 1, "import read-only",
           err="you may not write this file (mode 0444)")
    expect(run("pack", real, os.path.join(work, "A.IX")), 1, "pack read-only",
           err="you may not write this file")
    if digest(work) != before:
        fail("a refused command on a read-only file changed files")
    os.chmod(real, 0o640)
    if os.getuid() == 0:
        os.chown(real, 12345, 23456)
    expect(run("import", real, "-", input=b"A\nxyz\n"), 0, "import 0640")
    st = os.stat(real)
    if st.st_mode & 0o7777 != 0o640 or (
            os.getuid() == 0 and (st.st_uid, st.st_gid) != (12345, 23456)):
        fail("import changed the owner or mode: %o %d %d" %
             (st.st_mode & 0o7777, st.st_uid, st.st_gid))
    # Folders and doubles.
    folder = os.path.join(work, "folder")
    os.mkdir(folder)
    expect(run("import", real, folder), 2, "import a folder",
           err="folder: a folder, not a CSV file")
    expect(run("dump", folder), 1, "dump a folder", err="a folder, not a file")
    expect(run("reindex", real, os.path.join(work, "A.IX"),
               os.path.join(work, "A.IX")), 1, "an index named twice",
           err="A.IX: is named twice")
    expect(run("pack", real, link), 1, "a file named twice through a link",
           err="link.DBF: is named twice (as")
    left = [n for n in os.listdir(work) if ".laidb-" in n]
    if left:
        fail("files left behind: %r" % left)


def test_kinds_and_words(work):
    """A file is told by its header; counts are said in words that fit."""
    data = os.path.join(work, "x.dbf")
    expect(run("create", data, "--fields", "A C 5", "--id", "0x14"), 0,
           "create --id 0x14")
    expect(run("import", data, "-", input=b"A\nx\n"), 0, "import one row")
    expect(run("check", data), 0, "check a data file starting with 0x14",
           out="x.dbf: sound: 1 record (0 deleted) of 6 bytes, 1 field")
    expect(run("pack", data), 0, "pack it", out="packed: 1 record, 0 deleted")
    index = os.path.join(work, "X.IX")
    expect(run("index", data, index, "--key", "A"), 0, "index it",
           out="X.IX: rebuilt: 1 key")
    for args in (["dump", index], ["reindex", index, data],
                 ["import", index, "-"]):
        expect(run(*args), 1, " ".join(args[:1]) + " of an index",
               err="X.IX: an index file, not a data file")
    expect(run("reindex", data, data), 1, "a data file as the index",
           err="is named twice")
    other = os.path.join(work, "y.dbf")
    expect(run("create", other, "--fields", "A C 5", "--id", "0x8B"), 0,
           "create --id 0x8B")
    if open(other, "rb").read()[0] != 0x8B:
        fail("--id 0x8B did not write 0x8B")
    # A field name with a byte above 0x7F comes out in UTF-8.
    b = bytearray(open(other, "rb").read())
    b[29] = 0x03
    b[32] = 0xC9          # É in cp1252
    open(other, "wb").write(bytes(b))
    if run("dump", other, "--csv").stdout.decode("utf-8") != "É\r\n":
        fail("a field name above 0x7F: %r" % run("dump", other, "--csv").stdout)


def test_index_command(work):
    data = os.path.join(work, "people.dbf")
    expect(run("create", data, "--fields", "NAME C 20, CITY C 10, AGE N 3"),
           0, "create people.dbf")
    expect(run("import", data, "-", input="NAME,CITY,AGE\nann,Oslo,40\n"
               "Bob,Rome,-3\nann,Bern,7\n".encode()), 0, "import people")
    cases = [
        (["--key", "UPPER(NAME)+CITY"], 0, "rebuilt: 3 keys"),
        (["--key", "AGE", "--short", "--signed", "--unique"], 0, "rebuilt: 3 keys"),
        (["--key", "AGE", "--long"], 0, "rebuilt: 3 keys"),
        (["--key", "NAME", "--collated"], 0, "rebuilt: 3 keys"),
        (["--key", "NAME", "--unique"], 1,
         "give the same key, and the index is unique"),
        (["--key", "NAM"], 1, "no field named 'NAM' (the fields: NAME, CITY, AGE)"),
        (["--key", "SUBSTR(NAME,15,10)"], 1,
         "SUBSTR(NAME,15,10) reaches byte 24 of a field of 20"),
        (["--key", "NAME+AGE", "--long"], 1, "an integer key is made of one field"),
        (["--key", "NAME+NAME+NAME+CITY"], 1, "the key is 70 bytes"),
        (["--key", ""], 1, "the expression is empty"),
        (["--key", "NAME", "--short", "--long"], 2, "one key kind"),
        (["--key", "NAME", "--signed"], 2, "one key kind"),
        ([], 2, "index needs --key"),
    ]
    for n, (options, code, text) in enumerate(cases):
        index = os.path.join(work, "P%d.IX" % n)
        p = run("index", data, index, *options)
        expect(p, code, "index %s" % options,
               out=text if code == 0 else None, err=None if code == 0 else text)
        if code == 0:
            expect(run("check", data, index), 0, "check index %s" % options)
        elif os.path.exists(index):
            fail("a refused index %s left a file" % options)
    expect(run("index", data, os.path.join(work, "P0.IX"), "--key", "NAME"), 1,
           "index over an existing file", err="P0.IX: the file already exists")


def test_check_against_data(work):
    """An index is judged against the data file named with it."""
    data = os.path.join(work, "d.dbf")
    index = os.path.join(work, "D.IX")
    expect(run("create", data, "--fields", "NAME C 10"), 0, "create d.dbf")
    rows = "NAME\n" + "".join("n%d\n" % i for i in range(2000))
    expect(run("import", data, "-", input=rows.encode()), 0, "import 2000")
    expect(run("index", data, index, "--key", "NAME", "--unique"), 0, "index")
    expect(run("check", data, index), 0, "check in step")
    expect(run("import", data, "-", input=b"NAME\na\nb\nc\n"), 0, "import 3")
    expect(run("check", index, data), 1, "check 2,000 keys over 2,003 records",
           out="D.IX: out of date against %s: 2000 keys over 2003 records"
           % data)
    expect(run("check", index), 0, "check the index alone")
    expect(run("reindex", data, index), 0, "reindex")
    # The same count, the records changed under the keys.
    b = bytearray(open(data, "rb").read())
    header = int.from_bytes(b[8:10], "little")
    b[header + 1:header + 3] = b"zz"
    open(data, "wb").write(bytes(b))
    expect(run("check", data, index), 1, "check a key its record lost",
           out="the key stored for record 1 is not the key the record holds")


def test_stopped_writer(work):
    """Room a stopped writer left is reported with the command that repairs
    it, and every command takes such a file."""
    data = os.path.join(work, "w.dbf")
    expect(run("create", data, "--fields", "A C 5"), 0, "create w.dbf")
    expect(run("import", data, "-", input=b"A\nx\ny\n"), 0, "import 2")
    b = open(data, "rb").read()
    open(data, "wb").write(b[:-1] + b" zzzzz" + bytes(4000))
    expect(run("check", data), 0, "check a stopped writer's file",
           out="w.dbf: left by a program that stopped: 2 records, then 4006 "
               "bytes after them and no end-of-file marker; repaired by the "
               "next write open (laidb repair %s repairs it now)" % data)
    expect(run("dump", data, "--csv"), 0, "dump it", out="A\r\nx\r\ny\r\n")
    expect(run("repair", data), 0, "repair it", out="repaired")
    if open(data, "rb").read() != b:
        fail("repair did not give back the file before the room")
    expect(run("repair", data), 0, "repair again", out="nothing to repair")


def main():
    global LAIDB
    LAIDB = os.path.abspath(sys.argv[1])
    lairun10 = os.path.abspath(sys.argv[2])
    tests = [test_usage, test_debian_files, test_csv_round_trip,
             test_bad_imports, test_create, test_damaged_data,
             lambda w: test_indexes(w, lairun10), test_progress,
             test_other_readers, test_what_is_done_to_files,
             test_kinds_and_words, test_index_command, test_check_against_data,
             test_stopped_writer]
    for test in tests:
        with tempfile.TemporaryDirectory() as work:
            test(work)
    for f in failures:
        print("FAIL: " + f)
    print("%d failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
