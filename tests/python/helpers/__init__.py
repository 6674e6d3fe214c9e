"""Programs the tests run in child processes (python -m helpers.NAME), where a
crash, a hang or a signal ends only the child."""
