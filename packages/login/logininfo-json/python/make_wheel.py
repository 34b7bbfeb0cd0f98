"""Builds the platform wheel of logininfo_json: the libraries installed from
the build into a scratch prefix (the install rules of the top folder: the
module, the emulator, liblogininfo-json and the platform libraries, with the
run path $ORIGIN), copied under their sonames into logininfo_json/_lib of a
copy of the staged distribution, and `python3 -m build --wheel
--no-isolation` run on that copy, offline. The wheel replaces any earlier
one of the package in the output folder.

The CMake target python-wheel runs it:
    cmake --build build/release --target python-wheel

Usage: make_wheel.py --build-dir DIR --stage DIR --work DIR --out DIR
                     --libdir LIBDIR --cmake CMAKE LIB...
"""

import argparse
import glob
import os
import shutil
import subprocess
import sys


def dynamic_section(path):
    """(NEEDED names, RUNPATH entries, RPATH entries) of an ELF file, as
    readelf prints them."""
    out = subprocess.run(["readelf", "-d", "-W", path], capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit("readelf -d %s failed: %s" % (path, out.stderr.strip()))
    found = {"NEEDED": [], "RUNPATH": [], "RPATH": []}
    for line in out.stdout.splitlines():
        for tag in found:
            if "(%s)" % tag in line and "[" in line:
                found[tag].append(line[line.index("[") + 1:line.rindex("]")])
    return found["NEEDED"], found["RUNPATH"], found["RPATH"]


def main():
    parser = argparse.ArgumentParser(description="Builds the platform wheel of logininfo_json.")
    parser.add_argument("--build-dir", required=True, help="the CMake build tree")
    parser.add_argument("--stage", required=True, help="the staged distribution (pyproject.toml, setup.py, the package)")
    parser.add_argument("--work", required=True, help="a scratch folder (emptied first)")
    parser.add_argument("--out", required=True, help="where the wheel is written")
    parser.add_argument("--libdir", required=True, help="the library folder of the install, relative to its prefix")
    parser.add_argument("--cmake", default="cmake", help="the cmake command")
    parser.add_argument("libs", nargs="+", help="the file names of the libraries the wheel carries (sonames)")
    args = parser.parse_args()

    shutil.rmtree(args.work, ignore_errors=True)
    prefix = os.path.join(args.work, "prefix")
    # The top folder's install rules only: the libraries (and their headers,
    # which the wheel leaves out), not the programs of the other folders.
    install = subprocess.run([args.cmake, "-DCMAKE_INSTALL_PREFIX=" + prefix, "-DCMAKE_INSTALL_LOCAL_ONLY=ON",
                              "-P", os.path.join(args.build_dir, "cmake_install.cmake")], capture_output=True,
                             text=True)
    if install.returncode != 0:
        sys.exit("installing the build into %s failed:\n%s%s" % (prefix, install.stdout, install.stderr))

    src = os.path.join(args.work, "src")
    shutil.copytree(args.stage, src, ignore=shutil.ignore_patterns("__pycache__", "build", "dist", "*.egg-info", "_lib"))
    lib_dir = os.path.join(src, "logininfo_json", "_lib")
    os.makedirs(lib_dir)
    bundled = set(args.libs)
    for name in args.libs:
        installed = os.path.join(prefix, args.libdir, name)
        if not os.path.isfile(installed):
            sys.exit("the install has no %s" % installed)
        needed, runpath, rpath = dynamic_section(installed)
        # Each finds the others beside itself, and nothing of the build tree.
        if runpath != ["$ORIGIN"] or rpath:
            sys.exit("%s: RUNPATH %s, RPATH %s (want RUNPATH $ORIGIN only)" % (name, runpath, rpath))
        missing = [n for n in needed if n.startswith("liblogininfo") and n not in bundled]
        if missing:
            sys.exit("%s needs %s, which the wheel would not carry" % (name, ", ".join(missing)))
        # The file itself under its soname: a wheel holds no symbolic links.
        shutil.copyfile(installed, os.path.join(lib_dir, name))

    dist = os.path.join(args.work, "dist")
    build = subprocess.run([sys.executable, "-m", "build", "--wheel", "--no-isolation", "--outdir", dist, src],
                           capture_output=True, text=True)
    if build.returncode != 0:
        sys.exit("python3 -m build failed:\n%s%s" % (build.stdout, build.stderr))
    wheels = glob.glob(os.path.join(dist, "*.whl"))
    if len(wheels) != 1:
        sys.exit("python3 -m build wrote %s" % wheels)
    os.makedirs(args.out, exist_ok=True)
    for old in glob.glob(os.path.join(args.out, "logininfo_json-*.whl")):
        os.remove(old)
    wheel = os.path.join(args.out, os.path.basename(wheels[0]))
    shutil.move(wheels[0], wheel)
    shutil.rmtree(args.work, ignore_errors=True)
    print(wheel)


if __name__ == "__main__":
    main()
