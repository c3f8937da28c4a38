"""python3 -m winebed COMMAND (tools/ on PYTHONPATH):

  env              print the environment as shell exports
  start            make the prefix if needed, start its server and the
                   display, and keep them up (CTest fixture)
  leftovers        name and end every process of the prefix that a test
                   left running; fails if there was any (CTest, at the end)
  stop             stop that server and display
  run EXE [ARG..]  run EXE under Wine with a pty hub; exit with EXE's exit
                   code.  With NGAUGE_FAKE_RECOGNIZER naming a script file,
                   the stand-in recogniser is registered for the run and
                   reads it
"""

import shlex
import sys

from winebed import bed, prefix

ENV_NAMES = ("WINEPREFIX", "WINEARCH", "WINEDEBUG", "WINEDLLOVERRIDES", "LANG", "LC_ALL",
             "DISPLAY")


def main(args):
    cmd, rest = (args[0], args[1:]) if args else (None, [])
    if cmd == "env":
        for k, v in prefix.wine_env().items():
            if k in ENV_NAMES:
                print("export %s=%s" % (k, shlex.quote(v)))
        return 0
    if cmd == "start":
        return bed.start()
    if cmd == "stop":
        return bed.stop()
    if cmd == "leftovers":
        return bed.leftovers()
    if cmd == "run" and rest:
        return bed.run(rest)
    print(__doc__, file=sys.stderr)
    return 2


sys.exit(main(sys.argv[1:]))
