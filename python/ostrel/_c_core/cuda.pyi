"""CUDA GPU acceleration (not available)"""

def is_available() -> bool:
    """Always False: Ostrel runs on the CPU."""
