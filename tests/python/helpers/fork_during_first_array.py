"""A fork while another thread makes the process's first array: the child must
not hang on a lock the other thread held (NumPy is imported with ostrel, not by
the first call). Prints the child's exit status, 7, or "hung".

    python -m helpers.fork_during_first_array DELAY_MS
"""

import os
import sys
import threading
import time
import warnings

warnings.simplefilter("ignore", DeprecationWarning)  # fork with a thread running is the point

import ostrel  # noqa: E402


def main(delay_ms):
    assert "numpy" in sys.modules
    t = threading.Thread(target=lambda: ostrel.random_array((1000,)))
    t.start()
    time.sleep(delay_ms / 1000)
    pid = os.fork()
    if pid == 0:
        ostrel.random_array((3,))
        os._exit(7)
    t.join()
    for _ in range(3000):  # 30 s at most
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            print(os.WEXITSTATUS(status))
            return
        time.sleep(0.01)
    os.kill(pid, 9)
    print("hung")


if __name__ == "__main__":
    main(int(sys.argv[1]))
