"""The Wine test bed: one private prefix, its server, a display, COM ports.

Every Windows-side program of the tests, the run script and the benchmarks
runs through this package, so that they all see the same world: a 32-bit
prefix inside the build tree, the Japanese locale (ANSI code page 932), no
Mono or Gecko prompts, a private Xvfb display, and COM ports that exist
only when a test maps them to a pseudo-terminal.  `Bed` (winebed.bed) is
the one way up and down; `python3 -m winebed` is the command line.

Import it with tools/ on PYTHONPATH (the scripts and CTest set it).
"""

__all__ = [
    "Bed", "leftovers", "run", "start", "stop", "display_alive", "start_display", "ROOT",
    "NO_PORT", "block_port", "build_root", "clear_com_links", "com_link", "com_number",
    "dosdevices", "ensure_prefix", "no_port_dir", "pe_bitness", "point_com_link",
    "prefix_dir", "wine_command", "wine_env", "windows_path", "end", "end_all", "guards", "spawn", "ComPty", "PtyHub",
    "fake_recognizer_dll", "register_fake_recognizer", "unregister_fake_recognizer",
]

from winebed.bed import Bed, leftovers, run, start, stop
from winebed.display import display_alive, start_display
from winebed.prefix import (NO_PORT, ROOT, block_port, build_root, clear_com_links, com_link,
                            com_number, dosdevices, ensure_prefix, no_port_dir, pe_bitness,
                            point_com_link, prefix_dir, wine_command, wine_env, windows_path)
from winebed.processes import end, end_all, guards, spawn
from winebed.ptyhub import ComPty, PtyHub
from winebed.recognizer import (fake_recognizer_dll, register_fake_recognizer,
                                unregister_fake_recognizer)
