"""A build backend that is setuptools, taken from the interpreter's own
site folders: pip's isolated build then needs nothing from a package
index, so the package installs offline (Debian's python3-setuptools and
python3-wheel in a virtual environment made with --system-site-packages).
"""

import importlib
import site
import sys
from typing import Any


def _setuptools_backend() -> Any:
    try:
        return importlib.import_module("setuptools.build_meta")
    except ImportError:
        # pip's isolated build hides the site folders; the interpreter's
        # own setuptools is what a package index would have given.
        for folder in site.getsitepackages():
            if folder not in sys.path:
                sys.path.append(folder)
        return importlib.import_module("setuptools.build_meta")


_backend = _setuptools_backend()


def get_requires_for_build_wheel(config_settings: Any = None) -> list[str]:
    return []


def get_requires_for_build_sdist(config_settings: Any = None) -> list[str]:
    return []


def get_requires_for_build_editable(config_settings: Any = None
                                    ) -> list[str]:
    return []


def prepare_metadata_for_build_wheel(metadata_directory: str,
                                     config_settings: Any = None) -> str:
    return str(_backend.prepare_metadata_for_build_wheel(
        metadata_directory, config_settings))


def build_wheel(wheel_directory: str, config_settings: Any = None,
                metadata_directory: Any = None) -> str:
    return str(_backend.build_wheel(wheel_directory, config_settings,
                                    metadata_directory))


def build_sdist(sdist_directory: str, config_settings: Any = None) -> str:
    return str(_backend.build_sdist(sdist_directory, config_settings))


def build_editable(wheel_directory: str, config_settings: Any = None,
                   metadata_directory: Any = None) -> str:
    return str(_backend.build_editable(wheel_directory, config_settings,
                                       metadata_directory))
