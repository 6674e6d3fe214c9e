# The package re-exports every public name of the extension (see _c_core/__init__.pyi).
from . import _c_core as _c_core
from ._c_core import *
from ._c_core import __algorithm__ as __algorithm__
from ._c_core import __version__ as __version__
from .bridges import BitGenerator as BitGenerator
from .bridges import Generator as Generator
from .bridges import Random as Random

def set_threads(n: int) -> None: ...
def get_threads() -> int: ...
