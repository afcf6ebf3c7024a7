"""Prints where, under the install prefix given as the argument, this Python finds
packages: the folder relative to the prefix, for cmake --install to put the package
veldran in. First the Python's own folder for compiled packages (platlib) when it
lies under the prefix, else another folder it searches there: Debian's Python
searches /usr/local/lib/python3.X/dist-packages, /usr/lib/python3/dist-packages and
the user's ~/.local/lib/python3.X/site-packages (site adds each to sys.path once it
exists); one under the prefix's lib is taken before others. A prefix the Python
does not search gets the folder its installer would use for that prefix
(posix_prefix: lib/python3.X/site-packages), found there with PYTHONPATH."""
import os
import site
import sys
import sysconfig

prefix = os.path.realpath(sys.argv[1])
searched = [sysconfig.get_path("platlib")] + site.getsitepackages()
if site.ENABLE_USER_SITE:  # ~/.local as the prefix: the user's own site-packages
    searched.append(site.getusersitepackages())
under = []
for path in searched:
    rel = os.path.relpath(os.path.realpath(path), prefix)
    if rel != os.curdir and not rel.startswith(os.pardir + os.sep):
        under.append(rel)
under.sort(key=lambda rel: rel.split(os.sep)[0] not in ("lib", "lib64"))  # stable
if under:
    print(under[0])
else:
    scheme = "posix_prefix" if os.name == "posix" else "nt"
    print(os.path.relpath(sysconfig.get_path("platlib", scheme, vars={"base": prefix,
                                                                     "platbase": prefix}), prefix))
