#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
"""Checks what Busroll ships: the installed tree, the Debian package, the
DOS zip and floppy image of the release folder, and the manual pages.

Usage: packaging_test.py CHECK --build DIR --source DIR --version V
           --deb-version V --release DIR --busroll-com COM --busdump-com COM
           --sim PROGRAM --busroll PROGRAM
CHECK is one of the names in CHECKS at the end. An empty --busroll (it was
not built) fails the checks that run it.
"""

import argparse
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

# The programs run as a user's would: from a folder of their own, with
# nothing of this build in their environment.
CLEAN_ENV = {"PATH": "/usr/bin:/bin", "LC_ALL": "C"}

PREFIX = "/opt/busroll"

# What `cmake --install` puts below the prefix; the Debian package holds the
# same below /usr.
INSTALLED_FILES = [
    "bin/busroll-ids",
    "bin/busroll-sim",
    "share/busroll/BUSROLL.IDS",
    "share/busroll/dos/BUSDUMP.COM",
    "share/busroll/dos/BUSROLL.COM",
    "share/doc/busroll/busdump.md",
    "share/doc/busroll/changelog.Debian.gz",
    "share/doc/busroll/copyright",
    "share/doc/busroll/examples/pc-440fx.txt",
    "share/doc/busroll/machine-file.md",
    "share/man/man1/busroll-ids.1.gz",
    "share/man/man1/busroll-sim.1.gz",
    "share/man/man1/busroll.1.gz",
]
EXAMPLE = "share/doc/busroll/examples/pc-440fx.txt"

# The FreeDOS package: every file, and which are text.
DOS_FILES = {
    "APPINFO/BUSROLL.LSM": "text",
    "BIN/BUSDUMP.COM": "busdump",
    "BIN/BUSROLL.COM": "busroll",
    "DOC/BUSROLL/COPYING": "text",
    "BIN/BUSROLL.IDS": "ids",
    "DOC/BUSROLL/MACHFILE.TXT": "text",
    "DOC/BUSROLL/README.TXT": "text",
}
DOS_FOLDERS = ["APPINFO", "BIN", "DOC", "DOC/BUSROLL"]
LSM_FIELDS = ["Title", "Version", "Entered-date", "Description", "Summary", "Keywords",
              "Author", "Platforms", "Copying-policy"]
DOS_NAME = re.compile(r"^[A-Z0-9_-]{1,8}(\.[A-Z0-9_-]{1,3})?$")
FLOPPY_BYTES = 1474560
MAN_PAGES = ["busroll", "busroll-sim", "busroll-ids"]


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(command, **options):
    return subprocess.run(command, capture_output=True, **options)


def run_clean(program, words, cwd):
    return run([program] + words, env=CLEAN_ENV, cwd=cwd)


def installed_files(root):
    found = []
    for folder, _, names in os.walk(root):
        for name in names:
            found.append(os.path.relpath(os.path.join(folder, name), root))
    return sorted(found)


def expected_installed(args):
    return sorted(INSTALLED_FILES + ["bin/busroll"])


def need_busroll(args):
    check(args.busroll, "busroll was not built (Debian: libpci-dev and pkg-config)")


def check_no_build_tree(args, program):
    """The program names neither the build nor the source tree and has no
    run path: it finds its libraries where the system keeps them."""
    with open(program, "rb") as handle:
        data = handle.read()
    for tree in (args.build, args.source):
        check(os.path.realpath(tree).encode() not in data,
              f"{program} names {tree}")
    dynamic = run(["readelf", "-d", program], text=True)
    check(dynamic.returncode == 0, f"readelf -d {program}: {dynamic.stderr}")
    check(not re.search(r"\((RPATH|RUNPATH)\)", dynamic.stdout),
          f"{program} has a run path:\n{dynamic.stdout}")


