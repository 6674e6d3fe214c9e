"""Objects used in ways they were not made for: generators and records pickled or
copied, instances made by __new__ without __init__ (TypeError everywhere, checked
in child processes, where a crash ends only the child), and the signature lines of
the entry points written by hand rather than by the binding layer."""

import pytest

from conftest import run_helper
from ostrel import _c_core


def test_pickling_and_copying_generators_and_records_raises_type_error():
    assert run_helper("instances", "pickling").strip() == "4"


def test_uninitialised_instances_raise_type_error_everywhere():
    # Every method and property, and every function given one as its generator.
    assert int(run_helper("instances", "uninitialised")) > 60


@pytest.mark.parametrize(
    ("fn", "doc"),
    [
        (_c_core.random, "random() -> float\n"),
        (_c_core.random_uint64, "random_uint64() -> int\n"),
        (_c_core.OstrelCore.random, "random(self: ostrel._c_core.OstrelCore) -> float\n"),
    ],
)
def test_direct_entry_points_carry_their_signature_line(fn, doc):
    assert fn.__doc__ == doc
    # The same shape as the lines the binding layer writes for its neighbours.
    assert _c_core.OstrelCore.random_uint64.__doc__ == "random_uint64(self: ostrel._c_core.OstrelCore) -> int\n"
