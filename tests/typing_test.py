"""The Python package's types, as a user's type checker sees them: mypy --strict lets
a user's script through (tests/typing_user.py, which then runs) and stops the
calls the package refuses; mypy's stubtest holds the stubs (_veldran.pyi, cf.pyi)
to the compiled module's names, and the stubs' parameters are those of the
module's signatures. The package is found as installed, through PYTHONPATH (its
py.typed). Exits 77 without mypy."""
import ast
import os
import re
import subprocess
import sys
import tempfile
import unittest

try:
    import mypy  # noqa: F401
    import numpy  # noqa: F401
    import veldran
    import veldran._veldran
    import veldran.cf
except ImportError as e:
    print("skipped: %s" % e)
    sys.exit(77)

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGE = os.path.dirname(os.path.abspath(veldran.__file__))

# Calls a user's script may not make, each with what mypy says of it.
REFUSED = [
    ("veldran.Grid.gaussian(96, 193)", 'Too many positional arguments for "gaussian"'),
    ("veldran.Grid.latitudes([0.0, 90.0], 9)", 'Too many positional arguments for "latitudes"'),
    ('veldran.fso(grid, card, steps, orbit="legacy")', 'No overload variant of "fso"'),
    ("veldran.fso(grid, day=172, gmt=0, delt=3600, nt3=6, nout=2)",
     'No overload variant of "fso"'),
    ("text: str = veldran.fso(grid, card, steps)", "Incompatible types in assignment"),
    ("veldran.cf.drop_repeated([1.0, 2.0])", 'of "drop_repeated" cannot be'),
    ("veldran.Run(grid, card, steps).next(1)", 'Argument 1 to "next" of "Run"'),
    ('veldran.Orbit.almanac(2000, "gregorian")', 'Argument 2 to "almanac" of "Orbit"'),
    ("n: str = veldran.cf.Timeaxis(card, steps).nout", "Incompatible types in assignment"),
]


def python(args, cwd, cache):
    """/usr/bin/python3 (this Python) with args, the package on PYTHONPATH as this
    process has it and mypy's cache in cache."""
    env = dict(os.environ, MYPY_CACHE_DIR=cache)
    return subprocess.run([sys.executable] + args, cwd=cwd, env=env, capture_output=True,
                          text=True)


def signatures(obj):
    """The parameters of each overload of a compiled function, from the signatures
    pybind11 writes at the head of its docstring: (name, kind, has a default) each,
    kind pos, kw, args or kwargs. The overloads of unnamed parameters that only
    refuse a call (a grid's sizes given positionally) are not in the stubs."""
    out = []
    for m in re.finditer(r"^(?:\d+\. )?\w+\((.*)\) -> .*$", obj.__doc__ or "", re.M):
        depth, word, words = 0, "", []
        for c in m.group(1) + ",":
            if c == "," and depth == 0:
                words.append(word.strip())
                word = ""
                continue
            depth += (c in "([{") - (c in ")]}")
            word += c
        kind, sig = "pos", []
        for w in words:
            name = re.match(r"[*/]*\w*", w).group(0)
            if name == "*":
                kind = "kw"
            elif name.startswith("**"):
                sig.append((name[2:], "kwargs", False))
            elif name.startswith("*"):
                sig.append((name[1:], "args", False))
                kind = "kw"
            elif name and name != "self" and name != "/":
                sig.append((name, kind, "=" in w))
        if not any(n.startswith("arg") and n[3:].isdigit() for n, _, _ in sig):
            out.append(tuple(sig))
    return sorted(out)


def stub_signatures(path):
    """{qualified name: sorted parameter lists of its overloads} of the functions of a
    stub, properties aside, as signatures gives them."""
    found = {}

    def visit(body, prefix):
        for node in body:
            if isinstance(node, ast.ClassDef):
                visit(node.body, prefix + node.name + ".")
            elif isinstance(node, ast.FunctionDef):
                if any(isinstance(d, ast.Name) and d.id == "property" for d in node.decorator_list):
                    continue
                a = node.args
                positional = a.posonlyargs + a.args
                defaults = [False] * (len(positional) - len(a.defaults)) + [True] * len(a.defaults)
                sig = [(p.arg, "pos", d) for p, d in zip(positional, defaults) if p.arg != "self"]
                if a.vararg:
                    sig.append((a.vararg.arg, "args", False))
                sig += [(p.arg, "kw", d is not None) for p, d in zip(a.kwonlyargs, a.kw_defaults)]
                if a.kwarg:
                    sig.append((a.kwarg.arg, "kwargs", False))
                found.setdefault(prefix + node.name, []).append(tuple(sig))

    with open(path) as f:
        visit(ast.parse(f.read()).body, "")
    return {k: sorted(v) for k, v in found.items()}


class Typing(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        cls.cache = os.path.join(cls.work.name, "cache")

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def test_the_package_is_typed_as_installed(self):
        for f in ("py.typed", "_veldran.pyi", "cf.pyi"):
            self.assertTrue(os.path.exists(os.path.join(PACKAGE, f)), f)

    def test_a_users_script_passes_mypy_strict_and_runs(self):
        user = os.path.join(HERE, "typing_user.py")
        p = python(["-m", "mypy", "--strict", user], self.work.name, self.cache)
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        p = python([user], self.work.name, self.cache)
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        self.assertIn("rsdt: 2 records", p.stdout)

    def test_mypy_stops_the_calls_the_package_refuses(self):
        head = ["import veldran", "import veldran.cf",
                "grid = veldran.Grid.gaussian(ilat=4, ilg1=9)",
                "card = veldran.Card(172, 0, 3600)", "steps = veldran.Steps(6, 6, 2)"]
        script = os.path.join(self.work.name, "refused.py")
        with open(script, "w") as f:
            f.write("\n".join(head + [call for call, _ in REFUSED]) + "\n")
        p = python(["-m", "mypy", "--strict", script], self.work.name, self.cache)
        said = {}
        for m in re.finditer(r"^[^:\n]*refused\.py:(\d+): error: (.*)$", p.stdout, re.M):
            said.setdefault(int(m.group(1)), []).append(m.group(2))
        # The lines of the head pass; each refused call is an error of its own words.
        self.assertFalse([n for n in said if n <= len(head)], p.stdout)
        for n, (call, words) in enumerate(REFUSED, len(head) + 1):
            with self.subTest(call):
                self.assertTrue(any(words in s for s in said.get(n, [])), p.stdout)

    def test_the_stubs_hold_the_modules_names(self):
        p = python(["-m", "mypy.stubtest", "veldran._veldran", "veldran.cf"], self.work.name,
                   self.cache)
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)

    def test_the_stubs_parameters_are_the_modules(self):
        # stubtest cannot read a compiled function's parameters: compared here with
        # the signatures pybind11 gives each.
        for stub, module in (("_veldran.pyi", veldran._veldran), ("cf.pyi", veldran.cf)):
            for name, sigs in stub_signatures(os.path.join(PACKAGE, stub)).items():
                leaf = name.rsplit(".", 1)[-1]
                if leaf.startswith("__") and leaf != "__init__":
                    continue
                obj = module
                for part in name.split("."):
                    obj = getattr(obj, part)
                want = signatures(obj)
                if not want:
                    continue  # no constructor: pybind11's __init__ refuses every call
                with self.subTest(name):
                    self.assertEqual(sigs, want)
        # What is compared: both forms of fso, the keywords of a grid's sizes.
        self.assertEqual(len(signatures(veldran.fso)), 2)
        self.assertEqual(signatures(veldran.Grid.gaussian), [(("ilat", "kw", False),
                                                              ("ilg1", "kw", False))])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
