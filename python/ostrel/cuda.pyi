# `ostrel.cuda` is the extension's submodule of that name, registered as a module.
from ._c_core.cuda import *
