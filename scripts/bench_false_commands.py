#!/usr/bin/env python3
"""Measure false commands: how often ordinary Japanese would move the train.

Used by `scripts/bench false-commands`, after it has installed manpages-ja
and built bench/ngauge-false-commands.  Options:
  --write-doc     also put the table into docs/benchmarks.md
  --tool PATH     the counting tool (default: <build>/bench/bench/ngauge-false-commands)

The keyword sets are the program's own, from its key table through
<build>/bench/ngauge-settings-read (or NGAUGE_SETTINGS_READ).

Three sets of phrases, each run through the program's own command
selection by the tool, under the default keywords and the recommended set,
each with MATCH=ANY, MATCH=WHOLE and a call word under both:
  - the sentences of the Japanese manual pages (Debian's manpages-ja), taken
    from the installed package at run time: ordinary written Japanese;
  - bench/false-commands/conversation.txt: everyday talk at a layout;
  - bench/false-commands/commands.txt: commands as a dictation gives them,
    which should all act (with the call word before them in the call-word
    rows, as a user would say them);
  - bench/false-commands/spellings.txt: the same commands spelt otherwise,
    which show what keywords a user may want to add.

Text is turned into code page 932 here, with Python's cp932 codec (the
Windows table, as the program's WideCharToMultiByte has it), so that the
tool deals in the same bytes the program does and needs no converter of its
own.  A line the code page cannot hold is dropped and counted: the program
would see it with a substitute character, a phrase no one can say.
"""

import argparse
import collections
import datetime
import gzip
import json
import os
import re
import subprocess
import sys

# scripts/bench.py (write_doc) sits beside this script, whose folder Python
# puts first on the path; winebed comes from tools/ on PYTHONPATH, as
# scripts/bench sets it.
import bench
import winebed
from winebed import dired

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

LISTS = os.path.join(ROOT, "bench", "false-commands")
DOC_BEGIN = "<!-- false-commands:begin -->"
DOC_END = "<!-- false-commands:end -->"
PACKAGE = "manpages-ja"
CALL_WORD = "電車"
# How a dictation writes a call word before a command: with a comma, or
# run on.
CALL_FORMS = (CALL_WORD + "、", CALL_WORD)

# The keyword sets, STOP, FORWARD, BACKWARD, as the program's key table
# holds them (winebed.dired, from ngauge-settings-read).
SETTINGS = [
    ("default", "Default", "default_keywords"),
    ("recommended", "Recommended", "recommended_keywords"),
]
RULES = [
    ("any", "ANY", "any", ""),
    ("whole", "WHOLE", "whole", ""),
    ("call-whole", "WHOLE, CALL=" + CALL_WORD, "whole", CALL_WORD),
    ("call-any", "ANY, CALL=" + CALL_WORD, "any", CALL_WORD),
]
GOAL = 1000  # the recommended set: fewer than 1 ordinary sentence in this many
MIN_SENTENCES = 10000  # fewer, and a share near 1 in GOAL means little


def say(text):
    print(text, file=sys.stderr, flush=True)


# --- the manual pages -----------------------------------------------------

# Special characters by name, as far as ordinary text needs them; the rest
# go.  Each is one code page 932 can hold, so that a sentence is not lost
# for a bullet.
SPECIAL = {"em": "―", "en": "-", "lq": "“", "rq": "”", "oq": "‘", "cq": "’", "aq": "'",
           "dq": '"', "bu": "*", "co": "(C)", "rg": "(R)", "ha": "^", "ti": "~", "rs": "\\",
           "+-": "±", "mu": "×", "di": "÷", "->": "→", "<-": "←", "hy": "-", "ga": "`",
           "sl": "/", "ba": "|", "br": "|", "ul": "_", "**": "*", "de": "°", "tm": "(TM)"}

# One roff escape: \ then its name, with its argument where it takes one.
ESCAPE = re.compile(r"""\\(?:
      [fFn*gmMY](?:\[[^\]]*\]|\(..|.)         # font, register, string
    | s[+-]?(?:\d\d?|\(\d\d|\[[^\]]*\])                  # size
    | [hvwlLoxXbDSRAZNC]'[^']*'                          # with a quoted argument
    | [kz].                                               # with one character
    | \$.                                                 # macro argument
    | \((?P<paren>..)                                      # special character
    | \[(?P<bracket>[^\]]*)\]                              # special character
    | (?P<one>.)                                           # one character
    | $)""", re.VERBOSE)
