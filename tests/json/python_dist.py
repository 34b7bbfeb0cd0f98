"""The Python package as a user gets it: the build installed into a scratch
prefix (`cmake --install`) and its package found by PYTHONPATH; the platform
wheel the target python-wheel builds (python3 -m build, offline) carrying
the libraries, installed into a fresh virtual environment that then needs
nothing else; the pure wheel of the Python files alone in the same
environment, finding the library through the loader or not at all. The
Python example of the README and docs/json-client.md
(examples/python/session.py, the same text) is run in each; nothing points
into the build tree.

Usage: python_dist.py BUILD_DIR WORK_DIR STAGE_DIR README EXAMPLE WHEEL_DIR VERSION LIBDIR CMAKE
"""

import json
import os
import re
import shutil
import subprocess
import sys
import sysconfig
import zipfile

BUILD_DIR, WORK, STAGE, README, EXAMPLE, WHEEL_DIR, VERSION, LIBDIR, CMAKE = sys.argv[1:10]
PREFIX = os.path.join(WORK, "prefix")
SITE = os.path.join(PREFIX, "lib", "python3", "dist-packages")
VENV = os.path.join(WORK, "venv")
PACKAGE_FILES = ["__init__.py", "_configured.py", "_library.py", "client.py", "py.typed"]
MAJOR = VERSION.split(".")[0]
SONAME = "liblogininfo-json.so." + MAJOR
NAMES = [SONAME, "liblogininfo-json.so"]
# What the platform wheel carries: liblogininfo-json, the module it loads
# beside itself, the emulator and the platform libraries they need.
BUNDLED = sorted([SONAME, "liblogininfo.so", "liblogininfo-emulator.so." + MAJOR] +
                 ["liblogininfo-%s.so.%s" % (n, MAJOR) for n in ("protocomm", "fmbase", "fmutility", "wire")])
PLATFORM = sysconfig.get_platform().replace("-", "_").replace(".", "_")
DIST_INFO = "logininfo_json-%s.dist-info/" % VERSION

# What the README's example prints against the demo account.
EXAMPLE_OUT = "".join(line + "\n" for line in [
    "logged in as 1001 with @extra login",
    "50001 Lobby ",
    "50002 Music Hall ",
    "50003 Caf\u00e9 Nocturne coffee",
    "50004 \u591c\u732b\u5b50\u9891\u9053 ",
    "50006 Retro Games games",
    "[{'name': 'dwSid', 'title': 'Channel id', 'type': 'dword'}, {'name': 'dwAsid', 'title': 'Short id', 'type': 'dword'}, "
    "{'name': 'dwTid', 'title': 'Sub-channel', 'type': 'dword', 'values': [{'code': 0, 'name': 'Whole channel'}]}, "
    "{'name': 'strName', 'title': 'Name', 'type': 'string'}]"])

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
    """No variable of the build (LOGININFO_*, PYTHONPATH), no user site."""
    env = {"PATH": "/usr/bin:/bin", "HOME": WORK, "PYTHONNOUSERSITE": "1", "PIP_CONFIG_FILE": os.devnull,
           "PIP_NO_CACHE_DIR": "1", "PIP_DISABLE_PIP_VERSION_CHECK": "1", "LC_ALL": "C.UTF-8"}
    env.update(extra)
    return env


def example_env(**extra):
    """The clean environment and the sanitizer's preload when the build has
    one (the libraries it loads are built with the sanitizer)."""
    env = clean_env(**extra)
    for name in ("LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS"):
        if name in os.environ:
            env[name] = os.environ[name]
    return env


def check_run(label, python, env, want_library, want_mapped):
    """The example as written, then the probe: exact output, the library
    loaded as `want_library`, and the libraries mapped exactly
    `want_mapped` (real paths)."""
    out = subprocess.run([python, EXAMPLE], env=env, cwd=WORK, capture_output=True, text=True, timeout=120)
    if out.returncode != 0 or out.stdout != EXAMPLE_OUT:
        fail("%s: the README example printed:\n%s\n(stderr: %s)" % (label, out.stdout, out.stderr[-3000:]))
    out = subprocess.run([python, "-c", PROBE], env=env, cwd=WORK, capture_output=True, text=True, timeout=120)
    if out.returncode != 0:
        fail("%s: the probe failed:\n%s" % (label, out.stderr))
        return None
    got = json.loads(out.stdout)
    if got["library"] != want_library:
        fail("%s: the library was loaded as %r, not %r" % (label, got["library"], want_library))
    if got["mapped"] != sorted(want_mapped):
        fail("%s: the process mapped %s, not %s" % (label, got["mapped"], sorted(want_mapped)))
    if got["version"] != VERSION or not got["typed"]:
        fail("%s: __version__ %r (want %r), py.typed %s" % (label, got["version"], VERSION, got["typed"]))
    print("%s: ok (%s)" % (label, got["library"]))
    return got


