"""Draws the quality figures into docs/: for each group of laws, histograms of
10^6 draws over the exact density (or probability mass), with the goodness-of-fit
p-value (Kolmogorov-Smirnov, or chi-square for discrete draws) in each title."""

import os

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt
import numpy as np
from scipy import stats

from ostrel import _c_core

N = 10**6
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
G = _c_core.OstrelCore()


def draws(fn, *args):
    return np.fromiter((fn(*args) for _ in range(N)), dtype=float, count=N)


CONTINUOUS = [
    ("random()", lambda: G.random_batch(N), stats.uniform()),
    ("gauss(0, 1)", lambda: draws(G.gauss, 0.0, 1.0), stats.norm()),
    ("exponential(1)", lambda: draws(G.exponential, 1.0), stats.expon()),
    ("gamma(2, 1)", lambda: draws(G.gamma, 2.0, 1.0), stats.gamma(2.0)),
    ("beta(2, 5)", lambda: draws(G.beta, 2.0, 5.0), stats.beta(2.0, 5.0)),
    ("laplace(0, 1)", lambda: draws(G.laplace, 0.0, 1.0), stats.laplace()),
    ("logistic(0, 1)", lambda: draws(G.logistic, 0.0, 1.0), stats.logistic()),
    ("lognormal(0, 0.5)", lambda: draws(G.lognormal, 0.0, 0.5), stats.lognorm(0.5)),
    ("weibull(1.5, 1)", lambda: draws(G.weibull, 1.5, 1.0), stats.weibull_min(1.5)),
]
RATIOS = [
    ("pareto(3, 1)", lambda: draws(G.pareto, 3.0, 1.0), stats.pareto(3.0)),
    ("chi_square(3)", lambda: draws(G.chi_square, 3.0), stats.chi2(3.0)),
    ("student_t(3)", lambda: draws(G.student_t, 3.0), stats.t(3.0)),
    ("f_distribution(3, 7)", lambda: draws(G.f_distribution, 3.0, 7.0), stats.f(3.0, 7.0)),
    ("gamma(0.5, 1)", lambda: draws(G.gamma, 0.5, 1.0), stats.gamma(0.5)),
    ("dirichlet([1, 2, 3])[0]", lambda: draws(lambda: G.dirichlet([1.0, 2.0, 3.0])[0]), stats.beta(1.0, 5.0)),
]


class RoundedNormal:
    """What poisson draws from a mean of 10 on: a normal of mean lam and variance lam, rounded."""

    def __init__(self, lam):
        self.lam = lam

    def pmf(self, k):
        z = stats.norm(self.lam, np.sqrt(self.lam))
        return np.where(k == 0, z.cdf(0.5), z.cdf(k + 0.5) - z.cdf(k - 0.5))


DISCRETE = [
    ("poisson(4)", lambda: draws(G.poisson, 4.0), stats.poisson(4.0), np.arange(0, 16)),
    ("randint(1, 6)", lambda: draws(G.randint, 1, 6), stats.randint(1, 7), np.arange(1, 7)),
    (
        "random_bytes",
        lambda: np.frombuffer(_c_core.random_bytes(N), np.uint8).astype(float),
        stats.randint(0, 256),
        np.arange(0, 256),
    ),
    (
        "poisson(30): a rounded normal (x: true Poisson)",
        lambda: draws(G.poisson, 30.0),
        RoundedNormal(30.0),
        np.arange(10, 55),
    ),
]


def continuous_figure(name, laws, cols):
    rows = (len(laws) + cols - 1) // cols
    fig, axes = plt.subplots(rows, cols, figsize=(4 * cols, 3 * rows))
    for ax, (title, make, law) in zip(axes.flat, laws):
        x = make()
        lo, hi = law.ppf(0.001), law.ppf(0.999)
        heights, _, _ = ax.hist(x, bins=100, range=(lo, hi), density=True, color="#9ecae1")
        grid = np.linspace(lo, hi, 400)
        ax.plot(grid, law.pdf(grid), color="#08519c")
        ax.set_ylim(0, 1.25 * heights.max())  # a density with a pole at 0 would flatten the rest
        # The density is renormalised over the plotted range only by the histogram; the KS test uses all draws.
        ax.set_title(f"{title}\nKS p = {stats.kstest(x, law.cdf).pvalue:.3g}", fontsize=9)
    for ax in list(axes.flat)[len(laws) :]:
        ax.axis("off")
    fig.tight_layout()
    fig.savefig(os.path.join(ROOT, "docs", name), dpi=90)
    plt.close(fig)


def discrete_figure(name, laws):
    fig, axes = plt.subplots(1, len(laws), figsize=(4 * len(laws), 3))
    for ax, (title, make, law, support) in zip(axes.flat, laws):
        x = make().astype(int)
        counts = np.array([(x == k).sum() for k in support])
        expected = law.pmf(support) * N
        keep = expected >= 5
        p = stats.chisquare(counts[keep], expected[keep] * counts[keep].sum() / expected[keep].sum()).pvalue
        ax.bar(support, counts / N, color="#9ecae1", width=0.9)
        ax.plot(support, law.pmf(support), "o", color="#08519c", markersize=3)
        if isinstance(law, RoundedNormal):
            ax.plot(support, stats.poisson(law.lam).pmf(support), "x", color="#d62728", markersize=3)
        ax.set_title(f"{title}\nchi-square p = {p:.3g}", fontsize=9)
    fig.tight_layout()
    fig.savefig(os.path.join(ROOT, "docs", name), dpi=90)
    plt.close(fig)


def main():
    os.makedirs(os.path.join(ROOT, "docs"), exist_ok=True)
    continuous_figure("laws-continuous.png", CONTINUOUS, 3)
    continuous_figure("laws-ratios.png", RATIOS, 3)
    discrete_figure("laws-discrete.png", DISCRETE)


if __name__ == "__main__":
    main()
