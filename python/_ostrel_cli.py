"""The entry point of the `ostrel` command, outside the package so that nothing is
imported before it runs: Ctrl-C ends the command quietly with status 130 at any
moment, while NumPy and the library still import as well as while it draws."""

import signal
import sys


def main():
    try:
        # A KeyboardInterrupt raised inside an extension's import comes out as an
        # ImportError, so during the imports Ctrl-C is only noted.
        interrupted = []
        signal.signal(signal.SIGINT, lambda signum, _frame: interrupted.append(signum))
        from ostrel.cli import main as run

        signal.signal(signal.SIGINT, signal.default_int_handler)
        if interrupted:
            return 130
        return run()
    except KeyboardInterrupt:
        return 130


if __name__ == "__main__":
    sys.exit(main())
