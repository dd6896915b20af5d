#!/usr/bin/env python3
"""read_snmp_options.py OPTIONS TABLES: reads a Telegraf SNMP options text
with tomllib and checks its layout: spec.instances["inputs.snmp"].options
holding only a "table" list (and optionally "field"), each table with name,
oid, index_as_tag and its fields; the table names are those of the TABLES
file (one a line), in that order. Exits 1 with a message otherwise."""
import sys
import tomllib


def check_field(f):
    assert set(f) <= {"name", "oid", "is_tag", "conversion"}, f
    assert isinstance(f["name"], str) and isinstance(f["oid"], str), f
    assert all(p.isdigit() for p in f["oid"].split(".")), f
    assert f.get("is_tag", True) is True, f
    assert f.get("conversion", "ipaddr") in ("ipaddr", "hwaddr"), f


def main():
    with open(sys.argv[1], "rb") as fh:
        doc = tomllib.load(fh)
    tables = open(sys.argv[2]).read().split()
    assert list(doc) == ["spec"], list(doc)
    assert list(doc["spec"]) == ["instances"]
    assert list(doc["spec"]["instances"]) == ["inputs.snmp"]
    options = doc["spec"]["instances"]["inputs.snmp"]["options"]
    assert set(options) <= {"table", "field"}, set(options)
    for f in options.get("field", []):
        check_field(f)
    got = [t["name"] for t in options["table"]]
    assert got == tables, (got, tables)
    for t in options["table"]:
        assert set(t) <= {"name", "oid", "index_as_tag", "field"}, t
        assert t["index_as_tag"] is True
        for f in t.get("field", []):
            check_field(f)
            assert f["oid"].startswith(t["oid"] + "."), (t["oid"], f)


if __name__ == "__main__":
    try:
        main()
    except AssertionError as e:
        print(f"read_snmp_options: {e}", file=sys.stderr)
        sys.exit(1)
