"""CUDA GPU acceleration (not available)"""

def is_available() -> bool:
    """Whether a GPU is used: never, Ostrel runs on the CPU (the CuPy adapter too).

    Returns
    -------
    bool
        Always False.

    Examples
    --------
    >>> ostrel.cuda.is_available()
    False
    """
