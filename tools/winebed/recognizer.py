"""The stand-in recogniser (fakereco.dll, test code), registered in the
prefix as the in-process SAPI recogniser only while a program that wants
it runs."""

import os
import subprocess
import tempfile

from winebed.prefix import build_root, windows_path

FAKE_RECOGNIZER_KEY = r"HKCR\CLSID\{41B89B6B-9399-11D2-9623-00C04F8EE628}"

# The recogniser tokens the stand-in installs (kFakeTokenCount of
# FakeRecognizer.h) and the category's default naming the first.
RECOGNIZER_CATEGORY = r"HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Speech\Recognizers"
FAKE_TOKEN_COUNT = 3


def fake_recognizer_dll():
    """NGAUGE_FAKE_RECOGNIZER_DLL (each Windows tree's tests name their
    own), or the one the win32 tree built."""
    return os.environ.get("NGAUGE_FAKE_RECOGNIZER_DLL") or os.path.join(
        build_root(), "win32", "tests", "fakereco.dll")


def register_fake_recognizer(env, dll=None):
    subprocess.run(["wine", "regsvr32", "/s", windows_path(dll or fake_recognizer_dll())],
                   env=env, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, start_new_session=True)


def unregister_fake_recognizer(env):
    """Remove the stand-in's registration, whoever made it (a test that
    registered it itself may have crashed before taking it away).

    In a win64 prefix `wine reg` is the 32-bit reg.exe, which sees the
    32-bit view of HKCR; the 64-bit stand-in is registered in the 64-bit
    view, which it must be told to use."""
    view = ["/reg:64"] if env.get("WINEARCH") == "win64" else []
    subprocess.run(["wine", "reg", "delete", FAKE_RECOGNIZER_KEY, "/f"] + view, env=env,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, start_new_session=True)
    # Its recogniser tokens, in one go: a key or value that is not there is
    # passed over.
    lines = ["Windows Registry Editor Version 5.00", "",
             "[%s]" % RECOGNIZER_CATEGORY, '"DefaultDefaultTokenId"=-', ""]
    for n in range(1, FAKE_TOKEN_COUNT + 1):
        lines += [r"[-%s\Tokens\NGaugeStandIn%d]" % (RECOGNIZER_CATEGORY, n), ""]
    fd, path = tempfile.mkstemp(suffix=".reg")
    try:
        with os.fdopen(fd, "w", newline="\r\n") as f:
            f.write("\n".join(lines) + "\n")
        subprocess.run(["wine", "reg", "import", windows_path(path)] + view, env=env,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, start_new_session=True)
    finally:
        os.unlink(path)
