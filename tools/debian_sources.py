#!/usr/bin/env python3
"""The apt sources for a chroot of a Debian release, from this machine's own.

    debian_sources.py RELEASE [--testing] [--apt-dir DIR] [--key-folder DIR]

Prints one-line sources entries, one a line, for RELEASE's main component:
the archive's RELEASE suite, and for a stable release RELEASE-updates and
RELEASE-security where the machine has an updates or a security suite. The
addresses are the machine's own, so that a machine behind a local mirror
gets that mirror: the Debian entries of DIR/sources.list and of
DIR/sources.list.d/*.list (one-line) and *.sources (deb822), in the order
apt reads them, whichever Debian release they name. An entry counts as
Debian's when one of its suites is a Debian release's name or alias, with
or without -updates or -security. An entry's Signed-By is kept; a key
written into the entry itself is saved in the key folder and named by its
path there.

MIRROR=URI in the environment replaces the machine's sources with that
archive's release suite (and its -updates for a stable release).

--testing marks a release whose Release file apt accepts after it has run
out, as testing's does now and then before the next one is published; it
gets the release suite alone.

Exits 1, naming MIRROR=, when no usable source is found.
"""

import argparse
import os
import re
import sys
from dataclasses import dataclass, field
from pathlib import Path

# The names a Debian suite goes by: the releases' code names that a machine
# may still run or already follow, and the aliases.
DEBIAN_RELEASES = {
    "buster", "bullseye", "bookworm", "trixie", "forky", "duke",
    "oldoldstable", "oldstable", "stable", "testing", "unstable", "sid", "experimental",
}

# Only an address the chroot's apt can reach as the machine's does; a local
# folder or a disc is not there inside it. No space or bracket, so that an
# address stays one field of the line it is written into.
USABLE_URI = re.compile(r"^https?://[^\s\[\]]+$")


@dataclass
class Entry:
    types: list
    uris: list
    suites: list
    signed_by: list = field(default_factory=list)
    inline_key: str = ""
    origin: str = ""


def suite_role(suite):
    """'release', 'updates' or 'security' for a Debian suite, else None."""
    base, _, tail = suite.partition("/")
    if tail:
        # The security archive's suite before Debian 11: buster/updates.
        return "security" if tail == "updates" and base in DEBIAN_RELEASES else None
    base, _, suffix = suite.partition("-")
    if base not in DEBIAN_RELEASES:
        return None
    return {"": "release", "updates": "updates", "security": "security"}.get(suffix)


def split_list(value):
    return [item for item in re.split(r"[\s,]+", value) if item]


def one_line_entries(path):
    entries = []
    for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        options = {}
        match = re.match(r"^(\S+)\s+\[([^\]]*)\]\s*(.*)$", line)
        if match:
            kind, bracket, rest = match.groups()
            for option in bracket.split():
                key, _, value = option.partition("=")
                options[key.rstrip("+-").lower()] = value
            fields = [kind] + rest.split()
        else:
            fields = line.split()
        if len(fields) < 3:
            continue
        entries.append(Entry(types=[fields[0]], uris=[fields[1]], suites=[fields[2]],
                             signed_by=split_list(options.get("signed-by", "")),
                             origin=f"{path}:{number}"))
    return entries


def deb822_stanzas(text):
    """Each stanza as a dict of lower-case field names to their values,
    continuation lines joined with newlines."""
    stanzas, fields, name = [], {}, None
    for line in text.splitlines() + [""]:
        if line.startswith("#"):
            continue
        if not line.strip():
            if fields:
                stanzas.append(fields)
            fields, name = {}, None
        elif line[0] in " \t" and name:
            fields[name] += "\n" + line[1:]
        elif ":" in line:
            name, _, value = line.partition(":")
            name = name.strip().lower()
            fields[name] = value.strip()
    return stanzas


