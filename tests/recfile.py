"""Record files for the Python tests: the values of density-1 records."""
import struct


def records(path):
    """The data records of a file of little-endian record pairs in the machine's
    order, each a list of the binary64 values of a density-1 record."""
    data = open(path, "rb").read()
    recs, at = [], 0
    while at < len(data):
        (n,) = struct.unpack_from("<i", data, at)
        recs.append(data[at + 4:at + 4 + n])
        at += n + 8
    return [list(struct.unpack("<%dd" % (len(r) // 8), r)) for r in recs[1::2]]


def card(day, gmt, delt, incday, solarc=""):
    """An input card with the fields in their columns."""
    return "%10s%5s%5s%10s%5s%10s\n" % ("", day, gmt, delt, incday, solarc)
