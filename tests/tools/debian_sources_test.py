#!/usr/bin/env python3
"""tools/debian_sources.py on stub apt configurations: which of a machine's
entries a chroot's sources come from, and what they become."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "tools" / "debian_sources.py"
KEYRING = "/usr/share/keyrings/debian-archive-keyring.gpg"

DEB822_BOOKWORM = f"""\
Types: deb
# a comment between the fields
URIs: http://mirror.example/debian
Suites: bookworm bookworm-updates
Components: main contrib
Signed-By: {KEYRING}

Types: deb
URIs: http://mirror.example/debian-security
Suites: bookworm-security
Components: main
Signed-By: {KEYRING}
"""

THIRD_PARTY = """\
Types: deb
URIs: https://vendor.example/node
Suites: nodistro
Components: main
Architectures: amd64
"""

INLINE_KEY = """\
Types: deb
URIs: https://mirror.example/debian
Suites: trixie
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 bXlrZXk=
 -----END PGP PUBLIC KEY BLOCK-----
"""


# A machine's own keyring and one of its mirror's.
TWO_KEYRINGS = (KEYRING, "/etc/apt/keyrings/mirror.gpg")


def main_lines(uri, release, options=""):
    return [f"deb {options}{uri} {release} main", f"deb {options}{uri} {release}-updates main"]


class DebianSources(unittest.TestCase):
    def run_script(self, files, release="trixie", *options, mirror=None):
        with tempfile.TemporaryDirectory() as folder:
            apt = Path(folder) / "apt"
            (apt / "sources.list.d").mkdir(parents=True)
            for name, text in files.items():
                (apt / name).write_text(text)
            environment = {key: value for key, value in os.environ.items() if key != "MIRROR"}
            if mirror is not None:
                environment["MIRROR"] = mirror
            result = subprocess.run(
                [sys.executable, SCRIPT, release, *options, "--apt-dir", apt, "--key-folder",
                 Path(folder) / "keys"], capture_output=True, text=True, env=environment)
            keys = {path.name: path.read_text() for path in (Path(folder) / "keys").glob("*")}
            output = result.stdout.replace(folder, "FOLDER")
            return result.returncode, output.splitlines(), result.stderr, keys

    def test_the_machines_entries_become_the_releases_suites(self):
        signed = f"[signed-by={KEYRING}] "
        cases = [
            ("deb822, another release, signed",
             {"sources.list.d/debian.sources": DEB822_BOOKWORM}, "trixie",
             main_lines("http://mirror.example/debian", "trixie", signed) +
             [f"deb {signed}http://mirror.example/debian-security trixie-security main"]),
            ("one-line with options, the security suite of Debian 10, aliases",
             {"sources.list": "# local mirror\n"
                              "deb [ arch=amd64 signed-by=/etc/apt/keyrings/m.gpg ] http://m.example/d stable main\n"
                              "deb-src http://src.example/d stable main\n"
                              "deb http://m.example/d stable-updates main # comment\n"
                              "deb http://m.example/s buster/updates main\n"},
             "bookworm",
             main_lines("http://m.example/d", "bookworm", "[signed-by=/etc/apt/keyrings/m.gpg] ") +
             ["deb http://m.example/s bookworm-security main"]),
            ("no updates or security suite on the machine",
             {"sources.list": "deb http://m.example/debian sid main\n"}, "bookworm",
             ["deb http://m.example/debian bookworm main"]),
            ("the first Debian entry, after third parties, backports and a disc",
             {"sources.list": "deb cdrom:[Debian 12]/ bookworm main\n"
                              "deb http://vendor.example/apt cloud-sdk-bookworm main\n"
                              "deb http://bp.example/debian bookworm-backports main\n",
              "sources.list.d/a-vendor.sources": THIRD_PARTY,
              "sources.list.d/b.sources": "Enabled: no\nTypes: deb\nURIs: http://off.example/debian\n"
                                          "Suites: bookworm\nComponents: main\n",
              "sources.list.d/c.list": "deb http://first.example/debian bookworm main\n",
              "sources.list.d/d.list": "deb http://second.example/debian bookworm main\n",
              "sources.list.d/e.list.disabled": "deb http://unread.example/debian bookworm main\n"},
             "trixie", ["deb http://first.example/debian trixie main"]),
            ("testing: the release suite alone, its Release file taken when expired",
             {"sources.list.d/debian.sources": DEB822_BOOKWORM}, "forky",
             [f"deb [check-valid-until=no signed-by={KEYRING}] http://mirror.example/debian forky main"]),
        ]
        for name, files, release, expected in cases:
            with self.subTest(name):
                options = ["--testing"] if release == "forky" else []
                status, lines, errors, _ = self.run_script(files, release, *options)
                self.assertEqual(status, 0, errors)
                self.assertEqual(lines, expected)

    def test_a_key_written_into_an_entry_is_saved_and_named(self):
        status, lines, errors, keys = self.run_script({"sources.list.d/m.sources": INLINE_KEY})
        self.assertEqual(status, 0, errors)
        self.assertEqual(lines, ["deb [signed-by=FOLDER/keys/signed-by-1.asc] https://mirror.example/debian trixie main"])
        self.assertEqual(keys, {"signed-by-1.asc": "-----BEGIN PGP PUBLIC KEY BLOCK-----\n\nbXlrZXk=\n"
                                                   "-----END PGP PUBLIC KEY BLOCK-----\n"})

    def test_two_keyrings_give_an_entry_that_apt_reads_with_both(self):
        first, second = TWO_KEYRINGS
        stanza = "Types: deb\nURIs: http://m.example/debian\nSuites: bookworm\nComponents: main\nSigned-By:{}\n"
        cases = {
            "deb822, on one line": {"sources.list.d/m.sources": stanza.format(f" {first} {second}")},
            "deb822, one a line": {"sources.list.d/m.sources": stanza.format(f"\n {first}\n {second}")},
            "one-line": {"sources.list": f"deb [signed-by={first},{second}] http://m.example/debian bookworm main\n"},
        }
        for name, files in cases.items():
            with self.subTest(name):
                status, lines, errors, _ = self.run_script(files)
                self.assertEqual(status, 0, errors)
                self.assertEqual(lines, [f"deb [signed-by={first},{second}] http://m.example/debian trixie main"])
                if shutil.which("apt-get"):
                    self.assert_apt_reads_keyrings(lines[0], "http://m.example/debian", "trixie", TWO_KEYRINGS)

    def assert_apt_reads_keyrings(self, entry, uri, suite, keyrings):
        """apt refuses two entries of one suite whose keyrings differ: beside a
        deb822 entry that lists KEYRINGS, as apt's manual writes them, the
        one-line ENTRY passes only where apt reads the same keyrings from it."""
        with tempfile.TemporaryDirectory() as root:
            for folder in ("etc/apt/sources.list.d", "etc/apt/apt.conf.d", "etc/apt/preferences.d", "var/lib/dpkg",
                           "var/lib/apt/lists/partial", "var/cache/apt/archives/partial"):
                Path(root, folder).mkdir(parents=True)
            Path(root, "var/lib/dpkg/status").write_text("")
            Path(root, "etc/apt/sources.list").write_text(entry + "\n")
            Path(root, "etc/apt/sources.list.d/same.sources").write_text(
                f"Types: deb\nURIs: {uri}\nSuites: {suite}\nComponents: main\nSigned-By: {' '.join(keyrings)}\n")
            # apt's whole configuration in the folder, none of the machine's.
            Path(root, "apt.conf").write_text(f'Dir "{root}/";\nDir::State::status "{root}/var/lib/dpkg/status";\n')
            result = subprocess.run(["apt-get", "update", "--print-uris"], capture_output=True, text=True,
                                    env={**os.environ, "APT_CONFIG": f"{root}/apt.conf"})
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn("E:", result.stderr)
        self.assertIn(f"{uri}/dists/{suite}/InRelease", result.stdout)

    def test_mirror_replaces_the_machines_sources(self):
        status, lines, errors, _ = self.run_script({"sources.list.d/debian.sources": DEB822_BOOKWORM},
                                                   mirror="https://local.example/debian")
        self.assertEqual(status, 0, errors)
        self.assertEqual(lines, main_lines("https://local.example/debian", "trixie"))

    def test_nothing_usable_stops_with_a_message_naming_mirror(self):
        cases = [
            ("no sources at all", {}, None),
            ("only a third party and a local folder",
             {"sources.list.d/vendor.sources": THIRD_PARTY, "sources.list": "deb file:/srv/debian bookworm main\n"},
             None),
            ("a mirror that would add fields to the line", {}, "http://m.example/debian bookworm main\ndeb"),
            ("a mirror that is not a web address", {}, "/srv/debian"),
        ]
        for name, files, mirror in cases:
            with self.subTest(name):
                status, lines, errors, _ = self.run_script(files, mirror=mirror)
                self.assertEqual(status, 1)
                self.assertEqual(lines, [])
                self.assertIn("MIRROR=", errors)


if __name__ == "__main__":
    unittest.main()