def check_sim_on_example(args, sim, example, cwd):
    """The installed busroll-sim prints, on the installed example, what the
    build's busroll-sim prints (the end-to-end tests check that one)."""
    for words in ([], ["-v"], ["-b"], ["-r"], ["-i"]):
        got = run_clean(sim, [example] + words, cwd)
        want = run([args.sim, example] + words)
        check(got.returncode == 0 and got.stderr == b"",
              f"{sim} {words}: status {got.returncode}, {got.stderr!r}")
        check(got.stdout == want.stdout,
              f"{sim} {words} prints other bytes than the build's busroll-sim")
    header = b"Bus Dev Func Class      Vendor     VenID  DevID  Rev   SubSystemVendor SysID\r\n"
    check(header in run_clean(sim, [example, "-v"], cwd).stdout,
          f"{sim} -v: no vendor header")
    # -i: the installed BUSROLL.IDS, found from the installed program.
    check(b" (pci.ids " in run_clean(sim, [example, "-i"], cwd).stdout,
          f"{sim} -i: no names from the installed BUSROLL.IDS")


def lspci_functions():
    """(bus, device, function, vendor, device ID, revision) of every
    function of domain 0000, as `lspci -n` lists them."""
    listing = run(["lspci", "-n", "-D"], text=True)
    check(listing.returncode == 0, f"lspci -n -D: {listing.stderr}")
    functions = set()
    pattern = re.compile(r"^0000:([0-9a-f]{2}):([0-9a-f]{2})\.([0-7]) [0-9a-f]{4}: "
                         r"([0-9a-f]{4}):([0-9a-f]{4})(?: \(rev ([0-9a-f]{2})\))?")
    for line in listing.stdout.splitlines():
        match = pattern.match(line)
        if match:
            bus, device, function, vendor, device_id, revision = match.groups()
            functions.add((int(bus, 16), int(device, 16), int(function),
                           vendor.upper(), device_id.upper(), (revision or "00").upper()))
    return functions


def vendor_listing_functions(text):
    """The same tuple from each line of a vendor listing: the device prefix,
    then VenID, DevID and Rev after the vendor text."""
    pattern = re.compile(r"^\[(\d+)\]:\[ ?(\d+)\](?::\[(\d)\]| {5}).*? "
                         r"([0-9A-F]{4})   ([0-9A-F]{4})   ([0-9A-F]{2})    ")
    functions = set()
    for line in text.splitlines():
        match = pattern.match(line)
        if match:
            bus, device, function, vendor, device_id, revision = match.groups()
            functions.add((int(bus), int(device), int(function or 0),
                           vendor, device_id, revision))
    return functions


def check_busroll_here(args, busroll, cwd):
    """`busroll -v` on this machine lists the functions that lspci lists."""
    if shutil.which("lspci") is None:
        raise Failure("lspci is needed (Debian: pciutils)")
    want = lspci_functions()
    got = run_clean(busroll, ["-v"], cwd)
    if not want:
        # A machine (or container) without PCI: as on DOS without a PCI BIOS.
        check(got.returncode == 128 and b"PCI BIOS not found." in got.stdout,
              f"{busroll} -v without PCI: status {got.returncode}, {got.stdout!r}")
        return
    check(got.returncode == 0, f"{busroll} -v: status {got.returncode}, {got.stderr!r}")
    listed = vendor_listing_functions(got.stdout.decode("ascii", "replace"))
    check(listed == want, f"{busroll} -v lists {sorted(listed)}, lspci -n {sorted(want)}")
    version = run_clean(busroll, ["--version"], cwd)
    lines = version.stdout.splitlines()
    check(version.returncode == 0 and len(lines) == 2 and
          lines[0].split() == [b"busroll", args.version.encode()] and b"GPL-2.0-or-later" in lines[1],
          f"{busroll} --version: {version.stdout!r}")


