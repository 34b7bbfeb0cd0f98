"""Finding and loading liblogininfo-json."""

from __future__ import annotations

import ctypes
import ctypes.util
import os
from typing import Dict, List, Optional, Tuple, Union

from ._configured import INSTALL_LIBDIR, LIBRARY_NAMES

ENVIRONMENT = "LOGININFO_JSON_LIBRARY"

PathLike = Union[str, "os.PathLike[str]"]

_loaded: Dict[str, ctypes.CDLL] = {}


class ClientError(RuntimeError):
    """The client could not be made, or an object came back as an error."""

    __module__ = "logininfo_json"


class LibraryNotFound(ClientError):
    """No liblogininfo-json could be loaded; the message names every place
    looked at."""

    __module__ = "logininfo_json"


def _names() -> List[str]:
    # The soname (liblogininfo-json.so.N once the library is versioned) and
    # the development link; one name when they are the same.
    return list(dict.fromkeys(LIBRARY_NAMES))


def _bundled_dir() -> str:
    """The folder of the libraries a platform wheel carries beside the
    package: liblogininfo-json, the module and the emulator it loads, the
    platform libraries they need, all with the run path $ORIGIN."""
    return os.path.join(os.path.dirname(os.path.abspath(__file__)), "_lib")


def _install_dirs() -> List[str]:
    """The library folders of the prefix this package is installed under:
    <prefix>/lib/python3/dist-packages/logininfo_json (CMake, Debian's
    layout), <prefix>/lib/python3.X/site-packages/logininfo_json (a virtual
    environment, pip --prefix) are both four levels below the prefix."""
    prefix = os.path.abspath(__file__)
    for _ in range(5):
        prefix = os.path.dirname(prefix)
    return list(dict.fromkeys(os.path.normpath(os.path.join(prefix, d)) for d in (INSTALL_LIBDIR, "lib")))


def _bind(lib: ctypes.CDLL) -> ctypes.CDLL:
    lib.logininfo_json_create.argtypes = [ctypes.c_char_p]
    lib.logininfo_json_create.restype = ctypes.c_void_p
    lib.logininfo_json_destroy.argtypes = [ctypes.c_void_p]
    lib.logininfo_json_destroy.restype = None
    lib.logininfo_json_send.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    lib.logininfo_json_send.restype = None
    lib.logininfo_json_receive.argtypes = [ctypes.c_void_p, ctypes.c_double]
    lib.logininfo_json_receive.restype = ctypes.c_char_p
    lib.logininfo_json_execute.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    lib.logininfo_json_execute.restype = ctypes.c_char_p
    return lib


def _open(name: str) -> ctypes.CDLL:
    lib = _loaded.get(name)
    if lib is None:
        lib = _loaded[name] = _bind(ctypes.CDLL(name))
    return lib


def load(library: Optional[PathLike] = None) -> Tuple[ctypes.CDLL, str]:
    """The library and the path or name it was loaded by, looked for in this
    order: `library`, the environment variable LOGININFO_JSON_LIBRARY, the
    libraries the wheel carries (logininfo_json/_lib), the library folder of
    the prefix this package is installed under, the system's loader
    (ctypes.util.find_library, then the plain file names, which the loader
    looks for in LD_LIBRARY_PATH and its cache). A library given by the
    argument or the environment that cannot be loaded is an error at once;
    otherwise LibraryNotFound names every place looked at."""
    if library is not None:
        path = os.fspath(library)
        try:
            return _open(path), path
        except OSError as e:
            raise LibraryNotFound("cannot load liblogininfo-json given as library=%r: %s" % (path, e)) from None
    path = os.environ.get(ENVIRONMENT)
    if path:
        try:
            return _open(path), path
        except OSError as e:
            raise LibraryNotFound("cannot load liblogininfo-json given by %s=%r: %s" % (ENVIRONMENT, path, e)) from None
    looked = ["library= (not given)", "%s (not set)" % ENVIRONMENT]
    # The wheel carries the soname only (a wheel holds no symbolic links).
    places = [os.path.join(_bundled_dir(), _names()[0])]
    places += [os.path.join(folder, name) for folder in _install_dirs() for name in _names()]
    for path in places:
        if os.path.exists(path):
            try:
                return _open(path), path
            except OSError as e:
                looked.append("%s (%s)" % (path, e))
        else:
            looked.append(path)
    found = ctypes.util.find_library("logininfo-json")
    if found:
        try:
            return _open(found), found
        except OSError as e:
            looked.append("ctypes.util.find_library: %s (%s)" % (found, e))
    else:
        looked.append("ctypes.util.find_library('logininfo-json') (nothing)")
    for name in _names():
        try:
            return _open(name), name
        except OSError:
            looked.append("the system's loader: %s" % name)
    raise LibraryNotFound("liblogininfo-json not found; looked at: " + ", ".join(looked))
