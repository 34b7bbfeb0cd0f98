import os
import sys

import pytest

# The package as CMake stages it in the build tree, with the file it writes
# (the version, where the library installs).
if not os.environ.get("LOGININFO_JSON_PACKAGE"):
    pytest.exit("LOGININFO_JSON_PACKAGE is not set (CTest sets it)", returncode=2)
sys.path.insert(0, os.environ["LOGININFO_JSON_PACKAGE"])

from logininfo_json import Client  # noqa: E402


@pytest.fixture
def library() -> str:
    path = os.environ.get("LOGININFO_JSON_LIBRARY")
    if not path:
        pytest.fail("LOGININFO_JSON_LIBRARY is not set (CTest sets it)")
    return path


@pytest.fixture
def module_path() -> str:
    path = os.environ.get("LOGININFO_MODULE")
    if not path:
        pytest.fail("LOGININFO_MODULE is not set (CTest sets it)")
    return path


@pytest.fixture
def make_client(library, module_path):
    made = []

    def make(**config):
        config.setdefault("module", module_path)
        client = Client(config, library=library)
        made.append(client)
        return client

    yield make
    for c in made:
        c.close()