def check_ids_here(args, ids, sim, example, cwd):
    """The installed busroll-ids makes, from the system's pci.ids, the
    BUSROLL.IDS of the build's busroll-ids (the build's own is made from
    BUSROLL_PCI_IDS, which may be another), in the current directory when
    given no -o, and the installed busroll-sim reads it."""
    done = run_clean(ids, [], cwd)
    check(done.returncode == 0 and done.stderr == b"",
          f"{ids}: status {done.returncode}, {done.stderr!r}")
    made = os.path.join(cwd, "BUSROLL.IDS")
    with tempfile.TemporaryDirectory() as work:
        again = os.path.join(work, "BUSROLL.IDS")
        built = run([os.path.join(args.build, "bin/busroll-ids"), "-o", again])
        check(built.returncode == 0, f"the build's busroll-ids: {built.stderr!r}")
        check(read(made) == read(again), "the installed busroll-ids makes other bytes than the build's")
    listing = run_clean(sim, ["--ids", made, example, "-i"], cwd)
    check(listing.returncode == 0 and b" (pci.ids " in listing.stdout,
          f"{sim} --ids {made} -i: {listing.stdout[:300]!r}")
    os.unlink(made)


def check_copyright(text):
    """Debian's machine-readable copyright format: every file GPL-2+, The
    Busroll authors', and the licence paragraph that points to Debian's copy."""
    paragraphs = [dict(re.findall(r"^([A-Za-z-]+): ?(.*)$", paragraph, re.M))
                  for paragraph in text.strip().split("\n\n")]
    check(paragraphs[0].get("Format") ==
          "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
          f"copyright: Format {paragraphs[0].get('Format')}")
    files = [paragraph for paragraph in paragraphs if "Files" in paragraph]
    check([(p["Files"], p.get("Copyright"), p.get("License")) for p in files] ==
          [("*", "2026 The Busroll authors", "GPL-2+")], f"copyright: Files paragraphs {files}")
    check("/usr/share/common-licenses/GPL-2" in text and
          "either version 2 of the License, or\n (at your option) any later version" in text,
          "copyright: no GPL-2+ licence paragraph pointing to /usr/share/common-licenses/GPL-2")


def check_tree(args, top, prefix, work):
    """What was installed below top: the files of INSTALLED_FILES below
    prefix and nothing else, the build's bytes, and programs that run there
    as a user's would."""
    files = installed_files(top)
    check(files == [os.path.join(prefix, name) for name in expected_installed(args)],
          f"files: {files}")
    root = os.path.join(top, prefix)
    for name, original in (("share/busroll/dos/BUSROLL.COM", args.busroll_com),
                           ("share/busroll/dos/BUSDUMP.COM", args.busdump_com),
                           ("share/busroll/BUSROLL.IDS", os.path.join(args.build, "bin/BUSROLL.IDS")),
                           ("share/doc/busroll/machine-file.md",
                            os.path.join(args.source, "docs/machine-file.md")),
                           ("share/doc/busroll/busdump.md",
                            os.path.join(args.source, "docs/busdump.md"))):
        check(read(os.path.join(root, name)) == read(original), f"{name} differs from the build's")
    for page in MAN_PAGES:
        installed = gzip.decompress(read(os.path.join(root, f"share/man/man1/{page}.1.gz")))
        check(installed == read(os.path.join(args.source, "man", page + ".1")),
              f"{page}.1.gz is not man/{page}.1")
    check_copyright(read(os.path.join(root, "share/doc/busroll/copyright")).decode("utf-8"))
    changelog = gzip.decompress(read(os.path.join(root, "share/doc/busroll/changelog.Debian.gz")))
    check(changelog.startswith(f"busroll ({args.deb_version}) ".encode()),
          f"changelog.Debian.gz begins {changelog[:40]!r}")
    cwd = os.path.join(work, "elsewhere")
    os.mkdir(cwd)
    sim = os.path.join(root, "bin/busroll-sim")
    busroll = os.path.join(root, "bin/busroll")
    ids = os.path.join(root, "bin/busroll-ids")
    for program in (sim, busroll, ids):
        check_no_build_tree(args, program)
    check_sim_on_example(args, sim, os.path.join(root, EXAMPLE), cwd)
    check_busroll_here(args, busroll, cwd)
    check_ids_here(args, ids, sim, os.path.join(root, EXAMPLE), cwd)


