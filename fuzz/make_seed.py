#!/usr/bin/env python3
"""Writes a seed for a target that takes its choices with FuzzedDataProvider.

  make_seed.py OUT BODY CHOICE...

BODY is a file whose bytes the target consumes from the front (the file it
stores, '-' for none); each CHOICE is VALUE:BYTES[:MIN], one Consume call in
the order the target makes them: ConsumeBool and a range of up to 256 values
take 1 byte, ConsumeIntegral<uint16_t> 2, ConsumeIntegral<int32_t> 4 (with
MIN -2147483648). The provider reads VALUE - MIN, the range's offset.
The provider takes the choices from the end of the input, the first one
last, each with its first byte read as the most significant.
"""
import sys


def encode(body, choices):
    tail = bytearray()
    for value, width in choices:
        tail += value.to_bytes(width, "big")
    return bytes(body) + bytes(reversed(tail))


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    body = b"" if argv[2] == "-" else open(argv[2], "rb").read()
    choices = []
    for choice in argv[3:]:
        value, width, *least = choice.split(":")
        offset = int(value, 0) - (int(least[0], 0) if least else 0)
        choices.append((offset, int(width)))
    with open(argv[1], "wb") as out:
        out.write(encode(body, choices))


if __name__ == "__main__":
    main(sys.argv)
