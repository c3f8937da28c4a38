"""The prefix: where it is, the environment every Wine process runs with,
making it on first use, and its COM port links.

Every COM port is one that does not exist unless a test maps it: removing
a link is not enough, since where dosdevices/comN is missing or dangling,
Wine falls back to /dev/ttyS(N-1), a real serial device of this machine.
"""

import os
import shutil
import subprocess
import threading

# The repository this package lives in (tools/winebed/..): default build
# paths are found from it.
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def build_root():
    """The build root, NGAUGE_BUILD (default build) under the repository."""
    return os.path.join(ROOT, os.environ.get("NGAUGE_BUILD") or "build")


def prefix_dir():
    return os.environ.get("NGAUGE_WINEPREFIX") or os.path.join(build_root(), "wine-prefix")


def wine_arch():
    """win32 (the default: the win32 tree's prefix) or win64, which the
    win64 tree's tests ask for (NGAUGE_WINEARCH).  A prefix is made for one
    of them and used only with it: a win32 prefix cannot run a 64-bit
    program, and Wine refuses a win64 prefix named as win32."""
    arch = os.environ.get("NGAUGE_WINEARCH") or "win32"
    assert arch in ("win32", "win64"), arch
    return arch


def display_file(prefix):
    """Where the fixture's bed notes its display name."""
    return os.path.join(prefix, "ngauge-display")


def xvfb_pid_file(prefix):
    """Where the fixture's bed notes its Xvfb's process id."""
    return os.path.join(prefix, "ngauge-xvfb.pid")


def dosdevices(prefix):
    return os.path.join(prefix, "dosdevices")


def com_link(prefix, number):
    return os.path.join(dosdevices(prefix), "com%d" % number)


def wine_env(prefix=None):
    """The environment every Wine process of the tests runs with (DISPLAY:
    the fixture's display, when one is noted)."""
    prefix = prefix or prefix_dir()
    env = dict(os.environ)
    env.update({
        "WINEPREFIX": prefix,
        "WINEARCH": wine_arch(),
        "WINEDEBUG": os.environ.get("NGAUGE_WINEDEBUG", "-all"),
        # No Mono or Gecko download prompts while the prefix is made.
        "WINEDLLOVERRIDES": "mscoree,mshtml=",
        # Both are needed: the code page follows LC_ALL when it is set, and
        # window titles reach X in this locale's encoding.
        "LANG": "ja_JP.UTF-8",
        "LC_ALL": "ja_JP.UTF-8",
        # Every process started for this prefix carries its name, so that
        # the leftover check can tell ours from another build root's.
        "NGAUGE_WINEPREFIX": prefix,
    })
    try:
        with open(display_file(prefix)) as f:
            env["DISPLAY"] = f.read().strip()
    except OSError:
        pass
    return env


# Debian's `wine` is the 32-bit loader whenever 32-bit Wine is installed, as
# scripts/setup installs it.  Handed a 64-bit program it cannot load it: it
# starts start.exe /exec, a 32-bit program, which starts the 64-bit one as a
# second process through ShellExecuteEx.  The process we would hold is then
# start.exe's, not the program's, and that start across the two loaders has
# been seen to fail before the program ran ("ShellExecuteEx が失敗: 内部エ
# ラーです").  The 64-bit loader starts a 64-bit program itself.
WINE64_LOADER = "/usr/lib/wine/wine64"


def pe_bitness(path):
    """64 for a PE32+ program, 32 for a PE32 one, None for a file that is
    neither (or not a file: a program the prefix finds by name)."""
    try:
        with open(path, "rb") as f:
            head = f.read(4096)
    except OSError:
        return None
    if len(head) < 0x40 or head[:2] != b"MZ":
        return None
    pe = int.from_bytes(head[0x3C:0x40], "little")
    # The signature, the file header (20 bytes), then the optional
    # header's magic: 0x10B for PE32, 0x20B for PE32+.
    if pe + 26 > len(head) or head[pe:pe + 4] != b"PE\0\0":
        return None
    magic = int.from_bytes(head[pe + 24:pe + 26], "little")
    return {0x10B: 32, 0x20B: 64}.get(magic)


