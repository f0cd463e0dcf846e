"""The operations that take no handle: the library's version, the device
types and registered devices and their numbered information, and the
card's administration window."""

from __future__ import annotations

import ctypes
from typing import SupportsIndex

from . import _library
from .constants import NAME_SIZE
from .device import Info, info_call
from .errors import MvError, int32, text


def _check(operation: str, code: int) -> None:
    if code != 0:
        raise MvError(operation, code)


def driver_version() -> int:
    """Mv_Driver_Version: major * 256 + minor (0x0107 is 1.07)."""
    version = ctypes.c_uint32()
    _check("Mv_Driver_Version",
           _library.library().Mv_Driver_Version(ctypes.byref(version)))
    return version.value


def _count(operation: str) -> int:
    count = ctypes.c_int32()
    _check(operation, getattr(_library.library(), operation)(
        ctypes.byref(count)))
    return count.value


def _name(operation: str, index: SupportsIndex) -> str:
    buffer = ctypes.create_string_buffer(NAME_SIZE)
    _check(operation, getattr(_library.library(), operation)(
        buffer, int32(index, "index")))
    return buffer.value.decode("utf-8", "replace")


def number_of_types() -> int:
    """Mv_Get_Number_Of_Types: how many device types the card knows."""
    return _count("Mv_Get_Number_Of_Types")


def device_type(index: SupportsIndex) -> str:
    """Mv_Get_DeviceType: the name of type index (from 0)."""
    return _name("Mv_Get_DeviceType", index)


def device_types() -> list[str]:
    """Every device type's name, in the card's order."""
    return [device_type(index) for index in range(number_of_types())]


def number_of_devices() -> int:
    """Mv_Get_Number_Of_Devices: how many devices are registered."""
    return _count("Mv_Get_Number_Of_Devices")


def device_name(index: SupportsIndex) -> str:
    """Mv_Get_DeviceName: the name of registered device index (from 0)."""
    return _name("Mv_Get_DeviceName", index)


def device_names() -> list[str]:
    """Every registered device's name, in the card's order."""
    return [device_name(index) for index in range(number_of_devices())]


def type_info(type_name: str, number: SupportsIndex) -> Info:
    """Mv_Get_Info_DeviceType: one numbered parameter of a type (1 to
    10000; + 10000 for its name)."""
    return info_call("Mv_Get_Info_DeviceType", text(type_name, "type name"),
                     number=number)


def device_info(device_name: str, number: SupportsIndex) -> Info:
    """Mv_Get_Info_DeviceName: as type_info for a registered device's
    type, and the device's own DeviceParameter numbers."""
    return info_call("Mv_Get_Info_DeviceName",
                     text(device_name, "device name"), number=number)


def visual_administrate() -> None:
    """Mv_Visual_Administrate: the card's administration window; returns
    when the user closes it (MvError NO_DISPLAY without a graphical
    session)."""
    _check("Mv_Visual_Administrate",
           _library.library().Mv_Visual_Administrate())
