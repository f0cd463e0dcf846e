#!/usr/bin/env python3
"""list_devices: lists the device types the morvik_vez01 library knows,
each with its first few defined parameters (number, name, value and text),
and the device names registered with the administration tool. No device
is opened: the information operations need no handle.

    python3 list_devices.py [PARAMETERS]   (parameters shown per type,
                                            default 5)
"""
import sys

import morvik_vez01 as mv


def list_parameters(query, of, limit):
    """Prints the first `limit` parameters that the type or device
    defines."""
    for number in range(mv.INFO_FIRST, mv.INFO_LAST + 1):
        if limit <= 0:
            return
        info = query(of, number)
        if not info.flags:
            continue  # not defined here
        name = query(of, number + mv.INFO_NAME_OFFSET).text
        line = f"  {number:5d} {name} ="
        if mv.InfoFlag.NUMBER in info.flags:
            line += f" {info.value:g}"
        if mv.InfoFlag.TEXT in info.flags:
            line += f" [{info.text}]"
        print(line)
        limit -= 1


def main():
    limit = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    types = mv.device_types()
    print(f"{len(types)} device types")
    for type_name in types:
        print(f"type {type_name}")
        list_parameters(mv.type_info, type_name, limit)
    devices = mv.device_names()
    print(f"{len(devices)} registered devices")
    for name in devices:
        print(f"device {name}")
        # Not every driver describes its devices one by one: a refusal is
        # no reason to stop.
        try:
            list_parameters(mv.device_info, name, limit)
        except mv.MvError as error:
            print(f"  no parameters per device (code {error.code}: "
                  f"{error.text})")


if __name__ == "__main__":
    try:
        main()
    except mv.MvError as error:
        sys.exit(str(error))
