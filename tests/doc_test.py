"""The documentation's code runs: every fenced block of README.md and doc/*.md.

The label of a block's fence says how it runs (doc/developers.md, "Code blocks"):
  cpp, c    a whole program (it has a main), compiled against the build's library
            and run; fortran: a whole program, compiled with the module veldran.f90;
  python    the Python blocks of a file run in order in one namespace, as a reader
            would type them into one session;
  sh        commands, run in order by bash with -e and pipefail: each block must end
            with status 0;
  cmake     a file (its first line names it) that a later sh block of its file builds;
  text      right after a block that runs (blank lines between at most): what
            that block prints (a sh block: standard output and error together),
            compared line by line, blanks at the ends of lines aside; a line "..."
            stands for any number of lines. Elsewhere an illustration (a synopsis);
  sh ci     commands that build, test or install the project itself, which cannot
            run inside its own tests (they would build the tree that runs them, for
            minutes): each command must stand verbatim as a line of .ci/run, which
            CI runs.
Any other label, a fence without one and an indented code block fail the test. A
block whose first line is a comment naming a file (// sun.cpp, # CMakeLists.txt) is
also written to that file. The blocks of a file run in a temporary working folder of
their own, in order, with the build installed (cmake --install) in a temporary
prefix whose bin/ comes first on PATH: the programs as a reader has them. A section
whose heading says "four languages" shows one run in each language: its programs
must print the same lines.

Arguments: the source folder, the build folder, the C++ and C compilers, the
library archive, the include folders (source and build, joined by ":"), the Fortran
module source and gfortran ("" without it), and the flags the library needs at link
time besides (the sanitizers' in a sanitized build; the shell blocks get them as
LDFLAGS, as a user of that library would need them). PYTHONPATH holds the package
("" when it is not built: the Python blocks are then left out, and said so). From a
shell block that calls a program the build did not make (rec2nc without netCDF, or
quicklook without Debian's xarray and matplotlib), the rest of its file's shell and
Python blocks are left out, and said so."""
import contextlib
import io
import os
import re
import subprocess
import sys
import tempfile
import unittest
from dataclasses import dataclass

SOURCE, BUILD, CXX, CC, LIB, INCLUDES, MODULE, GFORTRAN, LIBFLAGS = (sys.argv[1:10] + [""] * 9)[:9]
LINK = ["-lstdc++", "-lm", "-pthread", *LIBFLAGS.split()]
LABELS = {"cpp", "c", "fortran", "python", "sh", "cmake", "text"}
PROGRAMS = ("veldran", "mkgrid", "mkcard", "recinfo", "recselect", "rec2nc", "quicklook")
# A comment naming a file, as the first line of a block: // sun.cpp, # CMakeLists.txt,
# perhaps followed by what it is (// sun.cpp: the mean of a day).
NAMED = re.compile(r"^(?://|#|!)\s*([\w.+-]+\.\w+|CMakeLists\.txt)(?::\s.*)?\s*$")


@dataclass
class Block:
    heading: str  # the heading it stands under
    label: str  # the fence's first word
    extra: list  # its further words ("ci")
    code: str
    line: int  # the line of its opening fence
    end: int  # the line of its closing fence
    after: bool  # nothing but blank lines between it and the block before


def blocks(path):
    """Every fenced block of a Markdown file, in order; an unclosed fence or an
    indented code block is an error."""
    with open(path) as f:
        lines = f.read().split("\n")
    found, heading, last_end, i = [], "", None, 0
    before = ""  # the last line that was not blank
    while i < len(lines):
        line = lines[i]
        if line.startswith("```"):
            info = line[3:].split()
            j = i + 1
            while j < len(lines) and not lines[j].startswith("```"):
                j += 1
            if j == len(lines):
                raise AssertionError(f"{path}:{i + 1}: a fence that is not closed")
            between = lines[last_end + 1:i] if last_end is not None else ["x"]
            found.append(Block(heading, info[0] if info else "", info[1:],
                               "\n".join(lines[i + 1:j]) + "\n", i + 1, j + 1,
                               all(not b.strip() for b in between)))
            last_end, before, i = j, "```", j + 1
            continue
        if line.startswith("#"):
            heading = line
        indented = line.startswith(("    ", "\t")) and line.strip()
        if indented and i > 0 and not lines[i - 1].strip() and not re.match(
                r"^(\s|[-*+] |\d+\. )", before):
            raise AssertionError(f"{path}:{i + 1}: an indented code block: fence it with "
                                 "its label, so that the test runs it")
        if line.strip():
            before = line
        i += 1
    return found


