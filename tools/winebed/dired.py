"""dired.ini as NGauge.exe reads it, through the program's own reader.

Nothing here knows the file's rules: ngauge-settings-read, built in the
native tree from the program's platform-free settings code, reads the file
and prints what the program takes from it as JSON (its encoding, every key
of the key table, the COM port, the keyword lists, MATCH and the call
word), and with --table the keys, their defaults and the keyword sets.
NGAUGE_SETTINGS_READ names another build of it.
"""

import functools
import json
import os
import subprocess
import tempfile

from winebed.prefix import build_root


def reader():
    """The path of ngauge-settings-read: NGAUGE_SETTINGS_READ, or the build
    root's native tree."""
    return (os.environ.get("NGAUGE_SETTINGS_READ") or
            os.path.join(build_root(), "native", "ngauge-settings-read"))


def _run(args):
    return json.loads(subprocess.run([reader()] + args, capture_output=True, check=True).stdout)


def read(path):
    """What the program reads from the dired.ini at `path` (the defaults
    when there is none)."""
    return _run([os.path.abspath(path)])


def read_bytes(data):
    """What the program reads from a dired.ini of these bytes (None: no
    file)."""
    with tempfile.TemporaryDirectory(prefix="ngauge-dired-") as d:
        path = os.path.join(d, "dired.ini")
        if data is not None:
            with open(path, "wb") as f:
                f.write(data)
        return read(path)


@functools.lru_cache(maxsize=None)
def _table():
    return json.dumps(_run(["--table"]))


def table():
    """The program's key table: {"keys": [...], "default_keywords": {STOP:
    text, ...}, "recommended_keywords": {...}}."""
    return json.loads(_table())


def key(settings, section, name):
    """The entry of `section`/`name` in what read() gave."""
    for entry in settings["keys"]:
        if entry["section"] == section and entry["key"] == name:
            return entry
    raise KeyError("%s/%s is no key of the program's" % (section, name))


def sjis_file(text):
    """A text as the program's own files are saved: CR LF line ends,
    Shift_JIS (code page 932)."""
    return text.replace("\n", "\r\n").encode("cp932")


def read_settings(path):
    """The bytes of a settings file, or None when there is none."""
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None