def wine_command(argv):
    """The command that starts the Windows program `argv[0]` with the
    arguments after it: the loader of the program's own kind, then `argv`.
    The process it makes is the program's own."""
    if pe_bitness(argv[0]) == 64:
        return [WINE64_LOADER] + list(argv)
    return ["wine"] + list(argv)


def windows_path(path):
    """A Linux path as Wine's drive Z: sees it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def ensure_prefix(prefix=None):
    """Makes the prefix on first use: no window, no prompt."""
    prefix = prefix or prefix_dir()
    env = wine_env(prefix)
    if os.path.exists(os.path.join(prefix, "system.reg")):
        install_symbol_font(prefix)
        return
    os.makedirs(os.path.dirname(prefix), exist_ok=True)
    subprocess.run(["wineboot", "-i"], env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # Without a window manager Wine waits at every hide of a managed window.
    subprocess.run(["wine", "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed",
                    "/d", "N", "/f"], env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], env=env)
    install_symbol_font(prefix)


# Wine draws the title bar's buttons and the check marks with its symbol
# font; without it they come out as letters ("r" for the close button).
# Debian ships it apart from Wine (fonts-wine, which scripts/setup installs).
SYMBOL_FONT = "/usr/share/wine/fonts/marlett.ttf"


def install_symbol_font(prefix):
    """Puts the symbol font into the prefix's Fonts folder, where Wine loads
    every font from, unless it is there already (or not to be had)."""
    fonts = os.path.join(prefix, "drive_c", "windows", "Fonts")
    target = os.path.join(fonts, "marlett.ttf")
    if os.path.exists(target) or not os.path.exists(SYMBOL_FONT):
        return
    os.makedirs(fonts, exist_ok=True)
    shutil.copyfile(SYMBOL_FONT, target + ".part")
    os.replace(target + ".part", target)


# The folder every blocked COM link leads to, beside dosdevices: an empty
# folder, which Wine cannot open as a port.
NO_PORT = "ngauge-no-port"


def no_port_dir(dosdevices_dir):
    """The blocked links' folder of the prefix whose dosdevices folder is
    `dosdevices_dir`."""
    return os.path.join(os.path.dirname(dosdevices_dir), NO_PORT)


def com_number(name):
    """The port number of a dosdevices entry that names a COM port (com3,
    COM12), or None for any other entry."""
    if name.lower().startswith("com") and name[3:].isdigit():
        return int(name[3:])
    return None


def point_com_link(link, target):
    """Points the COM port of dosdevices link `link` at `target` in one
    step: a new link beside it, renamed over it.  A program opening the
    port meanwhile finds the old target or the new one, never no link at
    all (which Wine would take for /dev/ttyS(N-1), a real serial device).
    The new link's name is this thread's own, so that the hub blocking a
    port while the run script's guard puts it back never share one."""
    tmp = "%s.pointing-%d-%d" % (link, os.getpid(), threading.get_ident())
    try:
        os.unlink(tmp)
    except OSError:
        pass
    os.symlink(target, tmp)
    os.replace(tmp, link)


def block_port(link):
    """Make the COM port of dosdevices link `link` one that cannot be opened.

    Neither a missing link nor a dangling one will do (see above).  A link
    to an empty folder makes the opening fail, as with a port that is not
    there."""
    blocked = no_port_dir(os.path.dirname(link))
    os.makedirs(blocked, exist_ok=True)
    point_com_link(link, blocked)


def clear_com_links(prefix):
    """Make every COM port a port that does not exist, but for the ones a
    test maps itself.

    Wine's mount manager maps the machine's serial devices again whenever
    the prefix's server starts: call this with the server up."""
    d = dosdevices(prefix)
    if not os.path.isdir(d):
        return
    for name in os.listdir(d):
        if com_number(name) is not None:
            try:
                os.unlink(os.path.join(d, name))
            except OSError:
                pass
    for n in range(1, 257):
        block_port(com_link(prefix, n))
