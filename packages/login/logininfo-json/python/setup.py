# The wheel's tag. With the libraries in logininfo_json/_lib (make_wheel.py
# puts them there from an install of the build) the wheel is a platform
# wheel: any Python 3, no ABI of the interpreter's (ctypes only), this
# machine's platform, its files installed as platform files. Without them
# it is the pure wheel of the Python files alone, which finds the library
# under its prefix or through the loader.
import os
import sysconfig

from setuptools import Distribution, setup
from wheel.bdist_wheel import bdist_wheel

LIBS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "logininfo_json", "_lib")


def bundled():
    return os.path.isdir(LIBS) and any(n.startswith("lib") and ".so" in n for n in os.listdir(LIBS))


class BinaryDistribution(Distribution):
    # Binaries: the files install as platform files (the wheel's root is
    # platlib, not purelib).
    def has_ext_modules(self):
        return bundled()


class platform_wheel(bdist_wheel):
    def get_tag(self):
        if not bundled():
            return super().get_tag()
        platform = self.plat_name if self.plat_name_supplied else sysconfig.get_platform()
        return "py3", "none", platform.replace("-", "_").replace(".", "_")


setup(distclass=BinaryDistribution, cmdclass={"bdist_wheel": platform_wheel})
