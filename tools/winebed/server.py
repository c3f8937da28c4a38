"""The prefix's wineserver.

Its commands run in sessions of their own, so that a Ctrl-C at the
terminal, meant for the script, does not cut a start or a stop short."""

import subprocess


def server_up(env):
    """Start the prefix's server, persistent, and let its mount manager map
    what it finds; then the COM links can be set and stay as set."""
    # Its output must not hold a caller's pipe open: the server outlives us.
    subprocess.run(["wineserver", "-p"], env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    subprocess.run(["wine", "cmd", "/c", "exit"], env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)


def server_down(env):
    """Stop the server and with it every Windows process of the prefix."""
    subprocess.run(["wineserver", "-k"], env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