def check_install(args):
    need_busroll(args)
    with tempfile.TemporaryDirectory() as work:
        destdir = os.path.join(work, "dest")
        env = dict(os.environ, DESTDIR=destdir)
        done = run(["cmake", "--install", args.build, "--prefix", PREFIX], env=env, text=True)
        check(done.returncode == 0, f"cmake --install: {done.stdout}{done.stderr}")
        check_tree(args, destdir, PREFIX[1:], work)


def deb_file(args):
    arch = run(["dpkg", "--print-architecture"], text=True).stdout.strip()
    path = os.path.join(args.release, f"busroll_{args.deb_version}_{arch}.deb")
    check(os.path.isfile(path), f"no {path}")
    return path, arch


def control_fields(deb):
    info = run(["dpkg-deb", "--field", deb], text=True)
    check(info.returncode == 0, f"dpkg-deb --field: {info.stderr}")
    fields = {}
    for line in info.stdout.splitlines():
        match = re.match(r"^([A-Za-z-]+): ?(.*)$", line)
        if match:
            fields[match.group(1)] = match.group(2)
    return fields


def depended_packages(depends):
    return {re.match(r"\s*([a-z0-9.+-]+)", part).group(1)
            for part in depends.split(",") if part.strip()}


def check_deb(args):
    need_busroll(args)
    deb, arch = deb_file(args)
    fields = control_fields(deb)
    check(fields.get("Package") == "busroll", f"Package: {fields.get('Package')}")
    check(fields.get("Version") == args.deb_version, f"Version: {fields.get('Version')}")
    check(fields.get("Architecture") == arch, f"Architecture: {fields.get('Architecture')}")
    needed = {"libc6", "libpci3"}
    depends = depended_packages(fields.get("Depends", ""))
    check(needed <= depends, f"Depends: {fields.get('Depends')}; needs {sorted(needed)}")
    info = run(["dpkg-deb", "--info", deb], text=True).stdout
    check(re.search(r"^ Depends: .*libc6", info, re.M),
          f"dpkg-deb --info shows no Depends:\n{info}")
    with tempfile.TemporaryDirectory() as work:
        root = os.path.join(work, "root")
        unpacked = run(["dpkg-deb", "-x", deb, root], text=True)
        check(unpacked.returncode == 0, f"dpkg-deb -x: {unpacked.stderr}")
        check_tree(args, root, "usr", work)


def check_lintian(args):
    deb, _ = deb_file(args)
    report = run(["lintian", "--no-tag-display-limit", deb], text=True)
    print(report.stdout + report.stderr)
    errors = [line for line in report.stdout.splitlines() if line.startswith("E:")]
    # Status 1 means tags at the level of errors, 2 that lintian itself failed.
    check(report.returncode in (0, 1), f"lintian failed to run: {report.stderr}")
    check(not errors, "lintian errors:\n" + "\n".join(errors))


def read(path):
    with open(path, "rb") as handle:
        return handle.read()


def check_dos_text(name, data):
    check(all(byte in (9, 10, 13) or 32 <= byte < 127 for byte in data),
          f"{name}: not printable ASCII")
    check(data.endswith(b"\r\n"), f"{name}: no CR LF at its end")
    check(data.count(b"\n") == data.count(b"\r\n") == data.count(b"\r"),
          f"{name}: a line end that is not CR LF")


