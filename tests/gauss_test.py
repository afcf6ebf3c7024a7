"""The library's Gaussian grids beyond the program's 96 rows against independent
evaluations: every node against numpy's Gauss-Legendre nodes, and nodes and weights
of a sample of rows (the rows nearest the poles and the equator, and every 97th)
against Newton's method in 40-digit arithmetic (mpmath), rounded to the nearest
double: the same on every machine, as no step rounds to more than a double; the weights
of a hemisphere add up to 1 within 1E-13. (numpy's own weights near the poles of
large grids are off by more than that.) Argument: the program that prints a grid
(tests/gaussdump.cpp)."""
import subprocess
import sys
import unittest

try:
    import mpmath as mp
    import numpy as np
except ImportError as e:
    print("skipped: %s" % e)
    sys.exit(77)

DUMP = sys.argv[1]


def node(n, x):
    """The node of P_n nearest x and its weight, to 40 digits."""
    mp.mp.dps = 40
    x = mp.mpf(x)
    for _ in range(4):
        p0, p1 = mp.mpf(1), x
        for j in range(2, n + 1):
            p0, p1 = p1, ((2 * j - 1) * x * p1 - (j - 1) * p0) / j
        dp = n * (x * p1 - p0) / (x * x - 1)
        x = x - p1 / dp
    return x, 2 / ((1 - x * x) * dp * dp)


class Gauss(unittest.TestCase):
    def test_large_grids(self):
        for n in (98, 160, 640, 2560):
            with self.subTest(n=n):
                out = subprocess.run([DUMP, str(n)], check=True, capture_output=True, text=True)
                rows = [line.split() for line in out.stdout.splitlines()]
                x = np.array([float.fromhex(r[0]) for r in rows])
                w = np.array([float.fromhex(r[1]) for r in rows])
                self.assertEqual(len(x), n)
                self.assertLess(np.abs(x - np.polynomial.legendre.leggauss(n)[0]).max(), 1e-14)
                sample = sorted(set([0, 1, 2, n // 2 - 1, n // 2, n - 1] + list(range(0, n, 97))))
                for j in sample:
                    want_x, want_w = node(n, x[j])
                    self.assertEqual(x[j], float(want_x), j)
                    self.assertEqual(w[j], float(want_w), j)
                self.assertLess(abs(w[: n // 2].sum() - 1.0), 1e-13)
                self.assertLess(abs(w[n // 2:].sum() - 1.0), 1e-13)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
