#!/usr/bin/env python3
"""Makes the page's web fonts from Debian's Liberation faces (fonts-liberation2, SIL OFL 1.1).

usage: webfonts.py OUT.woff2 FAMILY SOURCE.ttf

Keeps the letters the game writes (printable ASCII and Latin-1), drops the hinting, and renames
the family to FAMILY: the licence lets a changed font travel only under a name of its own. The
font is written to a temporary file beside OUT and renamed into place once it is whole.
"""
import os
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

UNICODES = list(range(0x20, 0x7F)) + list(range(0xA0, 0x100)) + [0x2013, 0x2014, 0x2018, 0x2019,
                                                                   0x201C, 0x201D, 0x2026]


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    out, family, source = argv[1:]
    try:
        font = TTFont(source)
    except Exception as error:  # the file is missing or no font
        sys.stderr.write(f"webfonts.py: cannot read the font {source}: {error}\n")
        return 1
    options = subset.Options()
    options.flavor = "woff2"
    options.hinting = False
    options.desubroutinize = True
    options.name_IDs = ["*"]
    options.name_languages = [0x409]
    options.drop_tables += ["FFTM"]  # the font editor's timestamps
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=UNICODES)
    subsetter.subset(font)

    names = font["name"]
    style = names.getDebugName(2) or "Regular"
    full = family if style == "Regular" else f"{family} {style}"
    for record in list(names.names):
        # The family, the full and the PostScript names, and the unique ID, all named anew;
        # copyright, licence and vendor stay as they are.
        if record.nameID in (1, 4, 16, 17, 18, 21, 22):
            names.removeNames(nameID=record.nameID)
    for name_id, text in ((1, family), (4, full), (3, f"Quillmoor: {full}"),
                          (6, full.replace(" ", "-"))):
        names.setName(text, name_id, 3, 1, 0x409)

    temporary = f"{out}.tmp"
    try:
        font.flavor = "woff2"
        font.save(temporary)
        os.replace(temporary, out)
    except OSError as error:
        sys.stderr.write(f"webfonts.py: cannot write {out}: {error}\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
