"""Real frameworks fed by the adapters: pandas, and Dask on a local cluster of two
worker processes. These are the patterns to copy when one machine is not enough."""

import os

import numpy as np
import pytest

from ostrel import _c_core


def test_pandas_series_and_shuffled_rows():
    pd = pytest.importorskip("pandas")
    gen = _c_core.integrations.PandasGenerator()
    df = pd.DataFrame(
        {"u": gen.series(1000), "z": gen.series(1000, "normal"), "k": gen.series(1000, "poisson").astype(int)}
    )
    assert df.shape == (1000, 3) and df["u"].between(0, 1).all() and (df["k"] >= 0).all()
    shuffled = df.iloc[gen.shuffle_indices(len(df))]
    assert sorted(shuffled.index) == list(range(1000))
    assert not shuffled.index.equals(df.index)  # 1/1000! to stay in order
    pd.testing.assert_frame_equal(shuffled.sort_index(), df)
    assert pd.Series(gen.series(5, "exponential"), name="wait").ge(0).all()


def _words(block):
    # One block of 64-bit words, made on whichever worker runs it.
    return _c_core.get_thread_local_instance().random_uint64_batch(block.shape[0])


def _pid(block):
    return np.full(block.shape, os.getpid(), dtype=np.int64)


def _dask_block(block, distribution):
    return _c_core.integrations.DaskGenerator().block_random(block.shape[0], distribution)


@pytest.mark.filterwarnings("ignore::ResourceWarning")
@pytest.mark.filterwarnings("ignore::UserWarning")
def test_dask_on_two_worker_processes(dask_client):
    da = pytest.importorskip("dask.array")

    # The workers are spawned (a fork of this process, which runs Dask's threads,
    # could deadlock): what a forked child does is tested in test_fork_threads.
    template = da.zeros(40 * 2500, chunks=2500, dtype=np.float64)
    uniform = template.map_blocks(_dask_block, "uniform", dtype=np.float64)
    normal = template.map_blocks(_dask_block, "normal", dtype=np.float64)
    words = template.map_blocks(_words, dtype=np.uint64)
    pids = template.map_blocks(_pid, dtype=np.int64)
    u, z, w, p = dask_client.compute([uniform, normal, words, pids], sync=True)
    assert len(set(p.tolist())) == 2 and os.getpid() not in set(p.tolist())
    assert ((u >= 0) & (u <= 1)).all() and abs(u.mean() - 0.5) < 0.01  # 10 sigma
    assert abs(z.mean()) < 0.035 and abs(z.std() - 1) < 0.035  # 10 sigma
    # No word repeats anywhere: 10^5 fresh 64-bit words collide with chance < 3e-10.
    assert len(np.unique(w)) == len(w)
    # No block repeats another, whichever worker drew it.
    blocks = {u[i : i + 2500].tobytes() for i in range(0, len(u), 2500)}
    assert len(blocks) == 40