ONE = {"e": "\\", "\\": "\\", "-": "-", " ": " ", "~": " ", "0": " ", "t": " ", "'": "'",
       "`": "`", ".": "."}


def unescape(match):
    name = match.group("paren") or match.group("bracket")
    if name is not None:
        return SPECIAL.get(name, "")
    one = match.group("one")
    if one is not None:
        return ONE.get(one, "")  # \& \, \/ \| \^ \% \c \: \) and the rest: nothing
    return ""


def page_text(raw):
    """The running text of one roff page: requests, comments and escapes
    gone, one string per input line."""
    for line in raw.splitlines():
        if line.startswith((".", "'")):
            continue  # a request (section titles such as 名前 included) or a macro
        line = re.sub(r'\\".*', "", line)
        line = re.sub(r"\\#.*", "", line)
        yield ESCAPE.sub(unescape, line)


JAPANESE = re.compile("[\u3040-\u30ff\u3400-\u4dbf\u4e00-\u9fff\uff66-\uff9f]")
BLANKS = " \t\u3000"


def sentences(lines):
    """Split at 。 and line ends; only pieces that hold Japanese."""
    for line in lines:
        for piece in line.split("。"):
            piece = piece.strip(BLANKS)
            if piece:
                yield piece


def manual_pages():
    """The package's version, its pages' sentences (distinct, in order of
    first appearance), and how they were counted."""
    version = subprocess.run(["dpkg-query", "-W", "-f=${Version}", PACKAGE], check=True,
                             capture_output=True, text=True).stdout
    files = subprocess.run(["dpkg", "-L", PACKAGE], check=True, capture_output=True,
                           text=True).stdout.split("\n")
    pages = sorted({os.path.realpath(f) for f in files
                    if "/man/ja/" in f and f.endswith(".gz") and os.path.isfile(f)})
    seen = {}
    stats = collections.Counter()
    for path in pages:
        try:
            with gzip.open(path, "rb") as f:
                raw = f.read().decode("utf-8")
        except (OSError, UnicodeDecodeError):
            stats["unreadable pages"] += 1
            continue
        stats["pages"] += 1
        for s in sentences(page_text(raw)):
            if not JAPANESE.search(s):
                stats["pieces without Japanese"] += 1
                continue
            stats["sentences"] += 1
            seen.setdefault(s, None)
    return version, list(seen), stats


# --- the committed lists --------------------------------------------------

def committed(name):
    """The lines of bench/false-commands/NAME, without blank lines and
    comments (a line starting with #)."""
    with open(os.path.join(LISTS, name), encoding="utf-8") as f:
        return [line.rstrip("\n") for line in f
                if line.strip() and not line.startswith("#")]


def to_cp932(lines):
    """The lines that code page 932 holds, encoded, and the count of those it
    does not."""
    kept, dropped = [], 0
    for line in lines:
        try:
            kept.append(line.encode("cp932"))
        except UnicodeEncodeError:
            dropped += 1
    return kept, dropped


# --- running the tool ------------------------------------------------------

def count(tool, values, match, call, phrases):
    """What the tool says of `phrases` (cp932 bytes): the counts and the
    phrases that acted, by command, decoded."""
    args = [tool, "--list", "--match", match]
    for option, value in zip(("--stop", "--forward", "--backward"), values):
        args += [option, value.encode("cp932")]
    if call:
        args += ["--call", call.encode("cp932")]
    out = subprocess.run(args, input=b"\n".join(phrases) + b"\n", capture_output=True,
                         check=True).stdout
    counts, acted = {}, []
    for line in out.split(b"\n"):
        if line.startswith(b"+"):
            command, phrase = line[1:].split(b"\t", 1)
            acted.append((command.decode(), phrase.decode("cp932")))
        elif line:
            name, value = line.split(b" ")
            counts[name.decode()] = int(value)
    if counts.get("phrases") != len(phrases):
        raise RuntimeError("the tool read %s phrases of %d" % (counts.get("phrases"), len(phrases)))
    return counts, acted


