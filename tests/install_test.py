"""cmake --install puts the programs into bin/ and veldran(1) into share/man/man1,
and the manual page says what the README says. Arguments: the build folder, the
README."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

BUILD, README = sys.argv[1:3]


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
        text = open(README).read()
        rows = re.findall(r"^\| (VELDRAN|JCLPNT|RECPUT|[0-9]+-[0-9]+|`F\w+`) \|.*$", text, re.M)
        self.assertGreater(len(rows), 15)
        for row in re.findall(r"^\| (?:VELDRAN|JCLPNT|RECPUT|[0-9]+-[0-9]+|`F\w+`) \|.*$", text, re.M):
            words = " ".join(c.strip() for c in re.split(r"(?<!\\)\|", row)[1:-1])
            words = " ".join(words.replace("`", "").replace("\\|", "|").split())
            self.assertIn(words, man)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
