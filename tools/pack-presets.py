#!/usr/bin/env python3
"""Packs the factory presets into the ZIP archive that the program embeds.

    pack-presets.py <source folder> <archive> <entry>...

The entries are written in the order given, which is the order in which the
program unpacks them. A name ending in "/" is a folder entry (empty, stored);
any other name is the file of that name under the source folder, deflated.
Times, attributes and compression are fixed, so the same files always give
the same archive.
"""
import sys
import zipfile

ENTRY_TIME = (2024, 1, 1, 0, 0, 0)
UNIX = 3
FOLDER_MODE = 0o040755
FILE_MODE = 0o100644
MSDOS_DIRECTORY = 0x10


def entry(name, mode, compression):
    info = zipfile.ZipInfo(name, date_time=ENTRY_TIME)
    info.create_system = UNIX
    info.external_attr = mode << 16
    info.compress_type = compression
    return info


def main(args):
    if len(args) < 3:
        sys.exit(__doc__)
    source, archive, names = args[0], args[1], args[2:]
    with zipfile.ZipFile(archive, "w") as zip_file:
        for name in names:
            if name.endswith("/"):
                info = entry(name, FOLDER_MODE, zipfile.ZIP_STORED)
                info.external_attr |= MSDOS_DIRECTORY
                zip_file.writestr(info, b"")
            else:
                with open(f"{source}/{name}", "rb") as f:
                    data = f.read()
                zip_file.writestr(entry(name, FILE_MODE, zipfile.ZIP_DEFLATED), data, compresslevel=9)


if __name__ == "__main__":
    main(sys.argv[1:])
