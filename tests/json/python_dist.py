"""The Python package as a user gets it: the build installed into a scratch
prefix (`cmake --install`), the wheel built offline from the staged
distribution and installed into a fresh virtual environment, and the
README's Python example run, as written, against the installed prefix in
each way the package finds the library; nothing points into the build tree.

Usage: python_dist.py BUILD_DIR WORK_DIR STAGE_DIR README VERSION LIBDIR SONAME CMAKE
"""

import json
import os
import re
import shutil
import subprocess
import sys
import zipfile

BUILD_DIR, WORK, STAGE, README, VERSION, LIBDIR, SONAME, CMAKE = sys.argv[1:9]
PREFIX = os.path.join(WORK, "prefix")
SITE = os.path.join(PREFIX, "lib", "python3", "dist-packages")
VENV = os.path.join(WORK, "venv")
PACKAGE_FILES = ["__init__.py", "_configured.py", "_library.py", "client.py", "py.typed"]
NAMES = list(dict.fromkeys([SONAME, "liblogininfo-json.so"]))

# What the README's example prints against the demo account.
EXAMPLE_OUT = "".join(line + "\n" for line in [
    "logged in as 1001 with @extra login",
    "50001 Lobby ",
    "50002 Music Hall ",
    "50003 Caf\u00e9 Nocturne coffee",
    "50004 \u591c\u732b\u5b50\u9891\u9053 ",
    "50006 Retro Games games",
    "[{'name': 'dwSid', 'type': 'dword'}, {'name': 'dwAsid', 'type': 'dword'}, {'name': 'dwTid', 'type': 'dword'}, "
    "{'name': 'strName', 'type': 'string'}]"])

# Run after the example, in the same environment: where the library and the
# module came from, the version, the type marker.
PROBE = r"""
import importlib.metadata, json, os, sys
import logininfo_json
from logininfo_json import Client
with Client({"backend": "emulator"}) as client:
    mapped = sorted({line.split(None, 5)[5].strip() for line in open("/proc/self/maps")
                     if len(line.split(None, 5)) == 6 and "/liblogininfo" in line})
    try:
        dist = importlib.metadata.version("logininfo-json")
    except importlib.metadata.PackageNotFoundError:
        dist = None
    print(json.dumps({"library": client.library_path, "mapped": mapped, "version": logininfo_json.__version__,
                      "dist": dist, "typed": os.path.exists(os.path.join(os.path.dirname(logininfo_json.__file__), "py.typed"))}))
"""

failures = []


def fail(what):
    failures.append(what)
    print("FAIL: " + what, file=sys.stderr)


def run(cmd, env=None, **kw):
    out = subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=300, **kw)
    if out.returncode != 0:
        sys.exit("%s failed (%d):\n%s%s" % (" ".join(cmd), out.returncode, out.stdout, out.stderr))
    return out


def clean_env(**extra):
    """No variable of the build (LOGININFO_*, PYTHONPATH), no user site; the
    sanitizer's preload when the build has one."""
    env = {"PATH": "/usr/bin:/bin", "HOME": WORK, "PYTHONNOUSERSITE": "1", "PIP_CONFIG_FILE": os.devnull,
           "PIP_NO_CACHE_DIR": "1", "PIP_DISABLE_PIP_VERSION_CHECK": "1", "LC_ALL": "C.UTF-8"}
    env.update(extra)
    return env


def example_env(**extra):
    env = clean_env(**extra)
    for name in ("LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS"):
        if name in os.environ:
            env[name] = os.environ[name]
    return env


def check_run(label, python, env, want_library):
    """The example as written, then the probe: exact output, and the library
    and the module mapped from the installed prefix."""
    out = subprocess.run([python, os.path.join(WORK, "session.py")], env=env, cwd=WORK, capture_output=True, text=True,
                         timeout=120)
    if out.returncode != 0 or out.stdout != EXAMPLE_OUT:
        fail("%s: the README example printed:\n%s\n(stderr: %s)" % (label, out.stdout, out.stderr[-3000:]))
    out = subprocess.run([python, "-c", PROBE], env=env, cwd=WORK, capture_output=True, text=True, timeout=120)
    if out.returncode != 0:
        fail("%s: the probe failed:\n%s" % (label, out.stderr))
        return
    got = json.loads(out.stdout)
    real = os.path.realpath(os.path.join(PREFIX, LIBDIR))
    want_mapped = {os.path.realpath(os.path.join(PREFIX, LIBDIR, n)) for n in (SONAME, "liblogininfo.so")}
    if got["library"] != want_library:
        fail("%s: the library was loaded as %r, not %r" % (label, got["library"], want_library))
    if not want_mapped <= set(got["mapped"]) or not all(m.startswith(real + "/") for m in got["mapped"]):
        fail("%s: the process mapped %s, not %s from the prefix only" % (label, got["mapped"], sorted(want_mapped)))
    if got["version"] != VERSION or not got["typed"]:
        fail("%s: __version__ %r (want %r), py.typed %s" % (label, got["version"], VERSION, got["typed"]))
    print("%s: ok (%s)" % (label, got["library"]))
    return got


# Debian's python3-setuptools, python3-wheel, python3-pip and python3-venv
# (scripts/install-deps.sh); skipped without them.
for module in ("setuptools", "wheel", "pip", "ensurepip"):
    if subprocess.run(["/usr/bin/python3", "-c", "import " + module], capture_output=True).returncode != 0:
        print("/usr/bin/python3 has no %s: the distribution test is skipped (scripts/install-deps.sh installs it)" % module)
        sys.exit(77)

shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
run([CMAKE, "--install", BUILD_DIR, "--prefix", PREFIX])

readme = open(README, encoding="utf-8").read()
example = re.search(r"<!-- example: session.py -->\n```python\n(.*?)```", readme, re.S)
if not example:
    sys.exit("README.md has no Python example")
with open(os.path.join(WORK, "session.py"), "w") as f:
    f.write(example.group(1))

# 1. The package CMake installs, found by PYTHONPATH alone; it finds the
# library under its own prefix.
package_dir = os.path.join(SITE, "logininfo_json")
installed = sorted(os.listdir(package_dir)) if os.path.isdir(package_dir) else []
if installed != sorted(PACKAGE_FILES):
    fail("cmake --install put %s in %s" % (installed, SITE))
got = check_run("installed by CMake", "/usr/bin/python3", example_env(PYTHONPATH=SITE),
                os.path.join(os.path.normpath(os.path.join(PREFIX, LIBDIR)), SONAME))
if got and got["dist"] is not None:
    fail("installed by CMake: a distribution %r was found on sys.path" % got["dist"])

# 2. The wheel, built offline from a copy of the staged distribution.
src = os.path.join(WORK, "src")
shutil.copytree(STAGE, src, ignore=shutil.ignore_patterns("__pycache__", "build", "*.egg-info"))
run(["/usr/bin/python3", "-m", "pip", "wheel", "--no-build-isolation", "--no-deps", "--no-index", "-w",
     os.path.join(WORK, "wheels"), src], env=clean_env())
wheels = os.listdir(os.path.join(WORK, "wheels"))
if wheels != ["logininfo_json-%s-py3-none-any.whl" % VERSION]:
    sys.exit("the wheels built: %s" % wheels)
wheel = os.path.join(WORK, "wheels", wheels[0])
with zipfile.ZipFile(wheel) as z:
    files = sorted(n for n in z.namelist() if not n.startswith("logininfo_json-%s.dist-info/" % VERSION))
    metadata = z.read("logininfo_json-%s.dist-info/METADATA" % VERSION).decode()
if files != sorted("logininfo_json/" + f for f in PACKAGE_FILES):
    fail("the wheel holds %s" % files)
if "\nName: logininfo-json\nVersion: %s\n" % VERSION not in metadata:
    fail("the wheel's METADATA:\n%s" % metadata)

# 3. A fresh virtual environment, the wheel installed offline.
run(["/usr/bin/python3", "-m", "venv", VENV], env=clean_env())
python = os.path.join(VENV, "bin", "python")
run([python, "-m", "pip", "install", "--no-index", "--no-deps", wheel], env=clean_env())

# The library in the loader's path: found by the system's loader.
got = check_run("wheel, LD_LIBRARY_PATH", python, example_env(LD_LIBRARY_PATH=os.path.join(PREFIX, LIBDIR)), SONAME)
if got and got["dist"] != VERSION:
    fail("wheel: importlib.metadata gives version %r" % got["dist"])
# Named by the environment.
library = os.path.join(PREFIX, LIBDIR, SONAME)
check_run("wheel, LOGININFO_JSON_LIBRARY", python, example_env(LOGININFO_JSON_LIBRARY=library), library)

# Nowhere: the error names every place looked at.
out = subprocess.run([python, os.path.join(WORK, "session.py")], env=example_env(), cwd=WORK, capture_output=True,
                     text=True, timeout=120)
venv_libdirs = list(dict.fromkeys(os.path.join(VENV, d) for d in (LIBDIR, "lib")))
want = ("logininfo_json.LibraryNotFound: liblogininfo-json not found; looked at: library= (not given), "
        "LOGININFO_JSON_LIBRARY (not set), " + ", ".join(os.path.join(d, n) for d in venv_libdirs for n in NAMES) +
        ", ctypes.util.find_library('logininfo-json') (nothing), " +
        ", ".join("the system's loader: " + n for n in NAMES))
last = out.stderr.strip().splitlines()[-1:] if out.stderr.strip() else []
if out.returncode != 1 or out.stdout or last != [want]:
    fail("without a library: exit %d, stdout %r, last line %r, not\n%r" % (out.returncode, out.stdout, last, want))
else:
    print("wheel, no library: refused, naming every place looked at")

# A library named by the argument or the environment that cannot be loaded
# is refused at once, with the loader's reason.
missing = os.path.join(WORK, "nowhere", "liblogininfo-json.so")
for label, code, env, want in [
        ("argument", "from logininfo_json import Client\nClient(library=%r)" % missing, example_env(),
         "logininfo_json.LibraryNotFound: cannot load liblogininfo-json given as library=%r: %s: "
         "cannot open shared object file: No such file or directory" % (missing, missing)),
        ("environment", "from logininfo_json import Client\nClient()",
         example_env(LOGININFO_JSON_LIBRARY=missing, LD_LIBRARY_PATH=os.path.join(PREFIX, LIBDIR)),
         "logininfo_json.LibraryNotFound: cannot load liblogininfo-json given by LOGININFO_JSON_LIBRARY=%r: "
         "%s: cannot open shared object file: No such file or directory" % (missing, missing))]:
    out = subprocess.run([python, "-c", code], env=env, cwd=WORK, capture_output=True, text=True, timeout=120)
    last = out.stderr.strip().splitlines()[-1:]
    if out.returncode != 1 or last != [want]:
        fail("a missing library given by the %s: exit %d, %r, not %r" % (label, out.returncode, last, want))

if failures:
    sys.exit("%d check(s) failed" % len(failures))
print("ok")
