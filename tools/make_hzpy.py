#!/usr/bin/python3
"""Generates resources/config/hzpy.ini: the pinyin initial of every Han character of the GBK code page.

Readings come from ICU's Han-Latin transliterator (`uconv`, Debian package icu-devtools). Surnames whose
surname reading differs from the common one get the surname initial, because initials are used to find
children by name. Run from anywhere:  /usr/bin/python3 tools/make_hzpy.py
"""
import os
import subprocess
import unicodedata

# Surname readings: 曾 Zeng, 单 Shan, 仇 Qiu, 解 Xie, 区 Ou, 查 Zha, 朴 Piao, 乐 Yue.
SURNAMES = {'曾': 'Z', '单': 'S', '仇': 'Q', '解': 'X', '区': 'O', '查': 'Z', '朴': 'P', '乐': 'Y'}


def gbk_han_characters():
    """Every Han character GBK can encode, in GBK code order."""
    found = []
    for lead in range(0x81, 0xFF):
        for trail in range(0x40, 0xFF):
            if trail == 0x7F:
                continue
            try:
                c = bytes((lead, trail)).decode('gbk')
            except UnicodeDecodeError:
                continue
            name = unicodedata.name(c, '')
            if name.startswith('CJK UNIFIED IDEOGRAPH') or name.startswith('CJK COMPATIBILITY IDEOGRAPH') \
                    or c == '\u3007':
                found.append(c)
    return found


def initials(characters):
    result = subprocess.run(['uconv', '-f', 'utf-8', '-t', 'utf-8', '-x', 'Han-Latin; Latin-ASCII'],
                            input='\n'.join(characters) + '\n', capture_output=True, text=True, check=True)
    readings = result.stdout.split('\n')[:len(characters)]
    table = {}
    for c, reading in zip(characters, readings):
        reading = reading.strip()
        if reading and reading[0].isascii() and reading[0].isalpha():
            table[c] = reading[0].upper()
    # Compatibility ideographs have no reading of their own: use the unified character they stand for.
    for c in characters:
        unified = unicodedata.normalize('NFKC', c)
        if c not in table and unified in table:
            table[c] = table[unified]
    table.update(SURNAMES)
    return table


def main():
    characters = gbk_han_characters()
    table = initials(characters)
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'resources', 'config', 'hzpy.ini')
    with open(target, 'w', encoding='utf-8', newline='\n') as out:
        out.write('[hzpy]\n')
        for c in characters:
            if c in table:
                out.write(f'{c}={table[c]}\n')
    print(f'{len(table)} of {len(characters)} characters written to {os.path.normpath(target)}')


if __name__ == '__main__':
    main()
