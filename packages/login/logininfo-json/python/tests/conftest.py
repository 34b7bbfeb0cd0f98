import os
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))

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