def in_prefix(*names):
    return [os.path.realpath(os.path.join(PREFIX, LIBDIR, n)) for n in names]


def wheel_files(wheel):
    with zipfile.ZipFile(wheel) as z:
        return sorted(z.namelist()), z.read(DIST_INFO + "WHEEL").decode(), z.read(DIST_INFO + "METADATA").decode()


def dynamic_paths(path):
    """The RUNPATH and RPATH entries of an ELF file, as readelf prints them."""
    out = run(["readelf", "-d", "-W", path])
    return [line[line.index("[") + 1:line.rindex("]")] for line in out.stdout.splitlines()
            if "(RUNPATH)" in line or "(RPATH)" in line]


def check_wheel(wheel, want_name, want_files, want_tag, pure):
    if os.path.basename(wheel) != want_name:
        fail("the wheel is %s, not %s" % (os.path.basename(wheel), want_name))
    files, tags, metadata = wheel_files(wheel)
    want = sorted(want_files + [DIST_INFO + n for n in ("METADATA", "WHEEL", "top_level.txt", "RECORD")])
    if files != want:
        fail("%s holds %s, not %s" % (want_name, files, want))
    if "\nTag: %s\n" % want_tag not in tags or "\nRoot-Is-Purelib: %s\n" % pure not in tags:
        fail("%s: WHEEL says\n%s" % (want_name, tags))
    if "\nName: logininfo-json\nVersion: %s\n" % VERSION not in metadata:
        fail("%s: METADATA:\n%s" % (want_name, metadata))


# Debian's python3-setuptools, python3-wheel, python3-build, python3-pip and
# python3-venv (scripts/install-deps.sh); skipped without them.
for module in ("setuptools", "wheel", "build", "pip", "ensurepip"):
    if subprocess.run(["/usr/bin/python3", "-c", "import " + module], capture_output=True).returncode != 0:
        print("/usr/bin/python3 has no %s: the distribution test is skipped (scripts/install-deps.sh installs it)" % module)
        sys.exit(77)

shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
run([CMAKE, "--install", BUILD_DIR, "--prefix", PREFIX])

# The example is the README's and docs/json-client.md's, as written.
for shown_in in (README, os.path.join(os.path.dirname(README), "docs", "json-client.md")):
    text = open(shown_in, encoding="utf-8").read()
    example = re.search(r"<!-- example: session.py -->\n```python\n(.*?)```", text, re.S)
    if not example:
        sys.exit("%s has no Python example" % shown_in)
    if example.group(1) != open(EXAMPLE, encoding="utf-8").read():
        fail("the Python example of %s is not %s" % (shown_in, EXAMPLE))

# 1. The package CMake installs, found by PYTHONPATH alone; it finds the
# library under its own prefix.
package_dir = os.path.join(SITE, "logininfo_json")
installed = sorted(os.listdir(package_dir)) if os.path.isdir(package_dir) else []
if installed != sorted(PACKAGE_FILES):
    fail("cmake --install put %s in %s" % (installed, SITE))
got = check_run("installed by CMake", "/usr/bin/python3", example_env(PYTHONPATH=SITE),
                os.path.join(os.path.normpath(os.path.join(PREFIX, LIBDIR)), SONAME), in_prefix(*BUNDLED))
if got and got["dist"] is not None:
    fail("installed by CMake: a distribution %r was found on sys.path" % got["dist"])

# 2. The platform wheel, as a user builds it: the target python-wheel.
run([CMAKE, "--build", BUILD_DIR, "--target", "python-wheel"], env=clean_env())
wheels = sorted(os.listdir(WHEEL_DIR))
if len(wheels) != 1:
    sys.exit("the target python-wheel left %s in %s" % (wheels, WHEEL_DIR))
wheel = os.path.join(WHEEL_DIR, wheels[0])
check_wheel(wheel, "logininfo_json-%s-py3-none-%s.whl" % (VERSION, PLATFORM),
            ["logininfo_json/" + f for f in PACKAGE_FILES] + ["logininfo_json/_lib/" + n for n in BUNDLED],
            "py3-none-" + PLATFORM, "false")
