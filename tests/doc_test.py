"""The documentation's code runs: every C++, C, Fortran and Python block of doc/*.md.

A C++ or C block is a whole program (it has a main) and is compiled against the
build's library; a Fortran block is a whole program, compiled with the module
veldran.f90; the Python blocks of a file run in order in one namespace, as a reader
would type them. A section whose heading says "four languages" shows one run in each
language: its programs must print the same lines.

Arguments: the doc folder, the C++ and C compilers, the library archive, the
include folders (source and build, joined by ":"), the Fortran module source and
gfortran ("" without it), and the flags the library needs at link time besides
(the sanitizers' in a sanitized build); PYTHONPATH holds the package ("" when it is not built:
the Python blocks are then left out, and said so)."""
import contextlib
import io
import os
import re
import subprocess
import sys
import tempfile
import unittest

DOC, CXX, CC, LIB, INCLUDES, MODULE, GFORTRAN, LIBFLAGS = (sys.argv[1:9] + [""] * 8)[:8]
FENCE = re.compile(r"^(#+ [^\n]*)$|^```(\w+)\n(.*?)^```$", re.M | re.S)
LINK = ["-lstdc++", "-lm", "-pthread", *LIBFLAGS.split()]


def blocks(path):
    """(heading, language, code) of every fenced block of the file, in order."""
    heading = ""
    with open(path) as f:
        text = f.read()
    for m in FENCE.finditer(text):
        if m.group(1):
            heading = m.group(1)
        else:
            yield heading, m.group(2), m.group(3)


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
        open(src, "w").write(code)
        cmd = [GFORTRAN, "-std=f2018", "-Wall", "-J", d, MODULE, src, LIB, *LINK, "-o", exe]
    p = subprocess.run(cmd, input=code if lang != "fortran" else None, capture_output=True,
                       text=True, cwd=d)
    if p.returncode != 0:
        raise AssertionError(f"{lang} block does not build:\n{code}\n{p.stderr}")
    p = subprocess.run([exe], capture_output=True, text=True, cwd=d)
    if p.returncode != 0:
        raise AssertionError(f"{lang} block ends with status {p.returncode}:\n{code}\n{p.stderr}")
    return p.stdout


class Documentation(unittest.TestCase):
    def test_every_block_runs(self):
        try:
            import veldran  # noqa: F401
            python = True
        except ImportError:
            python = False
            print("the Python blocks are left out: the package is not built")
        if not GFORTRAN:
            print("the Fortran blocks are left out: no gfortran")
        files = sorted(f for f in os.listdir(DOC) if f.endswith(".md"))
        self.assertTrue(files)
        ran = 0
        for name in files:
            namespace = {"__name__": "__doc__"}
            same = {}  # heading -> {language: output}
            with tempfile.TemporaryDirectory() as d:
                for n, (heading, lang, code) in enumerate(blocks(os.path.join(DOC, name))):
                    with self.subTest(file=name, block=n, language=lang):
                        if lang in ("cpp", "c") or (lang == "fortran" and GFORTRAN):
                            self.assertRegex(code, r"(?m)^program " if lang == "fortran"
                                             else r"int main", "not a whole program")
                            out = native(lang, code, d)
                        elif lang == "python" and python:
                            buf = io.StringIO()
                            cwd = os.getcwd()
                            os.chdir(d)
                            try:
                                with contextlib.redirect_stdout(buf):
                                    exec(compile(code, f"{name} block {n}", "exec"), namespace)
                            finally:
                                os.chdir(cwd)
                            out = buf.getvalue()
                        else:
                            continue
                        ran += 1
                        if "four languages" in heading:
                            same.setdefault(heading, {})[lang] = out
            for heading, outs in same.items():
                with self.subTest(file=name, section=heading):
                    first = next(iter(outs.values()))
                    self.assertTrue(first.strip(), "the programs print nothing")
                    for lang, out in outs.items():
                        self.assertEqual(out, first, lang)
        self.assertGreater(ran, 0)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
