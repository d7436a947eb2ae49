"""Fixtures of the Python module's tests: the source tree, the bundled
database (read once), a scratch folder and the velquar command of the same
build.

CTest runs them with PYTHONPATH=build/python and VELQUAR_SOURCE_DIR set; by
hand:

    PYTHONPATH=build/python MPLBACKEND=Agg VELQUAR_SOURCE_DIR=. /usr/bin/python3 -m pytest -q tests/python
"""

import os
import pathlib

import pytest

import velquar

SOURCE_DIR = pathlib.Path(os.environ.get("VELQUAR_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))


@pytest.fixture(scope="session")
def source_dir():
    return SOURCE_DIR


@pytest.fixture(scope="session")
def database_path(source_dir):
    return source_dir / "database" / "velquar.dat"


@pytest.fixture(scope="session")
def database(database_path):
    """The bundled database, read once for every test."""
    return velquar.Database(path=str(database_path))


@pytest.fixture
def scratch(tmp_path, monkeypatch):
    """An empty working folder of the test's own (files a run writes land here)."""
    monkeypatch.chdir(tmp_path)
    return tmp_path


@pytest.fixture(scope="session")
def velquar_exe():
    """The velquar command of the build the module was imported from:
    build/python/velquar/_velquar*.so -> build/velquar."""
    exe = pathlib.Path(velquar._velquar.__file__).resolve().parents[2] / "velquar"
    if not os.access(exe, os.X_OK):
        pytest.skip(f"no velquar command at {exe}")
    return exe


def pytest_generate_tests(metafunc):
    """example_input: every examples/*.inp; python_example: every
    examples/python/*.py (none yet is a skipped test, not a failure)."""
    for fixture, pattern in (("example_input", "examples/*.inp"), ("python_example", "examples/python/*.py")):
        if fixture in metafunc.fixturenames:
            paths = sorted(SOURCE_DIR.glob(pattern))
            metafunc.parametrize(fixture, paths, ids=[p.stem for p in paths])
