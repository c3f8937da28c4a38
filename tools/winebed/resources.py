"""The program's resource IDs and texts, read from res/resource.h and
res/NGauge.rc, so that the tests and scripts name a control, a dialog or a
message the way the code does and never hold a copy that could drift.

  res = resources.load()
  res.id("IDC_RESULT")                        -> 1000
  res.string("IDS_COM_INIT_FAILED")           -> the string table's text
  res.caption("IDD_MAIN")                     -> the dialog's title
  res.text("IDD_SETTINGS", "IDOK")            -> a control's text ("保存")
  fill(res.string("IDS_SETTINGS_VERDICT"), "前進", "前")
                                              -> the text with %1, %2 put in

Only what the two files spell out is read: `#define NAME number` lines of
the header; the STRINGTABLE's `NAME "text"` lines; each DIALOGEX's CAPTION
and its controls, one a line.  The resource script is UTF-8 (its pragma
says so) and its strings keep the resource compiler's escapes (\\n, \\t,
\\\\, \\" and a doubled quote), which are undone here as the compiler
undoes them.  A name that is not there is a KeyError that says which file
lacks it; a line in a block that does not read as such is a ValueError.
"""

import functools
import os
import re

from winebed.prefix import ROOT

HEADER = os.path.join(ROOT, "res", "resource.h")
SCRIPT = os.path.join(ROOT, "res", "NGauge.rc")

# IDs the templates take from windows.h rather than from resource.h.
SYSTEM_IDS = {"IDOK": 1, "IDCANCEL": 2, "IDABORT": 3, "IDRETRY": 4, "IDIGNORE": 5,
              "IDYES": 6, "IDNO": 7, "-1": -1}

# Dialog statements with a text first, and those with an ID first; the
# window class each makes (CONTROL names its own).
_TEXT_FIRST = {"LTEXT": "Static", "RTEXT": "Static", "CTEXT": "Static", "GROUPBOX": "Button",
               "PUSHBUTTON": "Button", "DEFPUSHBUTTON": "Button", "CHECKBOX": "Button",
               "AUTOCHECKBOX": "Button", "RADIOBUTTON": "Button", "AUTORADIOBUTTON": "Button",
               "STATE3": "Button", "AUTO3STATE": "Button", "ICON": "Static", "CONTROL": None}
_ID_FIRST = {"EDITTEXT": "Edit", "COMBOBOX": "ComboBox", "LISTBOX": "ListBox",
             "SCROLLBAR": "ScrollBar"}

_DEFINE = re.compile(r"^\s*#define\s+(\w+)\s+(0[xX][0-9A-Fa-f]+|\d+)\b")
_ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "\\": "\\", '"': '"', "a": "\a", "0": "\0"}


class Control:
    """One control of a dialog template: its statement (LTEXT, CONTROL...),
    text ("" where it has none), the ID's name as written, the ID and the
    window class."""

    def __init__(self, kind, text, id_name, nid, window_class):
        self.kind = kind
        self.text = text
        self.id_name = id_name
        self.id = nid
        self.window_class = window_class

    def __repr__(self):
        return "Control(%s %r %s)" % (self.kind, self.text, self.id_name)


class Dialog:
    def __init__(self, name, caption, controls):
        self.name = name
        self.caption = caption
        self.controls = controls


def _strip_comment(line):
    """The line without a // comment, quotes respected."""
    quoted = False
    i = 0
    while i < len(line):
        c = line[i]
        if c == '"':
            quoted = not quoted
        elif c == "\\" and quoted:
            i += 1
        elif c == "/" and not quoted and line.startswith("//", i):
            return line[:i]
        i += 1
    return line


def _split_args(text):
    """The comma-separated arguments of a statement, quotes respected."""
    args, current, quoted, i = [], "", False, 0
    while i < len(text):
        c = text[i]
        if c == '"':
            quoted = not quoted
        elif c == "\\" and quoted and i + 1 < len(text):
            current += c
            i += 1
            c = text[i]
        elif c == "," and not quoted:
            args.append(current.strip())
            current = ""
            i += 1
            continue
        current += c
        i += 1
    if quoted:
        raise ValueError("an unterminated string in %r" % text)
    args.append(current.strip())
    return args


def unquote(token):
    """The text of a quoted string token, its escapes undone."""
    if len(token) < 2 or token[0] != '"' or token[-1] != '"':
        raise ValueError("not a quoted string: %r" % token)
    body, out, i = token[1:-1], [], 0
    while i < len(body):
        c = body[i]
        if c == "\\" and i + 1 < len(body):
            i += 1
            if body[i] not in _ESCAPES:
                raise ValueError("an escape the resource compiler does not know: %r" % token)
            out.append(_ESCAPES[body[i]])
        elif c == '"' and body.startswith('""', i):
            out.append('"')
            i += 1
        else:
            out.append(c)
        i += 1
    return "".join(out)


