"""The Python package's docstrings: every example in them runs as a doctest
(veldran, veldran._veldran, veldran.cf, and veldran.xr where xarray is), and every
public name has a numpydoc docstring with the sections that fit it: a function or
method its Parameters (when it takes any), Returns and Examples; a class its
Parameters or Attributes and Examples, naming each of its values; an exception
its own words; a property a line of its own. PYTHONPATH holds the package."""
import doctest
import importlib.util
import inspect
import re
import sys
import unittest

try:
    import numpy  # noqa: F401
    import veldran
    import veldran._veldran
    import veldran.cf
except ImportError as e:
    print("skipped: %s" % e)
    sys.exit(77)

# veldran.xr needs xarray; without it, its doctests are skipped and said so.
HAVE_XARRAY = importlib.util.find_spec("xarray") is not None
if HAVE_XARRAY:
    import veldran.xr

# The signature lines pybind11 writes at the head of a compiled function's
# docstring, one per overload: "name(params) -> type" or "1. name(params) -> type".
SIGNATURE = re.compile(r"^(?:\d+\. )?(\w+)\((.*)\) -> .*$", re.M)


def sections(doc):
    """The numpydoc section titles of a docstring: a line underlined by as many
    dashes."""
    lines = inspect.cleandoc(doc or "").split("\n")
    return {a.strip() for a, b in zip(lines, lines[1:])
            if a.strip() and re.fullmatch(r"-+", b.strip()) and len(b.strip()) == len(a.strip())}


def params(sig):
    """The parameters a pybind11 signature's text names, self and markers aside."""
    out, depth, word = [], 0, ""
    for c in sig + ",":
        if c == "," and depth == 0:
            out.append(word.strip())
            word = ""
            continue
        depth += (c in "([{") - (c in ")]}")
        word += c
    return [p for p in out if p and p not in ("*", "/") and not p.startswith("self")]


def takes_arguments(obj):
    """Whether a function or method takes arguments besides self."""
    if inspect.isfunction(obj):
        return any(name != "self" for name in inspect.signature(obj).parameters)
    return any(params(m.group(2)) for m in SIGNATURE.finditer(obj.__doc__ or ""))


def public_names():
    """(name, object, kind) for every public name of the package: the names of
    veldran.__all__ and veldran.cf, the public methods, properties and values of
    their classes. kind: function, class, exception, property, or value (a constant
    or static property, which its class's docstring names)."""
    found = []

    def add_class(name, cls):
        found.append((name, cls, "exception" if issubclass(cls, BaseException) else "class"))
        if issubclass(cls, BaseException):
            return
        enum = hasattr(cls, "__members__")
        for attr, raw in vars(cls).items():
            if attr.startswith("_") or (enum and attr in ("name", "value")):
                continue  # pybind11's own members of an enumeration
            qual = "%s.%s" % (name, attr)
            if type(raw) is property:
                found.append((qual, raw, "property"))
            elif inspect.isclass(raw):
                add_class(qual, raw)
            elif isinstance(raw, staticmethod) or callable(raw):
                found.append((qual, getattr(cls, attr), "function"))
            else:
                found.append((qual, cls, "value"))

    def add_module(prefix, module, names):
        for name in names:
            obj = getattr(module, name)
            qual = prefix + name
            if inspect.ismodule(obj):
                continue
            elif inspect.isclass(obj):
                add_class(qual, obj)
            else:
                found.append((qual, obj, "function"))

    add_module("veldran.", veldran, [n for n in veldran.__all__ if n != "cf"])
    add_module("veldran.cf.", veldran.cf, [n for n in dir(veldran.cf) if not n.startswith("_")])
    return found


class Docstrings(unittest.TestCase):
    def test_every_example_runs(self):
        modules = [veldran, veldran._veldran, veldran.cf] + ([veldran.xr] if HAVE_XARRAY else [])
        finder, runner = doctest.DocTestFinder(), doctest.DocTestRunner(verbose=False)
        ran = set()
        for module in modules:
            for test in finder.find(module):
                if test.examples:
                    runner.run(test)
                    ran.add(test.docstring)
        failed, attempted = runner.summarize(verbose=False)
        self.assertEqual(failed, 0, "%d of %d examples failed (above)" % (failed, attempted))
        self.assertGreater(attempted, 50)
        # Each docstring of the package that shows an example was run: the finder
        # reached it (compiled methods and properties included).
        for name, obj, kind in public_names() + [("veldran", veldran, "module")]:
            doc = obj.__doc__ if kind != "value" else None
            if doc and ">>>" in doc:
                self.assertIn(doc, ran, name)
        if not HAVE_XARRAY:
            print("veldran.xr: skipped, no xarray")

    def test_every_public_name_says_what_it_is(self):
        names = public_names()
        self.assertTrue({"veldran.fso", "veldran.Grid.gaussian", "veldran.Grid.ilg1",
                         "veldran.Grid.MAXGAUSS", "veldran.Calendar.noleap",
                         "veldran.Orbit.Kind", "veldran.Orbit.legacy", "veldran.cf.drop_repeated",
                         "veldran.cf.Timeaxis.attrs", "veldran.Run.next"}
                        <= {n for n, _, _ in names})
        for name, obj, kind in names:
            with self.subTest(name):
                doc = inspect.cleandoc(obj.__doc__ or "")
                has = sections(doc)
                if kind == "function":
                    # A compiled function's doc may be signatures alone: words are needed.
                    self.assertTrue(SIGNATURE.sub("", doc).replace("Overloaded function.", "")
                                    .strip(), "no docstring")
                    want = {"Returns", "Examples"} | ({"Parameters"} if takes_arguments(obj)
                                                      else set())
                    self.assertLessEqual(want, has)
                elif kind == "class":
                    self.assertTrue(has & {"Parameters", "Attributes"}, "Parameters or Attributes")
                    self.assertIn("Examples", has)
                    if hasattr(obj, "__members__"):
                        for member in obj.__members__:
                            self.assertRegex(doc, r"(?m)^%s\b" % member, "names its value")
                elif kind == "exception":
                    base = obj.__mro__[1]
                    self.assertTrue(doc and doc != inspect.cleandoc(base.__doc__ or ""),
                                    "a docstring of its own")
                elif kind == "property":
                    self.assertTrue(doc and not SIGNATURE.fullmatch(doc), "no docstring")
                else:  # a value of a class (Orbit.legacy, Grid.MAXGAUSS): the class says it
                    attr = name.rsplit(".", 1)[1]
                    self.assertRegex(doc, r"(?m)^%s\b" % attr, "names its value")

    def test_the_sections_are_read_as_numpydoc_reads_them(self):
        # The checks above rest on these.
        doc = "Summary.\n\n    Parameters\n    ----------\n    x : int\n\n    Returns\n    ---\n"
        self.assertEqual(sections(doc), {"Parameters"})
        self.assertEqual(params("self: X, *, ilat: int, ilg1: Optional[int] = None"),
                         ["ilat: int", "ilg1: Optional[int] = None"])
        self.assertFalse(takes_arguments(veldran.cf.Timeaxis.records))
        self.assertTrue(takes_arguments(veldran.fso))
        self.assertIn("Overloaded function", veldran.fso.__doc__)
        for form in ("card : Card", "day, gmt, delt : float", "nt1, nt3, nout : int"):
            self.assertIn(form, veldran.fso.__doc__)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
