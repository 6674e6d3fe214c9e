"""Ostrel: true random numbers from fresh kernel entropy hashed with BLAKE2s."""

import sys as _sys

from . import _c_core
from ._c_core import *  # noqa: F403  (every public name of the extension, in its order)
from ._c_core import __algorithm__, __version__
from .bridges import BitGenerator, Generator, Random

# The extension's submodules are attributes, not importable modules; registering
# them lets `from ostrel.ai import AIRandom` (and the _c_core spelling) work too.
for _name in ("distributions", "arrays", "ai", "integrations", "cuda"):
    _sys.modules[f"{__name__}.{_name}"] = getattr(_c_core, _name)
    _sys.modules[f"{__name__}._c_core.{_name}"] = getattr(_c_core, _name)
del _name

__doc__ = _c_core.__doc__

__all__ = [name for name in vars(_c_core) if not name.startswith("_")] + ["BitGenerator", "Generator", "Random"]