def fill(text, *args):
    """The text with %1, %2 ... replaced by args, as FormatMessage fills
    the program's messages in."""
    def one(m):
        n = int(m.group(1))
        if n > len(args):
            raise ValueError("%r wants %%%d; %d given" % (text, n, len(args)))
        return str(args[n - 1])
    return re.sub(r"%([1-9])", one, text)


def fixed_part(text):
    """The text up to its first %1-style placeholder: what every filled-in
    form of it begins with."""
    m = re.search(r"%[1-9]", text)
    return text[:m.start()] if m else text


class Resources:
    def __init__(self, header=HEADER, script=SCRIPT):
        self.header = header
        self.script = script
        self.ids = {}
        with open(header, encoding="utf-8") as f:
            for line in f:
                m = _DEFINE.match(line)
                if m:
                    self.ids[m.group(1)] = int(m.group(2), 0)
        self.strings = {}
        self.dialogs = {}
        with open(script, encoding="utf-8") as f:
            self._read_script([_strip_comment(l).strip() for l in f.read().splitlines()])

    # -- reading

    def _read_script(self, lines):
        i = 0
        while i < len(lines):
            line = lines[i]
            words = line.split()
            if line == "STRINGTABLE":
                i = self._read_strings(lines, i + 1)
            elif len(words) >= 2 and words[1] in ("DIALOG", "DIALOGEX"):
                i = self._read_dialog(words[0], lines, i + 1)
            else:
                i += 1

    def _block(self, lines, i, what):
        """(the lines of the BEGIN ... END block at or after line i, the
        line after it)."""
        while i < len(lines) and lines[i] not in ("BEGIN", "{"):
            i += 1
        start = i + 1
        end = start
        while end < len(lines) and lines[end] not in ("END", "}"):
            end += 1
        if end >= len(lines):
            raise ValueError("%s: %s has no END" % (self.script, what))
        return [l for l in lines[start:end] if l], end + 1

    def _read_strings(self, lines, i):
        body, after = self._block(lines, i, "STRINGTABLE")
        for line in body:
            m = re.fullmatch(r'(\w+)\s*,?\s*(".*")', line)
            if not m:
                raise ValueError("%s: not a string table entry: %r" % (self.script, line))
            self.strings[m.group(1)] = unquote(m.group(2))
        return after

    def _read_dialog(self, name, lines, i):
        caption = None
        while i < len(lines) and lines[i] not in ("BEGIN", "{"):
            m = re.fullmatch(r'CAPTION\s+(".*")', lines[i])
            if m:
                caption = unquote(m.group(1))
            i += 1
        body, after = self._block(lines, i, name)
        controls = []
        for line in body:
            kind, _, rest = line.partition(" ")
            args = _split_args(rest)
            if kind in _TEXT_FIRST:
                if len(args) < 2:
                    raise ValueError("%s: %s: a control without an ID: %r" %
                                     (self.script, name, line))
                text = unquote(args[0]) if args[0].startswith('"') else ""
                id_name = args[1]
                window_class = _TEXT_FIRST[kind]
                if kind == "CONTROL":
                    window_class = unquote(args[2]) if args[2].startswith('"') else args[2]
            elif kind in _ID_FIRST:
                text, id_name, window_class = "", args[0], _ID_FIRST[kind]
            else:
                raise ValueError("%s: %s: not a control: %r" % (self.script, name, line))
            controls.append(Control(kind, text, id_name, self._id_of(id_name), window_class))
        self.dialogs[name] = Dialog(name, caption, controls)
        return after

    def _id_of(self, name):
        if name in SYSTEM_IDS:
            return SYSTEM_IDS[name]
        if re.fullmatch(r"-?\d+", name):
            return int(name)
        return self.id(name)

    # -- asking

    def id(self, name):
        if name not in self.ids:
            raise KeyError("%s is not defined in %s" % (name, self.header))
        return self.ids[name]

    def string(self, name):
        if name not in self.strings:
            raise KeyError("%s is not in the STRINGTABLE of %s" % (name, self.script))
        return self.strings[name]

    def dialog(self, name):
        if name not in self.dialogs:
            raise KeyError("no dialog %s in %s" % (name, self.script))
        return self.dialogs[name]

    def caption(self, name):
        caption = self.dialog(name).caption
        if caption is None:
            raise KeyError("dialog %s of %s has no CAPTION" % (name, self.script))
        return caption

    def control(self, dialog, id_name):
        for c in self.dialog(dialog).controls:
            if c.id_name == id_name:
                return c
        raise KeyError("no control %s in dialog %s of %s" % (id_name, dialog, self.script))

    def text(self, dialog, id_name):
        return self.control(dialog, id_name).text


@functools.lru_cache(maxsize=None)
def load():
    """This tree's resources, read once."""
    return Resources()
