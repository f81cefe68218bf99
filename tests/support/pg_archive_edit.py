#!/usr/bin/env python3
"""Rewrites one field of one table-of-contents entry of a pg_dump custom-format archive, the way a hostile backup
would be made: tests use it to plant statements in an index definition or a COPY statement.

    pg_archive_edit.py IN OUT KIND TAG FIELD VALUE

KIND and TAG pick the first entry (e.g. "INDEX" "ix_jfjl_lsh"); FIELD is defn, dropStmt or copyStmt; "{original}"
in VALUE stands for the field's text as it was. The data offsets that follow the table of contents are moved by the
change in its length.
"""
import sys


class Reader:
    def __init__(self, data, int_size, off_size):
        self.data, self.pos, self.int_size, self.off_size = data, 0, int_size, off_size

    def byte(self):
        value = self.data[self.pos]
        self.pos += 1
        return value

    def integer(self):
        sign = self.byte()
        value = 0
        for i in range(self.int_size):
            value |= self.byte() << (8 * i)
        return -value if sign else value

    def string(self):
        length = self.integer()
        if length < 0:
            return None
        value = self.data[self.pos:self.pos + length]
        self.pos += length
        return value

    def offset(self):
        flag = self.byte()
        value = int.from_bytes(self.data[self.pos:self.pos + self.off_size], "little")
        self.pos += self.off_size
        return flag, value


def write_int(value, int_size):
    return bytes([1 if value < 0 else 0]) + abs(value).to_bytes(int_size, "little")


def write_str(value, int_size):
    if value is None:
        return write_int(-1, int_size)
    return write_int(len(value), int_size) + value


def main():
    source, target, kind, tag, field, value = sys.argv[1:7]
    data = open(source, "rb").read()
    assert data[:5] == b"PGDMP", "not a custom-format archive"
    vmaj, vmin = data[5], data[6]
    assert (vmaj, vmin) >= (1, 14) and (vmaj, vmin) < (1, 15), "archive version %d.%d not handled" % (vmaj, vmin)
    int_size, off_size = data[8], data[9]
    reader = Reader(data, int_size, off_size)
    reader.pos = 11  # magic, version (3), int size, offset size, format
    reader.integer()  # compression
    for _ in range(7):  # creation time
        reader.integer()
    for _ in range(3):  # database name, server version, pg_dump version
        reader.string()
    toc_start = reader.pos

    fields = ["defn", "dropStmt", "copyStmt"]
    entries = []
    for _ in range(reader.integer()):
        entry = {"dump_id": reader.integer(), "had_dumper": reader.integer(), "tableoid": reader.string(),
                 "oid": reader.string(), "tag": reader.string(), "desc": reader.string(),
                 "section": reader.integer()}
        for name in fields + ["namespace", "tablespace", "tableam", "owner", "with_oids"]:
            entry[name] = reader.string()
        deps = []
        while True:
            dep = reader.string()
            if dep is None:
                break
            deps.append(dep)
        entry["deps"] = deps
        entry["offset"] = reader.offset()
        entries.append(entry)
    toc_end = reader.pos

    chosen = next((e for e in entries if e["desc"] == kind.encode() and e["tag"] == tag.encode()), None)
    assert chosen is not None, "no %s %s in the archive" % (kind, tag)
    assert field in fields
    chosen[field] = value.encode().replace(b"{original}", chosen[field] or b"")

    def serialise(shift):
        out = write_int(len(entries), int_size)
        for e in entries:
            out += write_int(e["dump_id"], int_size) + write_int(e["had_dumper"], int_size)
            for name in ["tableoid", "oid", "tag", "desc"]:
                out += write_str(e[name], int_size)
            out += write_int(e["section"], int_size)
            for name in fields + ["namespace", "tablespace", "tableam", "owner", "with_oids"]:
                out += write_str(e[name], int_size)
            for dep in e["deps"]:
                out += write_str(dep, int_size)
            out += write_str(None, int_size)
            flag, position = e["offset"]
            if flag == 2:  # K_OFFSET_POS_SET: data blocks move with the table of contents
                position += shift
            out += bytes([flag]) + position.to_bytes(off_size, "little")
        return out

    shift = len(serialise(0)) - (toc_end - toc_start)
    open(target, "wb").write(data[:toc_start] + serialise(shift) + data[toc_end:])


if __name__ == "__main__":
    main()