def check_lsm(args, data):
    lines = data.decode("ascii").split("\r\n")
    check(lines[0] == "Begin3" and lines[-2] == "End" and lines[-1] == "",
          "BUSROLL.LSM: not Begin3 ... End")
    fields = {}
    for line in lines[1:-2]:
        match = re.match(r"^([A-Za-z-]+):\s+(\S.*)$", line)
        check(match, f"BUSROLL.LSM: bad line {line!r}")
        fields[match.group(1)] = match.group(2)
    for field in LSM_FIELDS:
        check(field in fields, f"BUSROLL.LSM: no {field}")
    check(fields["Version"] == args.version, f"BUSROLL.LSM: Version {fields['Version']}")
    check(re.match(r"^\d{4}-\d{2}-\d{2}$", fields["Entered-date"]),
          f"BUSROLL.LSM: Entered-date {fields['Entered-date']}")
    check(fields["Author"] == "The Busroll authors", f"BUSROLL.LSM: Author {fields['Author']}")
    check(fields["Copying-policy"] == "GPL-2.0-or-later",
          f"BUSROLL.LSM: Copying-policy {fields['Copying-policy']}")
    # FreeDOS keeps the Summary to one short line.
    check(len(fields["Summary"]) <= 72, f"BUSROLL.LSM: a Summary of {len(fields['Summary'])} characters")


def check_dos_files(args, files):
    """files: name -> bytes, as the zip or the floppy holds them."""
    check(sorted(files) == sorted(DOS_FILES), f"files: {sorted(files)}")
    for name, kind in DOS_FILES.items():
        check(all(DOS_NAME.match(part) for part in name.split("/")), f"{name}: not 8.3 upper case")
        if kind == "text":
            check_dos_text(name, files[name])
    check(files["BIN/BUSROLL.COM"] == read(args.busroll_com), "BUSROLL.COM: not the build's bytes")
    check(files["BIN/BUSDUMP.COM"] == read(args.busdump_com), "BUSDUMP.COM: not the build's bytes")
    check(files["BIN/BUSROLL.IDS"] == read(os.path.join(args.build, "bin/BUSROLL.IDS")),
          "BUSROLL.IDS: not the build's bytes")
    check_lsm(args, files["APPINFO/BUSROLL.LSM"])
    check(files["DOC/BUSROLL/COPYING"] == read(os.path.join(args.source, "COPYING")).replace(
        b"\n", b"\r\n"), "COPYING: not the licence of the source tree with CR LF ends")
    check(args.version.encode() in files["DOC/BUSROLL/README.TXT"], "README.TXT: no version")


def zip_path(args):
    path = os.path.join(args.release, f"busroll-{args.version}-dos.zip")
    check(os.path.isfile(path), f"no {path}")
    return path


def check_dos_zip(args):
    path = zip_path(args)
    listing = run(["unzip", "-Z1", path], text=True)
    check(listing.returncode == 0, f"unzip -Z1: {listing.stderr}")
    names = listing.stdout.split()
    folders = sorted(name.rstrip("/") for name in names if name.endswith("/"))
    check(folders == DOS_FOLDERS, f"folders of the zip: {folders}")
    with tempfile.TemporaryDirectory() as work:
        unpacked = run(["unzip", "-q", path, "-d", work], text=True)
        check(unpacked.returncode == 0, f"unzip: {unpacked.stderr}")
        files = {name: read(os.path.join(work, name)) for name in installed_files(work)}
    check_dos_files(args, files)


def mtools(command, image, *words):
    env = dict(os.environ, MTOOLSRC="/dev/null", MTOOLS_SKIP_CHECK="1")
    done = run([command, "-i", image] + list(words), env=env)
    check(done.returncode == 0, f"{command} {' '.join(words)}: {done.stderr!r}")
    return done.stdout


CLUSTER = 512
SAVED_FILES_ROOM = 32 * 1024  # what busroll-ids.1 promises the boot edition's saves