# Its libraries are the installed files: the run path $ORIGIN, no other.
unpacked = os.path.join(WORK, "unpacked")
with zipfile.ZipFile(wheel) as z:
    z.extractall(unpacked, [m for m in z.namelist() if m.startswith("logininfo_json/_lib/")])
for name in BUNDLED:
    carried = os.path.join(unpacked, "logininfo_json", "_lib", name)
    if not os.path.exists(carried):
        continue
    paths = dynamic_paths(carried)
    if paths != ["$ORIGIN"]:
        fail("the wheel's %s has the run paths %s, not $ORIGIN alone" % (name, paths))
    with open(carried, "rb") as a, open(os.path.join(PREFIX, LIBDIR, name), "rb") as b:
        if a.read() != b.read():
            fail("the wheel's %s is not the installed file" % name)

# 3. A fresh virtual environment, the platform wheel installed offline: the
# example runs with nothing set, everything mapped from the package's folder.
run(["/usr/bin/python3", "-m", "venv", VENV], env=clean_env())
python = os.path.join(VENV, "bin", "python")
run([python, "-m", "pip", "install", "--no-index", "--no-deps", wheel], env=clean_env())
venv_site = run([python, "-c", "import sysconfig; print(sysconfig.get_paths()['platlib'])"], env=clean_env()).stdout.strip()
bundled_dir = os.path.join(venv_site, "logininfo_json", "_lib")
got = check_run("platform wheel", python, example_env(), os.path.join(bundled_dir, SONAME),
                [os.path.realpath(os.path.join(bundled_dir, n)) for n in BUNDLED])
if got and got["dist"] != VERSION:
    fail("platform wheel: importlib.metadata gives version %r" % got["dist"])
# Named by the environment, the library comes before the wheel's own.
library = os.path.join(PREFIX, LIBDIR, SONAME)
check_run("platform wheel, LOGININFO_JSON_LIBRARY", python, example_env(LOGININFO_JSON_LIBRARY=library), library,
          in_prefix(*BUNDLED))

# 4. The pure wheel: the staged distribution built as it is, without the
# libraries; installed over the platform one, which takes the libraries
# with it.
src = os.path.join(WORK, "src")
shutil.copytree(STAGE, src, ignore=shutil.ignore_patterns("__pycache__", "build", "*.egg-info"))
run(["/usr/bin/python3", "-m", "build", "--wheel", "--no-isolation", "--outdir", os.path.join(WORK, "wheels"), src],
    env=clean_env())
wheels = os.listdir(os.path.join(WORK, "wheels"))
if len(wheels) != 1:
    sys.exit("python3 -m build wrote %s" % wheels)
pure = os.path.join(WORK, "wheels", wheels[0])
check_wheel(pure, "logininfo_json-%s-py3-none-any.whl" % VERSION, ["logininfo_json/" + f for f in PACKAGE_FILES],
            "py3-none-any", "true")
run([python, "-m", "pip", "install", "--no-index", "--no-deps", "--force-reinstall", pure], env=clean_env())
if os.path.exists(bundled_dir):
    fail("installing the pure wheel left %s: %s" % (bundled_dir, sorted(os.listdir(bundled_dir))))

# The library in the loader's path: found by the system's loader.
got = check_run("pure wheel, LD_LIBRARY_PATH", python, example_env(LD_LIBRARY_PATH=os.path.join(PREFIX, LIBDIR)), SONAME,
                in_prefix(*BUNDLED))

# Nowhere: the error names every place looked at.
out = subprocess.run([python, EXAMPLE], env=example_env(), cwd=WORK, capture_output=True, text=True, timeout=120)
venv_libdirs = list(dict.fromkeys(os.path.join(VENV, d) for d in (LIBDIR, "lib")))
want = ("logininfo_json.LibraryNotFound: liblogininfo-json not found; looked at: library= (not given), "
        "LOGININFO_JSON_LIBRARY (not set), " + os.path.join(bundled_dir, SONAME) + ", " +
        ", ".join(os.path.join(d, n) for d in venv_libdirs for n in NAMES) +
        ", ctypes.util.find_library('logininfo-json') (nothing), " +
        ", ".join("the system's loader: " + n for n in NAMES))
last = out.stderr.strip().splitlines()[-1:] if out.stderr.strip() else []
if out.returncode != 1 or out.stdout or last != [want]:
    fail("without a library: exit %d, stdout %r, last line %r, not\n%r" % (out.returncode, out.stdout, last, want))
else:
    print("pure wheel, no library: refused, naming every place looked at")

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
