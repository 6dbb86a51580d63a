#!/usr/bin/env python3
"""Turns a libhyphen pattern file into the C++ table of the hyphenator.

Usage: gen_hyphenation_patterns.py INPUT.dic OUTPUT.inc

The input's first line names its encoding and header lines (LEFTHYPHENMIN,
RIGHTHYPHENMIN, ...) set libhyphen's options; both are skipped, since the
hyphenator applies its own minimums. Every other line is one Liang pattern:
letters with digits between them ("a2ch4", ".ad4der"). The table keeps the
letters and the digits apart, sorted by the letters' UTF-8 bytes, so that the
matcher can binary-search it and stop as soon as no pattern starts with what
it has read.
"""
import sys


def split_pattern(pattern):
    letters = []
    values = []
    pending = '0'
    for ch in pattern:
        if ch.isdigit():
            pending = ch
        else:
            values.append(pending)
            letters.append(ch)
            pending = '0'
    values.append(pending)
    return ''.join(letters), ''.join(values)


def c_string(text):
    out = []
    for byte in text.encode('utf-8'):
        if 0x20 <= byte < 0x7f and chr(byte) not in '"\\?':
            out.append(chr(byte))
        else:
            out.append('\\%03o' % byte)
    return '"' + ''.join(out) + '"'


def main():
    source, target = sys.argv[1], sys.argv[2]
    with open(source, encoding='utf-8') as f:
        lines = [line.strip() for line in f]
    patterns = {}
    for line in lines[1:]:
        if not line or line.startswith('%') or line.split(' ')[0].isupper():
            continue
        if '/' in line:  # non-standard hyphenation: not used by these patterns
            continue
        letters, values = split_pattern(line)
        patterns[letters] = values
    keys = sorted(patterns, key=lambda k: k.encode('utf-8'))
    longest = max(len(k) for k in keys)
    with open(target, 'w', encoding='utf-8') as out:
        out.write('// Generated from %s; do not edit.\n' % source.split('/')[-1])
        out.write('constexpr int kLongestPattern = %d;  // in code points\n' % longest)
        out.write('constexpr PatternEntry kPatterns[] = {\n')
        for k in keys:
            out.write('    {%s, %s},\n' % (c_string(k), c_string(patterns[k])))
        out.write('};\n')


if __name__ == '__main__':
    main()
