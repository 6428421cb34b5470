#!/usr/bin/python3
"""Reads a DBF file with dbfread and prints what it found, one item a line:

    count N                      record count of the header
    date Y M D | date None       date of last update
    field NAME TYPE LENGTH DECIMALS
    live|deleted RAW... / VALUE...

RAW is each field's bytes and VALUE each field's parsed value in a plain
form (C: the text, N: '%.4f' or None, D: ISO date or None, L: True, False
or None), both in hex, '-' when empty. Live records come in file order, then
the deleted ones in file order.
"""
import sys

import dbfread


def plain(field, value):
    if value is None:
        return b'None'
    if field.type == 'C':
        return value.encode('latin-1')
    if field.type == 'N':
        return ('%.4f' % value).encode()
    if field.type == 'D':
        return value.isoformat().encode()
    return str(value).encode()


def hexed(data):
    return data.hex() or '-'


def main(path):
    raw = dbfread.DBF(path, raw=True, load=True, encoding='latin-1')
    parsed = dbfread.DBF(path, load=True, encoding='latin-1')
    print('count', raw.header.numrecords)
    date = raw.date
    print('date', *(('None',) if date is None else (date.year, date.month, date.day)))
    for f in raw.fields:
        print('field', f.name, f.type, f.length, f.decimal_count)
    for kind, raws, values in (('live', raw.records, parsed.records),
                               ('deleted', raw.deleted, parsed.deleted)):
        for r, v in zip(raws, values):
            fields = [hexed(r[f.name]) for f in raw.fields]
            plains = [hexed(plain(f, v[f.name])) for f in raw.fields]
            print(kind, *fields, '/', *plains)


if __name__ == '__main__':
    main(sys.argv[1])