def deb822_entries(path):
    entries = []
    for number, fields in enumerate(deb822_stanzas(path.read_text(errors="replace")), 1):
        if fields.get("enabled", "yes").strip().lower() == "no":
            continue
        signed_by = fields.get("signed-by", "")
        inline_key = ""
        if "BEGIN PGP PUBLIC KEY BLOCK" in signed_by:
            # A blank line inside a field is written as a lone full stop.
            inline_key = "\n".join("" if line == "." else line for line in signed_by.strip().splitlines()) + "\n"
            signed_by = ""
        entries.append(Entry(types=fields.get("types", "").split(), uris=fields.get("uris", "").split(),
                             suites=fields.get("suites", "").split(), signed_by=split_list(signed_by),
                             inline_key=inline_key, origin=f"{path} (stanza {number})"))
    return entries


def machine_entries(apt_dir):
    """The entries in the order apt reads them: sources.list, then the
    folder's files by name; other files there are not apt's."""
    entries = []
    main_list = apt_dir / "sources.list"
    if main_list.is_file():
        entries += one_line_entries(main_list)
    parts = apt_dir / "sources.list.d"
    if parts.is_dir():
        for path in sorted(parts.iterdir()):
            if path.suffix == ".list":
                entries += one_line_entries(path)
            elif path.suffix == ".sources":
                entries += deb822_entries(path)
    return entries


def keyrings_of(entry, key_folder, saved_keys):
    if not entry.inline_key:
        return entry.signed_by
    if entry.inline_key not in saved_keys:
        key_folder.mkdir(parents=True, exist_ok=True)
        path = key_folder / f"signed-by-{len(saved_keys) + 1}.asc"
        path.write_text(entry.inline_key)
        saved_keys[entry.inline_key] = str(path)
    return [saved_keys[entry.inline_key]]


def machine_archives(apt_dir, key_folder):
    """The first usable archive and security archive among the machine's
    Debian entries, each as (address, keyrings), and whether it has an
    updates suite."""
    archives, has_updates, saved_keys = {}, False, {}
    for entry in machine_entries(apt_dir):
        if "deb" not in entry.types or not entry.uris:
            continue
        roles = {suite_role(suite) for suite in entry.suites} - {None}
        if not roles:
            continue
        uri = entry.uris[0]
        if not USABLE_URI.match(uri):
            print(f"debian_sources: {entry.origin}: {uri} cannot be reached from a chroot; left out",
                  file=sys.stderr)
            continue
        has_updates |= "updates" in roles
        keyrings = keyrings_of(entry, key_folder, saved_keys)
        if "security" in roles:
            archives.setdefault("security", (uri, keyrings))
        if roles - {"security"}:
            archives.setdefault("archive", (uri, keyrings))
    return archives, has_updates


def line(uri, suite, keyrings=(), check_valid_until=True):
    options = []
    if not check_valid_until:
        options.append("check-valid-until=no")
    if keyrings:
        options.append("signed-by=" + ",".join(keyrings))
    bracket = f"[{' '.join(options)}] " if options else ""
    return f"deb {bracket}{uri} {suite} main"


def sources(release, testing, apt_dir, key_folder, mirror):
    if mirror is not None:
        if not USABLE_URI.match(mirror):
            raise SystemExit(f"debian_sources: MIRROR={mirror!r} is not an http:// or https:// address")
        archives, has_updates = {"archive": (mirror, [])}, True
    else:
        archives, has_updates = machine_archives(apt_dir, key_folder)
    if "archive" not in archives:
        raise SystemExit(f"debian_sources: no Debian archive found in {apt_dir}/sources.list or "
                         f"{apt_dir}/sources.list.d; set MIRROR= to a Debian archive's address, "
                         "such as your local mirror's")
    uri, keyrings = archives["archive"]
    if testing:
        return [line(uri, release, keyrings, check_valid_until=False)]
    lines = [line(uri, release, keyrings)]
    if has_updates:
        lines.append(line(uri, f"{release}-updates", keyrings))
    if "security" in archives:
        uri, keyrings = archives["security"]
        lines.append(line(uri, f"{release}-security", keyrings))
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("release")
    parser.add_argument("--testing", action="store_true")
    parser.add_argument("--apt-dir", type=Path, default=Path("/etc/apt"))
    parser.add_argument("--key-folder", type=Path, default=Path("keys"))
    arguments = parser.parse_args()
    for entry in sources(arguments.release, arguments.testing, arguments.apt_dir, arguments.key_folder,
                         os.environ.get("MIRROR") or None):
        print(entry)


if __name__ == "__main__":
    main()
