"""The COM port a dired.ini names, and its [VOICE] MATCH rule, read as
NGauge.exe reads them.

The program asks GetPrivateProfileIntA for COM_NO in [COM] (default 1) and
opens COMn with the low 16 bits of the answer.  The profile functions find
the first [COM] section (names compared without case), the first COM_NO
key in it, and trim the value of blanks and of one pair of matching
quotes; an empty value gives the default.  The number is then read as
RtlUnicodeStringToInteger reads it with no base given: blanks, an optional
sign, an optional base prefix (0x hex, 0o octal, 0b binary, lower case
only), digits up to the first other character, wrapping at 32 bits.

The file is Shift_JIS as a rule; one with a byte order mark, or valid
UTF-8, is decoded as such, since only the ASCII names matter here.
"""

DEFAULT_PORT = 1

# The profile functions read a value into a buffer of this many characters,
# the terminator included.
_VALUE_CHARS = 30


def decode(data):
    """The text of a settings file's bytes."""
    if data.startswith(b"\xff\xfe"):
        return data[2:].decode("utf-16-le", "replace")
    if data.startswith(b"\xfe\xff"):
        return data[2:].decode("utf-16-be", "replace")
    if data.startswith(b"\xef\xbb\xbf"):
        return data[3:].decode("utf-8", "replace")
    for codec in ("utf-8", "cp932"):
        try:
            return data.decode(codec)
        except UnicodeDecodeError:
            pass
    return data.decode("cp932", "replace")


def profile_value(text, section, key, chars=_VALUE_CHARS):
    """The value of `key` in the first `section`, as the profile functions
    return it into a buffer of `chars` characters, or None when there is
    none."""
    in_section = False
    seen_section = False
    for line in text.replace("\r\n", "\n").replace("\r", "\n").split("\n"):
        s = line.strip()
        if s.startswith("["):
            if seen_section:
                # Only the first section of that name is searched.
                return None
            end = s.find("]")
            name = s[1:end] if end >= 0 else s[1:]
            in_section = name.strip().lower() == section.lower()
            seen_section = in_section
            continue
        if not in_section or "=" not in s:
            continue
        name, value = s.split("=", 1)
        if name.strip().lower() != key.lower():
            continue
        value = value.strip()
        if len(value) >= 2 and value[0] in "'\"" and value[-1] == value[0]:
            value = value[1:-1]
        return value[:chars - 1]
    return None


def profile_int(text, section, key, default):
    """GetPrivateProfileInt's answer, as the unsigned 32-bit number it is."""
    value = profile_value(text, section, key)
    if not value:
        return default & 0xFFFFFFFF
    i = 0
    while i < len(value) and value[i] <= " ":
        i += 1
    negative = False
    if i < len(value) and value[i] in "+-":
        negative = value[i] == "-"
        i += 1
    base = 10
    prefix = value[i:i + 2]
    if prefix in ("0x", "0o", "0b"):
        base = {"x": 16, "o": 8, "b": 2}[prefix[1]]
        i += 2
    n = 0
    while i < len(value):
        digit = int(value[i], 36) if value[i].isascii() and value[i].isalnum() else 99
        if digit >= base:
            break
        n = (n * base + digit) & 0xFFFFFFFF
        i += 1
    return (-n if negative else n) & 0xFFFFFFFF


def com_port(data):
    """The number of the COM port the program opens for a dired.ini with
    these bytes (None: no file)."""
    if data is None:
        return DEFAULT_PORT
    return profile_int(decode(data), "COM", "COM_NO", DEFAULT_PORT) & 0xFFFF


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


def com_no_text(data):
    """COM_NO's value as the program's reader sees it before reading a
    number from it (None: no file, or no such key)."""
    if data is None:
        return None
    return profile_value(decode(data), "COM", "COM_NO")


def match_rule(value):
    """The rule ("ANY" or "WHOLE") the program reads from a [VOICE] MATCH
    value (None: no such key): the value up to its first blank or ';',
    full-width letters as their ASCII forms, without case; ANY, or nothing
    there, is ANY, and anything else the stricter WHOLE."""
    word = []
    for ch in value or "":
        if "\uff01" <= ch <= "\uff5e":
            ch = chr(ord(ch) - 0xFF01 + 0x21)
        elif ch == "\u3000":
            ch = " "
        if ch in " \t;":
            break
        word.append(ch.upper() if "a" <= ch <= "z" else ch)
    return "ANY" if "".join(word) in ("", "ANY") else "WHOLE"