def measure(tool, corpora):
    """One row per settings and rule: each corpus's counts, and the phrases
    that acted."""
    rows = []
    keyword_sets = dired.table()
    for skey, slabel, set_name in SETTINGS:
        values = tuple(keyword_sets[set_name][c] for c in ("STOP", "FORWARD", "BACKWARD"))
        for rkey, rlabel, match, call in RULES:
            row = {"settings": skey, "settings_label": slabel, "rule": rkey,
                   "rule_label": rlabel, "corpora": {}}
            for ckey, c in corpora.items():
                phrases = c["called"] if call and "called" in c else c["phrases"]
                counts, acted = count(tool, values, match, call, phrases)
                row["corpora"][ckey] = {"phrases": counts["phrases"], "acted": counts["acted"],
                                        "by_command": {k: counts[k] for k in
                                                       ("stop", "forward", "backward")},
                                        "acted_phrases": acted}
            if call:
                # The same commands without the call word: none should act.
                counts, acted = count(tool, values, match, call, corpora["commands"]["phrases"])
                row["bare_commands_acted"] = counts["acted"]
            rows.append(row)
    return rows


def missed(row, corpus, phrases):
    """The phrases of `corpus` in `row` that did not act (decoded)."""
    acted = collections.Counter(p for _, p in row["corpora"][corpus]["acted_phrases"])
    out = []
    for p in phrases:
        text = p.decode("cp932")
        if acted[text]:
            acted[text] -= 1
        else:
            out.append(text)
    return out


# --- the table ------------------------------------------------------------

def share(acted, total):
    if not total:
        return "—"
    if not acted:
        return "0 % (0 of {:,})".format(total)
    return "%.3g %% (%s; 1 in %s)" % (100.0 * acted / total, "{:,}".format(acted),
                                     "{:,}".format(round(total / acted)))


def verdict(row):
    """Whether a row of the recommended set meets the goal, and how far."""
    m, k = row["corpora"]["manpages"], row["corpora"]["commands"]
    t = row["corpora"]["conversation"]
    return {"sentences": m["phrases"], "sentences_acted": m["acted"],
            "talk": t["phrases"], "talk_acted": t["acted"],
            "sentences_met": m["acted"] * GOAL < m["phrases"],
            "commands": k["phrases"], "commands_acted": k["acted"],
            "commands_met": k["acted"] == k["phrases"], "missed": row["missed_commands"]}


