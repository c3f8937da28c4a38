"""The stand-in recogniser (fakereco.dll, test code), registered in the
prefix as the in-process SAPI recogniser only while a program that wants
it runs."""

import os
import subprocess

from winebed.prefix import build_root, windows_path

FAKE_RECOGNIZER_KEY = r"HKCR\CLSID\{41B89B6B-9399-11D2-9623-00C04F8EE628}"


def fake_recognizer_dll():
    """NGAUGE_FAKE_RECOGNIZER_DLL, or the one the win32 tree built."""
    return os.environ.get("NGAUGE_FAKE_RECOGNIZER_DLL") or os.path.join(
        build_root(), "win32", "tests", "fakereco.dll")


def register_fake_recognizer(env, dll=None):
    subprocess.run(["wine", "regsvr32", "/s", windows_path(dll or fake_recognizer_dll())],
                   env=env, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, start_new_session=True)


def unregister_fake_recognizer(env):
    """Remove the stand-in's registration, whoever made it (a test that
    registered it itself may have crashed before taking it away)."""
    subprocess.run(["wine", "reg", "delete", FAKE_RECOGNIZER_KEY, "/f"], env=env,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, start_new_session=True)
