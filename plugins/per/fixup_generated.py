#!/usr/bin/python3
"""Adapts asn2wrs output to the field conventions of the message plug-ins.

asn2wrs names the field of a named bit <proto>.<BitStringType>.<bit>, gives unnamed bits that
precede named ones a "spare" field, and hands the named bits to dissect_per_bit_string, which
adds them under the bit string but in a buffer of its own, away from the message's bytes. Here
a named bit's filter name is <proto>.<bit>, unnamed bits get no field, and the named bits go to
its_dissect_per_named_bit_string (per/named_bits.h), which shows them the same way at the
bytes of the bit string, under the subtree asn2wrs gives the bit string's type. The subtree
array also has to start with the PDU types' subtrees (right after the protocol's own). An INTEGER's named numbers name a few of its values only, so
a value without a name is shown as the plain number rather than as "Unknown". (The calls of the
other PER routines we have routines for are steered to ours by message-template.c.in.)

usage: fixup_generated.py <proto> <input.c> <output.c> <PDU type>...
"""

import re
import sys


def fail(message):
    sys.stderr.write("fixup_generated.py: %s\n" % message)
    sys.exit(1)


def declaration(kind, name):
    """A generated field or subtree variable: "static int hf_x = -1;" and "static gint ett_x = -1;"
    (asn2wrs of 4.0), "static int hf_x;" and "static int ett_x;" (4.2 on)."""
    kinds = "(?:gint|int)" if kind == "gint" else kind
    return r"static %s %s(?: = -1)?;" % (kinds, name)


def drop_spare_bits(text, proto):
    """Removes the fields asn2wrs invents for unnamed bits ("spare_bitN"); their entries in the
    named-bit tables stay, as NULL, so that every other entry keeps its bit number."""
    spare = r"hf_%s_\w+_spare_bit\d+" % proto
    names = set(re.findall(spare, text))
    if not names:
        fail("no spare-bit field found")
    for name in names:
        text, declared = re.subn(r"^%s.*\n" % declaration("int", name), "", text, flags=re.M)
        if declared != 1:
            fail("the declaration of %s not found once" % name)
        text, registered = re.subn(r"^    \{ &%s,\n(?:.*\n)*?.*HFILL \}\},\n" % name, "", text, flags=re.M)
        if registered != 1:
            fail("the registration of %s not found once" % name)
        text, tabled = re.subn(r"^  &%s,\n" % name, "  NULL,\n", text, flags=re.M)
        if tabled == 0:
            fail("%s not found in a named-bit table" % name)
    if re.search(spare, text):
        fail("a spare-bit field is still referenced")
    return text, len(names)


def rename_named_bits(text, proto):
    """<proto>.<Type>.<bit> becomes <proto>.<bit>, the bit's name as written (its label)."""
    entry = re.compile(r'(\{ "(?P<label>[^"]+)", )"%s\.[A-Z][\w-]*\.(?P<rest>[^"]+)"' % proto)

    def rename(match):
        return '%s"%s.%s"' % (match.group(1), proto, match.group("label"))

    text, renamed = entry.subn(rename, text)
    if renamed == 0:
        fail("no field of a named bit found")
    return text, renamed


def named_bits_at_the_message_bytes(text, proto):
    """Bit strings with named bits are decoded by its_dissect_per_named_bit_string, which opens
    the named bits under the subtree of the bit string's own type."""
    tables = re.findall(r"^static int \* const (\w+_bits)\[\] = \{\n(?:.*\n)*?\};\n", text, flags=re.M)

    def call(match):
        subtree = "ett_%s_%s" % (proto, match.group("type"))
        if not re.search(r"^%s$" % declaration("gint", subtree), text, flags=re.M):
            fail("bit string %s has no subtree of its own" % match.group("type"))
        return "its_dissect_per_named_bit_string(%s, %s)" % (match.group("args"), subtree)

    text, calls = re.subn(r"dissect_per_bit_string\((?P<args>(?:[^;]*?),\s*(?P<type>\w+)_bits, \d+), NULL, NULL\)",
                          call, text)
    if calls == 0:
        fail("no call of dissect_per_bit_string with a named-bit table found")
    if re.search(r"dissect_per_bit_string\([^;]*_bits", text):
        fail("a named-bit table is still passed to dissect_per_bit_string")
    return text, len(tables), calls


def plain_unnamed_integers(text, proto):
    """Fields of INTEGER types with named numbers show unnamed values as numbers."""
    integers = re.findall(r"^dissect_%s_(\w+)\(.*\) \{\n(?:.*\n){0,2}?\s*offset = dissect_per_constrained_integer"
                          % proto, text, flags=re.M)
    count = 0
    for name in set(integers):
        if not re.search(r"VALS(?:64)?\(%s_%s_vals\)" % (proto, name), text):
            continue  # no named numbers, or no field of this plug-in's PDU shows them
        text, n = re.subn(r"BASE_DEC(\|BASE_VAL64_STRING)?, (VALS(?:64)?\(%s_%s_vals\))" % (proto, name),
                          r"BASE_DEC\1|BASE_SPECIAL_VALS, \2", text)
        if n == 0:
            fail("the field of INTEGER %s with named numbers not found" % name)
        count += n
    if count == 0:
        fail("no field of an INTEGER with named numbers found")
    return text, count


def pdu_subtrees_first(text, proto, pdus):
    """Moves the PDU types' subtrees right behind the protocol's own one, in the order given."""
    anchor = "static gint *const subtrees[] = {\n  &ett_%s,\n" % proto
    if text.count(anchor) != 1:
        fail("protocol subtree entry not found once in the subtree array")
    lines = ""
    for pdu in pdus:
        line = "    &ett_%s_%s,\n" % (proto, pdu.replace("-", "_"))
        if text.count(line) != 1:
            fail("subtree of PDU %s not found once" % pdu)
        text = text.replace(line, "")
        lines += line
    return text.replace(anchor, anchor + lines)


def main(argv):
    if len(argv) < 5:
        fail("usage: fixup_generated.py <proto> <input.c> <output.c> <PDU type>...")
    proto, source, target, pdus = argv[1], argv[2], argv[3], argv[4:]
    with open(source) as f:
        text = f.read()
    text, _ = drop_spare_bits(text, proto)
    text, renamed = rename_named_bits(text, proto)
    named_bits = len(re.findall(r"^  &hf_%s_\w+,\n" % proto,
                                "".join(re.findall(r"^static int \* const \w+_bits\[\] = \{\n(?:.*\n)*?\};\n", text, flags=re.M)),
                                flags=re.M))
    if renamed != named_bits:
        fail("%d named bits but %d of their fields renamed" % (named_bits, renamed))
    text, tables, calls = named_bits_at_the_message_bytes(text, proto)
    if tables != calls:
        fail("%d named-bit tables but %d bit-string calls using them" % (tables, calls))
    text, _ = plain_unnamed_integers(text, proto)
    text = pdu_subtrees_first(text, proto, pdus)
    with open(target, "w") as f:
        f.write(text)


if __name__ == "__main__":
    main(sys.argv)
