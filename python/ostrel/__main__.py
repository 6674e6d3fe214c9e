"""python -m ostrel: the command line (see ostrel.cli)."""

from ostrel.cli import main

if __name__ == "__main__":
    raise SystemExit(main())