def native(lang, code, d):
    """The output of a whole C++, C or Fortran program."""
    inc = [f"-I{p}" for p in INCLUDES.split(":") if p]
    exe = os.path.join(d, "prog")
    if lang == "cpp":
        cmd = [CXX, "-std=c++20", *inc, "-x", "c++", "-", "-x", "none", LIB, *LINK, "-o", exe]
    elif lang == "c":
        cmd = [CC, "-std=c99", "-Wall", "-Werror", *inc, "-x", "c", "-", "-x", "none", LIB, *LINK,
               "-o", exe]
    else:
        src = os.path.join(d, "prog.f90")
        with open(src, "w") as f:
            f.write(code)
        cmd = [GFORTRAN, "-std=f2018", "-Wall", "-J", d, MODULE, src, LIB, *LINK, "-o", exe]
    p = subprocess.run(cmd, input=code if lang != "fortran" else None, capture_output=True,
                       text=True, cwd=d)
    if p.returncode != 0:
        raise AssertionError(f"{lang} block does not build:\n{code}\n{p.stderr}")
    p = subprocess.run([exe], capture_output=True, text=True, cwd=d)
    os.remove(exe)
    if p.returncode != 0:
        raise AssertionError(f"{lang} block ends with status {p.returncode}:\n{code}\n{p.stderr}")
    return p.stdout


def commands(text):
    """The commands of a shell text: its lines with continuations joined, without
    blank and comment lines, each stripped."""
    out, cur = [], ""
    for line in text.split("\n"):
        cur += line.strip()
        if cur.endswith("\\"):
            cur = cur[:-1].rstrip() + " "
            continue
        if cur and not cur.startswith("#"):
            out.append(cur)
        cur = ""
    return out


def elided(want, got):
    """Whether the lines GOT are the lines WANT, where a line "..." of WANT stands for
    any number of lines."""
    want = [l.rstrip() for l in want.rstrip("\n").split("\n")]
    got = [l.rstrip() for l in got.rstrip("\n").split("\n")]
    parts, part = [], []
    for l in want:
        if l == "...":
            parts.append(part)
            part = []
        else:
            part.append(l)
    parts.append(part)
    if len(parts) == 1:
        return want == got
    first, last = parts[0], parts[-1]
    if got[:len(first)] != first or len(got) < len(first) + len(last):
        return False
    if last and got[len(got) - len(last):] != last:
        return False
    k, end = len(first), len(got) - len(last)
    for part in parts[1:-1]:  # each in turn, at its first place
        while k + len(part) <= end and got[k:k + len(part)] != part:
            k += 1
        if k + len(part) > end:
            return False
        k += len(part)
    return True


class Elision(unittest.TestCase):
    """A line "..." of an output shown stands for any lines, and only for them."""

    def test_dots_stand_for_any_lines(self):
        self.assertTrue(elided("a\n...\nd\n", "a\nb\nc\nd\n"))
        self.assertTrue(elided("a\n...\nd\n", "a\nd\n"))
        self.assertTrue(elided("...\nc\n...\n", "a\nb\nc\nd\n"))
        self.assertFalse(elided("a\n...\nd\n", "a\nb\nc\n"))
        self.assertFalse(elided("a\nb\n", "a\nb\nc\n"))
        self.assertFalse(elided("a\n...\nb\n...\nb\n", "a\nb\n"))


