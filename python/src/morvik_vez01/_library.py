"""Finding and loading the driver library, and the C signatures of its
operations."""

from __future__ import annotations

import ctypes
import os
import shutil
import subprocess
import sysconfig
import threading
from typing import Optional

LIBRARY_FILE = "libmorvik_vez01.so"
PACKAGE_FOLDER = "morvik-vez01-examples"
ENVIRONMENT_VARIABLE = "MORVIK_VEZ01_LIBRARY"

DataCallbackType = ctypes.CFUNCTYPE(None, ctypes.c_uint32, ctypes.c_uint32,
                                    ctypes.c_void_p, ctypes.c_uint32)

_i32 = ctypes.c_int32
_u32 = ctypes.c_uint32
_i64 = ctypes.c_int64
_f64 = ctypes.c_double
_size = ctypes.c_size_t
_text = ctypes.c_char_p
_void_p = ctypes.c_void_p
_p_i32 = ctypes.POINTER(ctypes.c_int32)
_p_u32 = ctypes.POINTER(ctypes.c_uint32)
_p_f64 = ctypes.POINTER(ctypes.c_double)

# Every operation of morvik_vez01.h: its argument types (all return int32).
OPERATIONS: dict[str, list[type]] = {
    "Mv_Init_Driver": [_p_i32, _text],
    "Mv_Close_Driver": [_i32],
    "Mv_Get_ErrorMessage": [_i32, _void_p, _void_p],
    "Mv_Driver_Version": [_p_u32],
    "Mv_Get_Parameters": [_i32, _i32, _p_f64, _void_p, _p_i32],
    "Mv_Set_Parameters": [_i32, _i32, _p_f64, _text],
    "Mv_Visual_Parameters": [_i32],
    "Mv_Visual_Administrate": [],
    "Mv_Get_Number_Of_Types": [_p_i32],
    "Mv_Get_DeviceType": [_void_p, _i32],
    "Mv_Get_Info_DeviceType": [_text, _i32, _p_f64, _void_p, _p_i32],
    "Mv_Get_Number_Of_Devices": [_p_i32],
    "Mv_Get_DeviceName": [_void_p, _i32],
    "Mv_Get_Info_DeviceName": [_text, _i32, _p_f64, _void_p, _p_i32],
    "Mv_Config_Generating": [_i32, _i32, _i32, _i32, _i32],
    "Mv_Config_Timing_Generating": [_i32, _p_f64, _p_f64],
    "Mv_Config_Generating_Mode": [_i32, _i32, _i32, _i32],
    "Mv_Set_Buffer_Data": [_i32, _void_p, _u32, _p_u32],
    "Mv_Get_Generating_Status": [_i32, _i32, _p_u32],
    "Mv_Start_Generating": [_i32],
    "Mv_Stop_Generating": [_i32],
    "Mv_Set_AO": [_i32, _i32, _u32],
    "Mv_Config_Acquisition": [_i32, _i32, _i32, _i32, _i32],
    "Mv_Config_Timing_Acquisition": [_i32, _p_f64, _p_f64],
    "Mv_Start_Acquisition": [_i32, _i32],
    "Mv_Stop_Acquisition": [_i32],
    "Mv_Start_Buffer_Data_Request": [_i32, DataCallbackType, _i32, _u32,
                                     _void_p],
    "Mv_Start_Buffer_Data_Request_Sync": [_i32, DataCallbackType, _i32, _u32,
                                          _void_p],
    "Mv_Stop_Buffer_Data_Request": [_i32],
    "Mv_Get_Buffer_Status": [_i32, _p_u32],
    "Mv_Get_Buffer_Data": [_i32, _void_p, _u32, _p_u32],
    "Mv_Get_State_Buffer_Data_Input": [_i32, _p_u32],
    "Mv_Get_SingleAcquisition": [_i32, _i32, _p_u32],
    "Mv_Config_DIO": [_i32, _i32, _i32],
    "Mv_Get_DI": [_i32, _i32, _p_u32],
    "Mv_Set_DO": [_i32, _i32, _u32],
    "Mv_Start_Counter": [_i32, _i32],
    "Mv_Stop_Counter": [_i32, _i32],
    "Mv_Save_StartStop_Counter": [_i32],
    "Mv_Load_Counter": [_i32, _i32],
    "Mv_Get_Counter": [_i32, _i32, _p_u32, _i32, _i32],
    "Mv_Set_Counter": [_i32, _i32, _p_u32, _i32],
    "Mv_Save_Counter": [_i32],
    "Mv_Set_Counter_Parameters": [_i32, _i32, _i32, _i32],
    "Mv_Save_Counter_Parameters": [_i32],
    "Mv_Load_Counter_Status": [_i32],
    "Mv_Get_Counter_Status": [_i32, _i32, _p_u32],
    "Mv_Config_ScanCounter": [_i32, _i32, _i32],
    "Mv_Config_Ability_Generate_IRQ": [_i32, _i32, _u32],
    "Mv_Config_IRQTimer": [_i32, _p_f64, _p_f64],
    "Mv_Wait_For_IRQ": [_i32, _i32, _p_u32, _p_u32],
}


