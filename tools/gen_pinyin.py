#!/usr/bin/env python3
"""Generate common/pinyin_table.inc, the pinyin initials of the ideographs U+4E00..U+9FA5.

Regenerate (from the repository root, with Debian's unicode-data installed):

    python3 tools/gen_pinyin.py
    python3 tools/gen_pinyin.py /path/to/Unihan_Readings.txt -o common/pinyin_table.inc

The source may be plain text or bzip2-compressed (Debian ships Unihan_Readings.txt.bz2);
without an argument the script takes /usr/share/unicode/Unihan_Readings.txt, else the .bz2.
The output depends only on the source file, so the same source gives the same bytes.

Table layout: three slots per ideograph, in code order, 20902 * 3 = 62706 characters.
  slot 1: first letter of the first kMandarin reading (tone marks stripped, so "zhōng" -> z,
          "lǜ" -> l); where kMandarin is missing, the first reading of kTGHZ2013, kXHC1983 or
          kHanyuPinyin, in that order; OVERRIDES below win over all of these.
  slots 2 and 3: further first letters, in the order the readings appear in kMandarin,
          kTGHZ2013, kXHC1983, kHanyuPinyin; each letter only once and never the slot-1 letter;
          a blank (space) where there are no more.
Fallback for an ideograph with no Mandarin reading in any of those fields: the handful of
Japanese-made compound unit characters read as their Chinese names (NO_READING below);
anything else gets DEFAULT_LETTER 'x'. The script names every fallback it used on stderr.

Pinyin never starts with i, u or v (those syllables are written yi, wu, yu), so every slot
holds one of the 23 letters a..z other than i, u, v; the script stops with an error otherwise.
"""

import argparse
import bz2
import os
import sys
import unicodedata

FIRST = 0x4E00
LAST = 0x9FA5
SLOTS = 3
LETTERS = set("abcdefghjklmnopqrstwxyz")

# Reading fields in order of preference.
FIELDS = ("kMandarin", "kTGHZ2013", "kXHC1983", "kHanyuPinyin")

# First-slot letters that must hold whatever the source lists first
# (长 is listed as zhǎng, the shop's names mean cháng).
OVERRIDES = {
    "中": "z",
    "国": "g",
    "行": "x",
    "长": "c",
    "乐": "l",
}

# Ideographs without any Mandarin reading in the source: metric unit characters, read as
# the Chinese name of the unit.
NO_READING = {
    "兙": "s",  # shíkè, decagram
    "兡": "b",  # bǎikè, hectogram
    "嗧": "j",  # jiālún, gallon
    "瓧": "s",  # shíwǎ, decagram
    "瓰": "f",  # fēnwǎ, decigram
    "瓱": "h",  # háowǎ, milligram
    "甅": "l",  # líwǎ, centigram
}
DEFAULT_LETTER = "x"

DEFAULT_SOURCES = (
    "/usr/share/unicode/Unihan_Readings.txt",
    "/usr/share/unicode/Unihan_Readings.txt.bz2",
)

LINE_CHARS = 32  # ideographs per output line (96 table characters)


def open_source(path):
    if path.endswith(".bz2"):
        return bz2.open(path, "rt", encoding="utf-8")
    return open(path, "rt", encoding="utf-8")


def readings(field, value):
    """The readings of one field value, in source order."""
    out = []
    for token in value.split():
        if field != "kMandarin":
            # "10028.100:zhōng,zhòng" / "1494.100:zhōng"
            if ":" not in token:
                continue
            token = token.split(":", 1)[1]
        out.extend(r for r in token.split(",") if r)
    return out


def first_letter(reading):
    base = unicodedata.normalize("NFD", reading)[0].lower()
    return base


def load(path):
    data = {}
    version = ""
    with open_source(path) as f:
        for line in f:
            if line.startswith("#"):
                if line.startswith("# Unicode version:"):
                    version = line.split(":", 1)[1].strip()
                continue
            parts = line.rstrip("\n").split("\t", 2)
            if len(parts) != 3 or parts[1] not in FIELDS:
                continue
            cp = int(parts[0][2:], 16)
            if FIRST <= cp <= LAST:
                data.setdefault(cp, {})[parts[1]] = parts[2]
    return data, version


def build(data):
    table = []
    fallbacks = []
    for cp in range(FIRST, LAST + 1):
        ch = chr(cp)
        fields = data.get(cp, {})
        letters = []
        for field in FIELDS:
            for r in readings(field, fields.get(field, "")):
                letter = first_letter(r)
                if letter not in letters:
                    letters.append(letter)
        if ch in OVERRIDES:
            first = OVERRIDES[ch]
        elif letters:
            first = letters[0]
        else:
            first = NO_READING.get(ch, DEFAULT_LETTER)
            fallbacks.append((ch, first))
        rest = [x for x in letters if x != first][: SLOTS - 1]
        slots = [first] + rest + [" "] * (SLOTS - 1 - len(rest))
        for s in slots:
            if s != " " and s not in LETTERS:
                sys.exit("U+%04X %s: letter %r outside a..z without i, u, v" % (cp, ch, s))
        table.append("".join(slots))
    return "".join(table), fallbacks


def render(table, version):
    lines = [
        "// Pinyin initials of U+4E00..U+9FA5, three slots per ideograph (see tools/gen_pinyin.py).",
        "// Generated from Unihan_Readings.txt%s; do not edit, run: python3 tools/gen_pinyin.py"
        % (" (Unicode %s)" % version if version else ""),
    ]
    step = LINE_CHARS * SLOTS
    for i in range(0, len(table), step):
        lines.append('"%s"' % table[i : i + step])
    return "\n".join(lines) + "\n"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description="Write the pinyin initials table.")
    ap.add_argument("source", nargs="?", help="Unihan_Readings.txt or .txt.bz2")
    ap.add_argument("-o", "--output", default=os.path.join(here, "..", "common", "pinyin_table.inc"))
    args = ap.parse_args()

    source = args.source
    if not source:
        source = next((p for p in DEFAULT_SOURCES if os.path.exists(p)), None)
        if not source:
            sys.exit("Unihan_Readings.txt not found; give its path")

    data, version = load(source)
    table, fallbacks = build(data)
    expected = (LAST - FIRST + 1) * SLOTS
    if len(table) != expected:
        sys.exit("table has %d characters, expected %d" % (len(table), expected))
    for ch, letter in fallbacks:
        print("no reading: U+%04X %s -> %s" % (ord(ch), ch, letter), file=sys.stderr)

    with open(args.output, "w", encoding="ascii", newline="\n") as f:
        f.write(render(table, version))


if __name__ == "__main__":
    main()
