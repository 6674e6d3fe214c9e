"""Ostrel: true random numbers from fresh kernel entropy hashed with BLAKE2s."""

from . import _c_core
from ._c_core import *  # noqa: F401,F403  (the extension's functions and classes)
from ._c_core import (  # noqa: F401  (dunder attributes are not star-exported)
    __algorithm__,
    __version__,
    ai,
    arrays,
    cuda,
    distributions,
    integrations,
)

__doc__ = _c_core.__doc__
__all__ = [name for name in dir(_c_core) if not name.startswith("_")]