class MvSimOutputState(ctypes.Structure):
    _fields_ = [("running", _i32), ("armed", _i32), ("repeated", _i32),
                ("played", ctypes.c_uint64), ("queued", ctypes.c_uint64),
                ("taken", ctypes.c_uint64), ("underruns", ctypes.c_uint64)]


class MvSimInputSignal(ctypes.Structure):
    _fields_ = [("kind", _text), ("amplitude", _f64), ("offset", _f64),
                ("frequency", _f64), ("seed", ctypes.c_uint64)]


class MvSimChannelSignal(ctypes.Structure):
    _fields_ = [("kind", _text), ("amplitude", _f64), ("offset", _f64),
                ("frequency", _f64), ("phase", _f64),
                ("seed", ctypes.c_uint64)]


class MvSimImpairments(ctypes.Structure):
    _fields_ = [("noiseRms", _f64), ("drift", _f64), ("gainError", _f64),
                ("loopDelay", _i64), ("loopAttenuation", _f64),
                ("clockPpm", _f64)]


class MvSimInputState(ctypes.Structure):
    _fields_ = [("running", _i32), ("requestActive", _i32),
                ("acquired", ctypes.c_uint64), ("pending", ctypes.c_uint64),
                ("blocksDelivered", ctypes.c_uint64),
                ("samplesLost", ctypes.c_uint64)]


class MvSimInterruptCounts(ctypes.Structure):
    _fields_ = [("raised", ctypes.c_uint64), ("taken", ctypes.c_uint64),
                ("merged", ctypes.c_uint64)]


class MvSimError(ctypes.Structure):
    _fields_ = [("code", _i32), ("caption", _text), ("text", _text)]


class MvSimKey(ctypes.Structure):
    _fields_ = [("name", _text), ("form", _i32), ("kinds", _i32),
                ("required", _i32), ("min", _f64), ("max", _f64),
                ("maxItems", _i32), ("choices", _text), ("fallback", _text),
                ("help", _text), ("rule", _text), ("ruleCzech", _text)]


class MvSimDeviceEntry(ctypes.Structure):
    _fields_ = [("name", _text), ("type", _text), ("kind", _text)]


class MvSimTypeEntry(ctypes.Structure):
    _fields_ = [("name", _text), ("kind", _text)]