def check_room_for_names(args, image, ids_bytes):
    """The room that busroll-ids.1 states (and busroll-ids warns beyond) is
    there: the free clusters and those of BUSROLL.IDS hold a file of that
    size and 32 KB of saved files besides."""
    page = page_text(os.path.join(args.source, "man", "busroll-ids.1"))
    stated = re.search(r"room for a BUSROLL\.IDS\s+of\s+([\d,]+)\s+clusters", page)
    check(stated, "busroll-ids.1 states no room on the release floppy")
    stated_clusters = int(stated.group(1).replace(",", ""))
    free = re.search(rb"([\d ]+) bytes free", mtools("mdir", image, "::"))
    check(free, "mdir names no free bytes")
    free_bytes = int(free.group(1).replace(b" ", b""))
    room = free_bytes + (ids_bytes + CLUSTER - 1) // CLUSTER * CLUSTER
    check(room >= stated_clusters * CLUSTER + SAVED_FILES_ROOM,
          f"the floppy has {room} bytes for BUSROLL.IDS and saved files, "
          f"busroll-ids.1 promises {stated_clusters} clusters and {SAVED_FILES_ROOM} bytes")


def check_floppy(args):
    image = os.path.join(args.release, f"busroll-{args.version}.img")
    check(os.path.isfile(image), f"no {image}")
    data = read(image)
    check(len(data) == FLOPPY_BYTES, f"{image}: {len(data)} bytes")
    # The BIOS parameter block of a 1.44 MB disk: 512-byte sectors, 2880 of
    # them, media F0h, 18 sectors a track, 2 heads, and the FAT12 label.
    check(data[11:13] == (512).to_bytes(2, "little") and data[19:21] == (2880).to_bytes(2, "little")
          and data[21] == 0xF0 and data[24:26] == (18).to_bytes(2, "little")
          and data[26:28] == (2).to_bytes(2, "little") and data[54:62] == b"FAT12   ",
          f"{image}: not a 1.44 MB FAT12 boot sector")
    listing = mtools("mdir", image, "-/", "-b", "::").decode("ascii").split()
    names = sorted(entry[3:] for entry in listing if not entry.endswith("/"))
    folders = sorted(entry[3:].rstrip("/") for entry in listing if entry.endswith("/"))
    check(folders == DOS_FOLDERS, f"folders of the floppy: {folders}")
    files = {}
    with tempfile.TemporaryDirectory() as work:
        for name in names:
            out = os.path.join(work, name.replace("/", "_"))
            mtools("mcopy", image, "::/" + name, out)
            files[name] = read(out)
    with zipfile.ZipFile(zip_path(args)) as archive:
        in_zip = {name: archive.read(name) for name in archive.namelist() if not name.endswith("/")}
    check(files == in_zip, "the floppy holds other files than the zip")
    check_dos_files(args, files)
    check_room_for_names(args, image, len(files["BIN/BUSROLL.IDS"]))
    # What a user reads with mtype: the texts as they are, CR LF included.
    for name, kind in DOS_FILES.items():
        if kind == "text":
            check(mtools("mtype", image, "::/" + name) == files[name], f"mtype {name} differs")


def lint_messages(output):
    """mandoc's messages about the page itself. A STYLE note that a page of
    another package is not installed here (lspci(8) on a machine without
    pciutils' pages) says nothing about ours."""
    messages = []
    for line in output.splitlines():
        match = re.search(r": (STYLE|WARNING|ERROR|UNSUPP|BADARG|SYSERR): (.*)$", line)
        if not match:
            continue
        other = re.match(r"referenced manual not found: Xr (\S+) (\d)", match.group(2))
        if match.group(1) == "STYLE" and other and other.group(1) not in MAN_PAGES:
            continue
        messages.append(line)
    return messages


def check_man_lint(args):
    # From the pages' folder, where mandoc finds the pages they refer to.
    folder = os.path.join(args.source, "man")
    for page in MAN_PAGES:
        lint = run(["mandoc", "-T", "lint", page + ".1"], text=True, cwd=folder)
        messages = lint_messages(lint.stderr + lint.stdout)
        check(lint.returncode in (0, 1) and not messages,
              f"mandoc -T lint {page}.1: status {lint.returncode}\n" + "\n".join(messages))


