"""cmake --install puts the programs into bin/ and veldran(1) into share/man/man1,
and the manual page says what the README says; a project of its own finds the
installed library with find_package(veldran) and gets the program's values.
Arguments: the build folder, the README."""
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest

BUILD, README = sys.argv[1:3]
CONSUMER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "consumer")


def records(path):
    """The data records of a file of little-endian record pairs, each a list of the
    binary64 values of a density-1 record."""
    data = open(path, "rb").read()
    recs, at = [], 0
    while at < len(data):
        (n,) = struct.unpack_from("<i", data, at)
        recs.append(data[at + 4:at + 4 + n])
        at += n + 8
    return [list(struct.unpack("<%dd" % (len(r) // 8), r)) for r in recs[1::2]]


def plain(roff):
    """The words of a roff text, without font changes and table markup."""
    roff = re.sub(r"\\f[BIRP]", "", roff).replace("\\&", "").replace("\\-", "-").replace("\\e", "\\")
    roff = re.sub(r"^\.SH (.*)$", r"\1", roff, flags=re.M)
    roff = re.sub(r"^(\..*|'.*|allbox.*|[lbx ]+\.)$", " ", roff, flags=re.M)
    for mark in ("T{", "T}", "@"):
        roff = roff.replace(mark, " ")
    return " ".join(roff.split())


class Install(unittest.TestCase):
    def test_programs_and_manual_page(self):
        with tempfile.TemporaryDirectory() as prefix:
            subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True,
                           capture_output=True)
            bins = set(os.listdir(os.path.join(prefix, "bin")))
            self.assertTrue({"veldran", "mkgrid", "recinfo", "quicklook"} <= bins, bins)
            for b in bins:
                self.assertTrue(os.access(os.path.join(prefix, "bin", b), os.X_OK), b)
            with open(os.path.join(prefix, "share", "man", "man1", "veldran.1")) as f:
                man = plain(f.read())
        for part in ("SYNOPSIS", "INPUT CARD", "FILES", "ENVIRONMENT", "EXIT STATUS"):
            self.assertIn(part, man)
        # Every row of the README's tables of card columns, environment and
        # termination codes stands in the manual page.
        with open(README) as f:
            text = f.read()
        rows = re.findall(r"^\| (VELDRAN|JCLPNT|RECPUT|[0-9]+-[0-9]+|`F\w+`) \|.*$", text, re.M)
        self.assertGreater(len(rows), 15)
        for row in re.findall(r"^\| (?:VELDRAN|JCLPNT|RECPUT|[0-9]+-[0-9]+|`F\w+`) \|.*$", text, re.M):
            words = " ".join(c.strip() for c in re.split(r"(?<!\\)\|", row)[1:-1])
            words = " ".join(words.replace("`", "").replace("\\|", "|").split())
            self.assertIn(words, man)


    def test_library_from_the_install_prefix(self):
        with tempfile.TemporaryDirectory() as prefix, tempfile.TemporaryDirectory() as work:
            subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True,
                           capture_output=True)
            self.assertTrue(os.path.exists(os.path.join(prefix, "include", "veldran",
                                                        "insolation.h")))
            build = os.path.join(work, "build")
            for cmd in (["cmake", "-S", CONSUMER, "-B", build, "-DCMAKE_PREFIX_PATH=" + prefix],
                        ["cmake", "--build", build]):
                r = subprocess.run(cmd, capture_output=True, text=True)
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            got = subprocess.run([os.path.join(build, "consumer")], check=True,
                                 capture_output=True, text=True).stdout.split()
            # The installed program on the same run, at density 1.
            bin = os.path.join(prefix, "bin")
            subprocess.run([os.path.join(bin, "mkgrid"), "in.grd", "9", "4", "2", "6", "6", "1",
                            "little"], check=True, cwd=work, capture_output=True)
            with open(os.path.join(work, "card"), "w") as f:
                f.write("%10s%5s%5s%10s%5s%10s\n" % ("", "172.", "0.", "3600.", "1", "1361."))
            subprocess.run([os.path.join(bin, "veldran"), "in.grd", "out.fso", "card"], check=True,
                           cwd=work, capture_output=True)
            want = [v for r in records(os.path.join(work, "out.fso")) for v in r]
        self.assertEqual(len(want), 72)
        self.assertEqual([float.fromhex(v) for v in got], want)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