# The scripting interface of morvik_vez01_sim.h: (result, arguments).
SIM_FUNCTIONS: dict[str, tuple[Optional[type], list[type]]] = {
    "mvSimVersion": (_i32, []),
    "mvSimKeyEntry": (_i32, [_i32, ctypes.POINTER(MvSimKey)]),
    "mvSimFindKey": (_i32, [_text, ctypes.POINTER(MvSimKey)]),
    "mvSimCheckValue": (_i32, [_text, _text, _void_p, _size]),
    "mvSimOutValues": (_size, [_text, _void_p, _size]),
    "mvSimOpenDevices": (_i32, []),
    "mvSimUnplug": (_i32, [_text]),
    "mvSimReplug": (_i32, [_text]),
    "mvSimIsUnplugged": (_i32, [_text]),
    "mvSimConfigLoad": (_i32, [_text, _text, ctypes.POINTER(_void_p),
                               _void_p, _size]),
    "mvSimConfigFree": (None, [_void_p]),
    "mvSimConfigDevice": (_i32, [_void_p, _i32,
                                 ctypes.POINTER(MvSimDeviceEntry)]),
    "mvSimConfigType": (_i32, [_void_p, _i32, ctypes.POINTER(MvSimTypeEntry)]),
    "mvSimConfigTypeInfo": (_i32, [_void_p, _text, _i32, _p_f64, _void_p,
                                   _p_i32]),
    "mvSimConfigDeviceError": (_size, [_void_p, _text, _void_p, _size]),
    "mvSimCheckConfig": (_i32, [_text, _text, _void_p, _size]),
    "mvSimReset": (_i32, [_text, _void_p, _size]),
    "mvSimResetFromEnvironment": (_i32, [_void_p, _size]),
    "mvSimResetAsFile": (_i32, [_text, _text, _void_p, _size]),
    "mvSimConfigFilePath": (_size, [_void_p, _size]),
    "mvSimUserConfigFilePath": (_size, [_void_p, _size]),
    "mvSimIsValidDeviceName": (_i32, [_text]),
    "mvSimDeviceSettingsError": (_size, [_text, _void_p, _size]),
    "mvSimUseVirtualClock": (None, []),
    "mvSimUseRealClock": (_i32, [_f64]),
    "mvSimAdvanceNs": (_i32, [_i64]),
    "mvSimAdvanceMs": (_i32, [_f64]),
    "mvSimNowNs": (_i64, []),
    "mvSimJournalCount": (_size, [_text]),
    "mvSimJournalText": (_size, [_text, _void_p, _size]),
    "mvSimClearJournal": (None, []),
    "mvSimAddFault": (_i32, [_text, _u32, _i32]),
    "mvSimAddSkip": (_i32, [_text, _u32]),
    "mvSimAddOverride": (_i32, [_text, _u32, _text, _i64]),
    "mvSimAddOverrideReal": (_i32, [_text, _u32, _text, _f64]),
    "mvSimClearScript": (None, []),
    "mvSimErrorEntry": (_i32, [_i32, ctypes.POINTER(MvSimError)]),
    "mvSimOutputState": (_i32, [_i32, ctypes.POINTER(MvSimOutputState)]),
    "mvSimOutputCode": (_i32, [_i32, _i32, _p_u32]),
    "mvSimSetInputSignal": (_i32, [_i32, ctypes.POINTER(MvSimInputSignal)]),
    "mvSimInputState": (_i32, [_i32, ctypes.POINTER(MvSimInputState)]),
    "mvSimSetChannelSignal": (_i32, [_i32, _i32,
                                     ctypes.POINTER(MvSimChannelSignal)]),
    "mvSimSetLoopback": (_i32, [_i32, _i32, _i32]),
    "mvSimSetImpairments": (_i32, [_i32, ctypes.POINTER(MvSimImpairments)]),
    "mvSimGetImpairments": (_i32, [_i32, ctypes.POINTER(MvSimImpairments)]),
    "mvSimOverRange": (_i32, [_i32, _i32, ctypes.POINTER(ctypes.c_uint64)]),
    "mvSimChannelSource": (_size, [_i32, _i32, _void_p, _size]),
    "mvSimDeliverInputBlock": (_i32, [_i32, _void_p, _u32]),
    "mvSimSetCounterValue": (_i32, [_i32, _i32, _u32]),
    "mvSimSetCounterRate": (_i32, [_i32, _i32, _f64]),
    "mvSimCounterValue": (_i32, [_i32, _i32, _p_u32]),
    "mvSimCounterRunning": (_i32, [_i32, _i32, _p_i32]),
    "mvSimCounterParameter": (_i32, [_i32, _i32, _i32, _p_i32]),
    "mvSimRaiseInterrupt": (_i32, [_i32, _u32]),
    "mvSimPendingInterrupts": (_i32, [_i32, _p_u32]),
    "mvSimWaitingCalls": (_i32, [_i32, _p_i32]),
    "mvSimInterruptCounts": (_i32, [_i32,
                                    ctypes.POINTER(MvSimInterruptCounts)]),
    "mvSimPublishNow": (None, []),
    "mvSimMonitorSegmentPath": (_size, [_void_p, _size]),
}