def page_text(page):
    shown = run(["mandoc", "-T", "ascii", page])
    check(shown.returncode == 0, f"mandoc {page}: {shown.stderr!r}")
    # mandoc marks bold and underline with backspaces; keep the letters.
    return re.sub(r".\x08", "", shown.stdout.decode("ascii"))


def help_options(program):
    shown = run_clean(program, ["--help"], "/")
    check(shown.returncode == 0, f"{program} --help: status {shown.returncode}")
    return set(re.findall(r"(?<![\w-])--?[A-Za-z][\w-]*|(?<![\w-])--(?![\w-])",
                          shown.stdout.decode("ascii")))


def page_options(text):
    synopsis = text.split("SYNOPSIS", 1)[1].split("DESCRIPTION", 1)[0]
    return set(re.findall(r"(?<![\w-])--[a-z][\w-]*", synopsis))


# The letters of the command tail, each to be listed with its effect where
# users look, with the warning about the two that nothing clears.
LETTERS = "rbvdpnswce"
NO_CLEARING = "-s and -w have no clearing letter"


def check_letters(where, text, entry):
    """entry: the pattern of one letter's line or table row, given the letter."""
    for letter in LETTERS:
        check(re.search(entry % letter, text, re.M), f"{where} does not list -{letter} with its effect")
    plain = " ".join(re.sub(r"[`*]", "", text).split())
    check(NO_CLEARING in plain, f"{where} does not say that {NO_CLEARING}")


def check_help_in_man(args):
    need_busroll(args)
    check_letters("busroll --help", run_clean(args.busroll, ["--help"], "/").stdout.decode("ascii"),
                  r"^  -%s   \S")
    with open(os.path.join(args.source, "README.md"), encoding="utf-8") as readme:
        usage = readme.read().split("\n## On DOS\n", 1)[1].split("\n## ", 1)[0]
    check_letters("the README's usage section", usage, r"^    BUSROLL -%s +\S")
    for name, program in (("busroll-sim", args.sim), ("busroll", args.busroll)):
        text = page_text(os.path.join(args.source, "man", name + ".1"))
        options = text.split("\nOPTIONS\n", 1)[1].split("\nMACHINE FILES\n" if name == "busroll-sim"
                                                     else "\nTHE COMMAND TAIL\n", 1)[0]
        check_letters(f"the OPTIONS of {name}.1", options, r"^ +-%s +\S")
        words = set(re.findall(r"(?<![\w-])-[\w?-]*", text))
        options = help_options(program)
        check(options, f"{name} --help names no option")
        missing = sorted(options - words)
        check(not missing, f"{name}.1 does not name {missing}, which --help prints")
        unknown = sorted(page_options(text) - options)
        check(not unknown, f"{name} --help does not name {unknown} of its page's synopsis")
    ids = os.path.join(args.build, "bin/busroll-ids")
    text = page_text(os.path.join(args.source, "man", "busroll-ids.1"))
    words = set(re.findall(r"(?<![\w-])-[\w?-]*", text))
    options = help_options(ids)
    check(options, "busroll-ids --help names no option")
    missing = sorted(options - words)
    check(not missing, f"busroll-ids.1 does not name {missing}, which --help prints")
    unknown = sorted(page_options(text) - options)
    check(not unknown, f"busroll-ids --help does not name {unknown} of its page's synopsis")


CHECKS = {
    "install": check_install,
    "deb": check_deb,
    "lintian": check_lintian,
    "dos-zip": check_dos_zip,
    "floppy": check_floppy,
    "man-lint": check_man_lint,
    "help-in-man": check_help_in_man,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("check", choices=sorted(CHECKS))
    for option in ("build", "source", "version", "deb-version", "release",
                   "busroll-com", "busdump-com", "sim"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--busroll", default="")
    args = parser.parse_args()
    try:
        CHECKS[args.check](args)
    except Failure as failure:
        print(f"FAIL {args.check}: {failure}")
        return 1
    print(f"ok {args.check}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
