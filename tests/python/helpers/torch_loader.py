"""torch's DataLoader with two spawned workers over a Dataset that holds a
TorchGenerator and a GradientNoise:

    python -m helpers.torch_loader

Run in a fresh interpreter. Prints one JSON list, an entry per item: its index, the
worker's id and pid, the device name the generator arrived with, the step of the
worker's GradientNoise before the item's noise, and the item's draws."""

import json
import os

import torch
from torch.utils.data import DataLoader, Dataset, get_worker_info

from ostrel import _c_core


class Noisy(Dataset):
    def __init__(self):
        self.gen = _c_core.integrations.TorchGenerator("mps", rng=_c_core.OstrelCore())
        self.noise = _c_core.ai.GradientNoise(0.5, 0.5)
        for _ in range(2):
            self.noise.add_noise([0.0])

    def __len__(self):
        return 8

    def __getitem__(self, index):
        step = self.noise.get_step()
        values = [*self.gen.rand(8), *self.noise.add_noise([0.0] * 8)]
        info = get_worker_info()
        return {
            "index": index,
            "worker": info.id,
            "pid": os.getpid(),
            "device": self.gen.device,
            "step": step,
            "values": torch.tensor(values, dtype=torch.float64),
        }


def main():
    loader = DataLoader(Noisy(), batch_size=None, num_workers=2, multiprocessing_context="spawn", timeout=120)
    items = [{**item, "values": item["values"].tolist()} for item in loader]
    print(json.dumps(items))


if __name__ == "__main__":
    main()
