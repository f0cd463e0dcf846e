"""The morvik_vez01 data-acquisition card's driver library for Python.

Pure Python over ctypes, with NumPy arrays for sample blocks::

    import morvik_vez01 as mv

    with mv.Device("EXAM_GENERATE") as device:
        device.set_ao(0, 3000)
        print(device.get_single_acquisition(0))    # 3000: read back

Every operation of morvik_vez01.h is here: those that take a handle as
methods of Device (named after the operation: Mv_Set_AO is
Device.set_ao), the others as functions (driver_version, device_names,
type_info, ...). Out-values are returned; a code other than 0 raises
MvError, which carries the code, its MV_ERR_* name and the card's Czech
caption and text. Arguments are checked before the call: ValueError for a
channel or counter outside the header's range or an integer outside its C
type, TypeError for what is not an integer, ValueError for a text holding
a NUL character. The header's selectors and bits are enumerations
(ErrorCode, Irq, InputState, CounterStatus, Direction, Catalogue,
...).

morvik_vez01.sim is the simulated card's scripting interface
(morvik_vez01_sim.h); the pytest plugin (morvik_vez01.pytest_plugin,
active once the package is installed) gives every test a fresh card
through its fixture ``simcard``.

The library is found where MORVIK_VEZ01_LIBRARY names it, else through
pkg-config (morvik_vez01), else in the package's private folder
(/usr/lib/MULTIARCH/morvik-vez01-examples, /usr/local/... first); it is
loaded at the first call, and LibraryNotFoundError lists what was tried.
"""

from __future__ import annotations

from . import sim
from ._library import LibraryNotFoundError, NotSimulatedCardError
from .constants import (DRIVER_VERSION, ERROR_TEXT_SIZE, INFO_FIRST,
                        INFO_LAST, INFO_NAME_OFFSET, NAME_SIZE,
                        SAMPLE_CODE_MAX, Catalogue, CounterParameter,
                        CounterStatus, DeviceParameter, Direction,
                        ErrorCode, GeneratingStatus, InfoFlag, InputState,
                        Irq, Scan)
from .device import Device, Info
from .errors import MvError, error_message
from .info import (device_info, device_name, device_names, device_type,
                   device_types, driver_version, number_of_devices,
                   number_of_types, type_info, visual_administrate)

__version__ = "1.0.0"

__all__ = [
    "Catalogue", "CounterParameter", "CounterStatus", "DRIVER_VERSION", "Device",
    "DeviceParameter", "Direction", "ERROR_TEXT_SIZE", "ErrorCode",
    "GeneratingStatus", "INFO_FIRST", "INFO_LAST", "INFO_NAME_OFFSET",
    "Info", "InfoFlag", "InputState", "Irq", "LibraryNotFoundError",
    "MvError", "NAME_SIZE", "NotSimulatedCardError", "SAMPLE_CODE_MAX",
    "Scan", "device_info", "device_name", "device_names", "device_type",
    "device_types", "driver_version", "error_message", "number_of_devices",
    "number_of_types", "sim", "type_info", "visual_administrate",
]