def table(r):
    c = r["corpora"]
    out = []
    for _, label, values in SETTINGS:
        out.append("%s keywords: STOP %s; FORWARD %s; BACKWARD %s." % ((label,) + values))
        out.append("")
    out.append("Measured %s with %s %s: %d manual pages, %s sentences holding Japanese, "
               "%s of them distinct (%d of which code page 932 cannot hold, left out); "
               "%d conversational lines; %d command utterances and %d other spellings of "
               "them (in the call-word rows each with %s in front, in %d forms)."
               % (r["date"], PACKAGE, r["package_version"], r["manpages"]["pages"],
                  "{:,}".format(r["manpages"]["sentences"]),
                  "{:,}".format(r["manpages"]["distinct"]), c["manpages"]["dropped"],
                  c["conversation"]["phrases"], c["commands"]["phrases"],
                  c["spellings"]["phrases"], CALL_WORD, len(CALL_FORMS)))
    out.append("")
    out.append("| Keywords | Rule | Manual-page sentences that act | Conversational lines "
               "that act | Command utterances that act | Other spellings that act |")
    out.append("|---|---|---:|---:|---:|---:|")
    for row in r["rows"]:
        cells = [row["settings_label"], row["rule_label"]]
        for ckey in ("manpages", "conversation"):
            x = row["corpora"][ckey]
            cells.append(share(x["acted"], x["phrases"]))
        for ckey in ("commands", "spellings"):
            x = row["corpora"][ckey]
            cells.append("%d of %d" % (x["acted"], x["phrases"]))
        out.append("| " + " | ".join(cells) + " |")
    out.append("")
    bare = ["%s, %s: %d" % (row["settings"], row["rule_label"], row["bare_commands_acted"])
            for row in r["rows"] if "bare_commands_acted" in row]
    out.append("In the call-word rows the commands were said with %s in front (%s). Said "
               "without it, of the %d utterances there acted: %s."
               % (CALL_WORD, ", ".join("「%s前進」" % f for f in CALL_FORMS),
                  c["commands"]["phrases"], "; ".join(bare)))
    for label, g in r["goal"]:
        out.append("")
        out.append("Goal, recommended set under %s: fewer than 1 in %s manual-page sentences "
                   "act: **%s** (%d of %s; and %d of %d conversational lines); every command "
                   "utterance acts: **%s** (%d of %d)."
                   % (label, "{:,}".format(GOAL), "met" if g["sentences_met"] else "not met",
                      g["sentences_acted"], "{:,}".format(g["sentences"]), g["talk_acted"],
                      g["talk"],
                      "met" if g["commands_met"] else "not met", g["commands_acted"],
                      g["commands"]))
        if g["missed"]:
            out.append("Command utterances that did not act: " +
                       ", ".join("「%s」" % m for m in g["missed"]) + ".")
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--write-doc", action="store_true")
    parser.add_argument("--tool")
    args = parser.parse_args()
    build = winebed.build_root()
    tool = args.tool or os.path.join(build, "bench", "bench", "ngauge-false-commands")
    # The keyword sets come from the settings reader of the same tree, which
    # scripts/bench builds beside the counter.
    os.environ.setdefault("NGAUGE_SETTINGS_READ", os.path.join(build, "bench",
                                                               "ngauge-settings-read"))
    out_dir = os.path.join(build, "bench", "false-commands")
    os.makedirs(out_dir, exist_ok=True)

    say("sentences of %s ..." % PACKAGE)
    version, distinct, stats = manual_pages()
    if len(distinct) < MIN_SENTENCES:
        raise RuntimeError("only %d sentences in %s, fewer than the %d a share needs"
                           % (len(distinct), PACKAGE, MIN_SENTENCES))
    corpora = {}
    phrases, dropped = to_cp932(distinct)
    corpora["manpages"] = {"phrases": phrases, "dropped": dropped}
    phrases, dropped = to_cp932(committed("conversation.txt"))
    corpora["conversation"] = {"phrases": phrases, "dropped": dropped}
    for ckey in ("commands", "spellings"):
        lines = committed(ckey + ".txt")
        phrases, dropped = to_cp932(lines)
        called, _ = to_cp932(form + line for line in lines for form in CALL_FORMS)
        corpora[ckey] = {"phrases": phrases, "dropped": dropped, "called": called}
    if any(corpora[k]["dropped"] for k in ("conversation", "commands", "spellings")):
        raise RuntimeError("a committed line that code page 932 cannot hold")

    say("%d sentences, %d distinct; counting ..." % (stats["sentences"], len(distinct)))
    rows = measure(tool, corpora)
    for row in rows:
        called = row["rule"].startswith("call")
        row["missed_commands"] = missed(row, "commands",
                                        corpora["commands"]["called" if called else "phrases"])
    r = {"date": datetime.date.today().isoformat(), "package_version": version,
         "manpages": {"pages": stats["pages"], "unreadable_pages": stats["unreadable pages"],
                      "pieces_without_japanese": stats["pieces without Japanese"],
                      "sentences": stats["sentences"], "distinct": len(distinct)},
         "corpora": {k: {"phrases": len(v["phrases"]), "dropped": v["dropped"]}
                     for k, v in corpora.items()},
         "rows": rows,
         "goal": [(row["rule_label"], verdict(row)) for row in rows
                  if row["settings"] == "recommended" and row["rule"] in ("whole", "call-whole")]}
    text = table(r)

    # What acted, for reading: one file per row and corpus.
    for row in rows:
        for ckey, x in row["corpora"].items():
            name = "%s-%s-%s.txt" % (row["settings"], row["rule"], ckey)
            with open(os.path.join(out_dir, name), "w", encoding="utf-8") as f:
                for command, phrase in x["acted_phrases"]:
                    f.write("%s\t%s\n" % (command, phrase))
    with open(os.path.join(out_dir, "manpages-sentences.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(distinct) + "\n")
    with open(os.path.join(out_dir, "results.json"), "w", encoding="utf-8") as f:
        json.dump(r, f, indent=1, ensure_ascii=False)
    with open(os.path.join(out_dir, "results.md"), "w", encoding="utf-8") as f:
        f.write(text + "\n")
    print(text)
    say("the phrases that acted: %s" % os.path.relpath(out_dir, ROOT))
    if args.write_doc:
        bench.write_doc(text, DOC_BEGIN, DOC_END)
        say("docs/benchmarks.md updated")
    return 0


if __name__ == "__main__":
    sys.exit(main())