class Documentation(unittest.TestCase):
    def setUp(self):
        self.prefix = tempfile.TemporaryDirectory()
        subprocess.run(["cmake", "--install", BUILD, "--prefix", self.prefix.name], check=True,
                       capture_output=True)
        self.bin = os.path.join(self.prefix.name, "bin")
        self.env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ.get("PATH", ""))
        if LIBFLAGS:
            self.env["LDFLAGS"] = LIBFLAGS
        self.missing = {p for p in PROGRAMS if not os.path.exists(os.path.join(self.bin, p))}
        if "quicklook" not in self.missing and subprocess.run(
                ["/usr/bin/python3", "-c", "import cftime, matplotlib, numpy, xarray"],
                capture_output=True).returncode != 0:
            self.missing.add("quicklook")
        with open(os.path.join(SOURCE, ".ci", "run")) as f:
            self.ci = set(commands(f.read()))

    def tearDown(self):
        self.prefix.cleanup()

    def run_sh(self, code, d):
        p = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", code], cwd=d, env=self.env,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if p.returncode != 0:
            raise AssertionError(f"sh block ends with status {p.returncode}:\n{code}\n{p.stdout}")
        return p.stdout

    def test_every_block_runs(self):
        try:
            import veldran  # noqa: F401
            python = True
        except ImportError:
            python = False
            print("the Python blocks are left out: the package is not built")
        if not GFORTRAN:
            print("the Fortran blocks are left out: no gfortran")
        docs = os.path.join(SOURCE, "doc")
        files = ["README.md"] + sorted(os.path.join("doc", f) for f in os.listdir(docs)
                                       if f.endswith(".md"))
        ran, labels = 0, set()
        for name in files:
            namespace = {"__name__": "__doc__"}
            same = {}  # heading -> {language: output}
            found = blocks(os.path.join(SOURCE, name))
            left_out = None  # why the rest of the file's shell and Python blocks are left out
            with tempfile.TemporaryDirectory() as d:
                prev, out = None, None  # the block before, and what it printed (None: not run)
                for n, b in enumerate(found):
                    where = f"{name}:{b.line}"
                    with self.subTest(block=where, language=b.label):
                        self.assertIn(b.label, LABELS, f"{where}: a fence without a label the "
                                      "test knows (cpp c fortran python sh cmake text, sh ci)")
                        self.assertEqual(b.extra, ["ci"] if b.label == "sh" and b.extra else [],
                                         f"{where}: only sh takes a second word, ci")
                        labels.add(" ".join([b.label] + b.extra))
                        if b.label == "text":
                            if b.after and prev is not None and prev.label != "text":
                                self.assertNotEqual(prev.extra, ["ci"], f"{where}: the output "
                                                    "of a sh ci block cannot be compared")
                                if out is not None:
                                    self.assertTrue(elided(b.code, out), f"{where}: the block "
                                                    f"before prints\n{out}\nnot\n{b.code}")
                            prev, out = b, None
                            continue
                        prev, out = b, None
                        named = NAMED.match(b.code.split("\n")[0])
                        if named:
                            with open(os.path.join(d, named.group(1)), "w") as f:
                                f.write(b.code)
                        if b.label in ("cpp", "c") or (b.label == "fortran" and GFORTRAN):
                            self.assertRegex(b.code, r"(?m)^program " if b.label == "fortran"
                                             else r"int main", "not a whole program")
                            out = native(b.label, b.code, d)
                        elif b.label == "cmake":
                            self.assertTrue(named, f"{where}: a cmake block names its file")
                            self.assertTrue(any(c.label == "sh" and not c.extra and
                                                re.search(r"\bcmake\b", c.code)
                                                for c in found[n + 1:]),
                                            f"{where}: no later sh block of {name} runs cmake")
                            continue
                        elif b.label == "sh" and b.extra == ["ci"]:
                            for c in commands(b.code):
                                self.assertTrue(c in self.ci, f"{where}: .ci/run does not run "
                                                f"this command verbatim: {c}")
                            ran += 1
                            continue
                        elif left_out and b.label in ("sh", "python"):
                            continue
                        elif b.label == "sh":
                            need = sorted(p for p in self.missing
                                          if re.search(rf"(?<![\w./-]){p}(?![\w-])", b.code))
                            if need:
                                left_out = f"{' and '.join(need)} not built or runnable here"
                                print(f"{where}: the rest of the shell and Python blocks of "
                                      f"{name} are left out: {left_out}")
                                continue
                            out = self.run_sh(b.code, d)
                        elif b.label == "python" and python:
                            buf = io.StringIO()
                            cwd = os.getcwd()
                            os.chdir(d)
                            try:
                                with contextlib.redirect_stdout(buf):
                                    exec(compile(b.code, where, "exec"), namespace)
                            finally:
                                os.chdir(cwd)
                            out = buf.getvalue()
                        else:
                            continue
                        ran += 1
                        if "four languages" in b.heading:
                            same.setdefault(b.heading, {})[b.label] = out
            for heading, outs in same.items():
                with self.subTest(file=name, section=heading):
                    first = next(iter(outs.values()))
                    self.assertTrue(first.strip(), "the programs print nothing")
                    for lang, o in outs.items():
                        self.assertEqual(o, first, lang)
        self.assertGreater(ran, 0)
        # The documentation has blocks of each kind the test runs: a parser that
        # found none of a kind would pass over them unseen.
        self.assertLessEqual({"cpp", "c", "python", "sh", "sh ci", "text", "cmake"}, labels)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