class LibraryNotFoundError(OSError):
    """No driver library could be loaded; the message lists every place
    that was tried and why each failed."""


class NotSimulatedCardError(AttributeError):
    """The loaded library is not the simulated card: it lacks the
    scripting interface of morvik_vez01_sim.h."""


def _candidates() -> list[tuple[str, str]]:
    """The files to try, each with the way it was found."""
    named = os.environ.get(ENVIRONMENT_VARIABLE)
    if named:
        # The user named the library: nothing else is tried.
        return [(named, ENVIRONMENT_VARIABLE)]
    found: list[tuple[str, str]] = []
    if shutil.which("pkg-config") is not None:
        answer = subprocess.run(
            ["pkg-config", "--variable=libdir", "morvik_vez01"],
            capture_output=True, text=True, check=False)
        if answer.returncode == 0 and answer.stdout.strip():
            found.append((os.path.join(answer.stdout.strip(), LIBRARY_FILE),
                          "pkg-config morvik_vez01"))
        else:
            found.append(("", "pkg-config knows no package morvik_vez01"))
    else:
        found.append(("", "pkg-config is not installed"))
    multiarch = sysconfig.get_config_var("MULTIARCH") or ""
    for prefix in ("/usr/local", "/usr"):
        folder = os.path.join(prefix, "lib", multiarch, PACKAGE_FOLDER)
        found.append((os.path.join(folder, LIBRARY_FILE),
                      "the package's private folder"))
    return found


def _load() -> ctypes.CDLL:
    tried: list[str] = []
    for path, how in _candidates():
        if not path:
            tried.append(how)
            continue
        if not os.path.isfile(path):
            tried.append(f"{path} ({how}): no such file")
            continue
        try:
            library = ctypes.CDLL(os.path.abspath(path))
        except OSError as error:
            tried.append(f"{path} ({how}): {error}")
            continue
        _declare(library)
        return library
    raise LibraryNotFoundError(
        "the morvik_vez01 driver library was not found; tried:\n  "
        + "\n  ".join(tried)
        + f"\nInstall the package morvik-vez01-examples, or set "
        f"{ENVIRONMENT_VARIABLE} to the library file.")


def _declare(library: ctypes.CDLL) -> None:
    for name, arguments in OPERATIONS.items():
        function = getattr(library, name)
        function.argtypes = arguments
        function.restype = _i32
    for name, (result, arguments) in SIM_FUNCTIONS.items():
        function = getattr(library, name, None)
        if function is not None:
            function.argtypes = arguments
            function.restype = result


_lock = threading.Lock()
_library: Optional[ctypes.CDLL] = None


def library() -> ctypes.CDLL:
    """The loaded library, loaded at the first call."""
    global _library
    if _library is None:
        with _lock:
            if _library is None:
                _library = _load()
    return _library


def sim_function(name: str) -> "ctypes._NamedFuncPointer":
    """A function of the scripting interface; NotSimulatedCardError when the
    library has none (a real card's driver)."""
    function = getattr(library(), name, None)
    if function is None:
        raise NotSimulatedCardError(
            f"{name}: the loaded driver library is not the simulated card")
    return function  # type: ignore[no-any-return]
