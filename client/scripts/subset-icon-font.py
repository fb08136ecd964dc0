"""Cuts the icon font down to the glyphs the Client UI names, keeping the ligatures that reach
them and the font's variation axes.

usage: subset-icon-font.py <font in> <font out> <glyph name>...

Exits with status 1 and names the culprits when a name has no ligature in the font, so that a
misspelt or retired glyph fails the build instead of showing its name as text.
"""

import sys

from fontTools import subset
from fontTools.ttLib import TTFont


def ligature_subtables(font):
    """Every ligature substitution of the font, whether or not it is wrapped in an extension."""
    for lookup in font["GSUB"].table.LookupList.Lookup:
        for table in lookup.SubTable:
            if lookup.LookupType == 7:
                table = table.ExtSubTable
            if table.LookupType == 4:
                yield table


def keep_only_ligatures(font, names):
    """Drops every ligature whose text is not one of `names` and returns the glyph each name
    becomes. The subsetter keeps any ligature whose letters survive; since the kept names use
    most of the alphabet, that would be nearly every icon."""
    char_of = {glyph: chr(code) for code, glyph in font.getBestCmap().items()}
    found = {}
    for table in ligature_subtables(font):
        for first, ligatures in list(table.ligatures.items()):
            kept = []
            for ligature in ligatures:
                text = "".join(char_of.get(g, "\0") for g in [first, *ligature.Component])
                if text in names:
                    found[text] = ligature.LigGlyph
                    kept.append(ligature)
            if kept:
                table.ligatures[first] = kept
            else:
                del table.ligatures[first]
    return found


def main(source, target, names):
    names = set(names)
    font = TTFont(source)
    found = keep_only_ligatures(font, names)
    missing = sorted(names - found.keys())
    if missing:
        print(f"{source}: no glyph for {', '.join(missing)}", file=sys.stderr)
        return 1

    options = subset.Options()
    options.flavor = "woff2"
    options.layout_features = ["liga", "rlig"]
    options.notdef_outline = True
    options.hinting = False
    subsetter = subset.Subsetter(options)
    subsetter.populate(
        unicodes={ord(c) for name in names for c in name}, glyphs=sorted(set(found.values()))
    )
    subsetter.subset(font)
    font.flavor = "woff2"
    font.save(target)
    return 0


if __name__ == "__main__":
    if len(sys.argv) < 4:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3:]))
