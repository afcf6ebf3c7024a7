"""No fused multiply-add in the program's own code: every real operation is
rounded on its own. The program is linked statically, so the platform's math
library is inside it; its sin, cos, asin, acos and pow choose their own variants
(some with fused multiply-adds) when the program starts, as they would from the
shared library, and are the only functions allowed to hold such instructions.
Arguments: the programs to look at."""
import re
import subprocess
import sys
import unittest

PROGRAMS = sys.argv[1:]
FUSED = re.compile(r"\bv?f(n?m(add|sub)|maddsub|msubadd)[0-9a-z]*\b")
# The platform math library's variants: __cos_fma, __ieee754_pow_fma4, ...
LIBM = re.compile(r"^__[a-z0-9_]*_(fma|fma4)$")


def fused_functions(program):
    """The functions of program holding fused multiply-adds, with their counts."""
    out = subprocess.run(["objdump", "-d", "--no-show-raw-insn", program], check=True,
                         capture_output=True, text=True).stdout
    found, current = {}, None
    for line in out.splitlines():
        head = re.match(r"^[0-9a-f]+ <(.+)>:$", line)
        if head:
            current = head.group(1)
        elif current and "\t" in line and FUSED.search(line.split("\t", 1)[1]):
            found[current] = found.get(current, 0) + 1
    return found


class NoFma(unittest.TestCase):
    def test_only_the_math_library_fuses(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                found = fused_functions(program)
                ours = sorted(f for f in found if not LIBM.match(f))
                self.assertEqual(ours, [], f"{program}: fused multiply-adds in {ours}")

    def test_the_check_sees_fused_instructions(self):
        # The pattern finds what the compiler emits when it contracts.
        for insn in ("vfmadd231sd %xmm2,%xmm1,%xmm0", "vfnmadd132pd %zmm1,%zmm2,%zmm3",
                     "vfmsub213sd %xmm0,%xmm1,%xmm2"):
            self.assertTrue(FUSED.search(insn), insn)
        self.assertFalse(FUSED.search("vmulsd %xmm2,%xmm1,%xmm0"))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
