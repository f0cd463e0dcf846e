"""What the package keeps for every open device: its data request (whose
C callback must live as long as the card may call it) and the exception a
callback raised. Devices still open at interpreter exit are stopped and
closed before the interpreter ends the threads that deliver to them."""

from __future__ import annotations

import atexit
import ctypes
import threading
from typing import Callable, Optional

import numpy as np
import numpy.typing as npt

from . import _library

BlockCallback = Callable[[npt.NDArray[np.uint32]], object]

# Set on a thread while it runs a data callback: what must not wait for
# that thread (closing a device in its __del__) is left for later.
_in_callback = threading.local()


def in_callback() -> bool:
    """Whether the calling thread is inside a data callback."""
    return bool(getattr(_in_callback, "active", False))


class Request:
    """A data callback registered with the card."""

    def __init__(self, name: str, callback: BlockCallback,
                 copy: bool) -> None:
        self.name = name
        self.callback = callback
        self.copy = copy
        self.error: Optional[BaseException] = None
        self.dropped = 0
        self.blocks = 0
        self.c_callback = _library.DataCallbackType(self._deliver)

    def _deliver(self, _reserved1: int, _reserved2: int,
                 address: Optional[int], count: int) -> None:
        # Runs on the card's thread (or the thread advancing a virtual
        # clock). Nothing may escape into ctypes, which would only print it.
        if self.error is not None:
            self.dropped += 1
            return
        _in_callback.active = True
        try:
            block: npt.NDArray[np.uint32]
            if count and address:
                block = np.frombuffer(
                    memoryview((ctypes.c_uint32 * count).from_address(
                        address)), dtype=np.uint32)
                if self.copy:
                    block = block.copy()
                else:
                    block.flags.writeable = False
            else:
                block = np.zeros(0, dtype=np.uint32)
            self.blocks += 1
            self.callback(block)
        except BaseException as error:  # noqa: B902 - kept for the caller
            error.add_note(f"raised by the data callback of {self.name} on "
                           "the card's thread; its later blocks were dropped")
            self.error = error
        finally:
            _in_callback.active = False

    def take_error(self) -> Optional[BaseException]:
        error, self.error = self.error, None
        return error


class State:
    """One open device as the package knows it."""

    def __init__(self, handle: int, name: str) -> None:
        self.handle = handle
        self.name = name
        self.open = True
        self.request: Optional[Request] = None
        # A callback's exception outlives its request until raised.
        self.error: Optional[BaseException] = None

    def take_error(self) -> Optional[BaseException]:
        error = self.error
        if error is None and self.request is not None:
            error = self.request.take_error()
        self.error = None
        return error


lock = threading.RLock()
open_devices: dict[int, State] = {}
# Requests stopped from inside their own callback: the C trampoline is
# still running then, so it is never freed.
_retired: list[Request] = []


def register(state: State) -> None:
    with lock:
        open_devices[state.handle] = state


def end_request(state: State) -> None:
    """The card has stopped calling the request: drop it, keeping its
    pending exception."""
    with lock:
        request, state.request = state.request, None
        if request is None:
            return
        if request.error is not None and state.error is None:
            state.error = request.error
        if in_callback():
            _retired.append(request)


def forget(state: State) -> None:
    """The device is closed (by its close or by a reset of the card)."""
    end_request(state)
    with lock:
        state.open = False
        open_devices.pop(state.handle, None)


def forget_all() -> None:
    with lock:
        for state in list(open_devices.values()):
            forget(state)


# Exceptions of callbacks whose Device was garbage-collected unraised.
unraised: list[BaseException] = []


def pending_errors(states: Optional[list[State]] = None
                   ) -> list[BaseException]:
    """The exceptions the data callbacks raised, taken: those of the given
    devices (default: every open one) and of collected devices."""
    with lock:
        if states is None:
            states = list(open_devices.values())
        errors = unraised[:]
        unraised.clear()
    return errors + [error for error in (s.take_error() for s in states)
                     if error is not None]


@atexit.register
def _close_at_exit() -> None:
    # The interpreter ends any thread that enters it once it finalizes; the
    # card's thread would end inside a callback and the library would wait
    # for it for ever. Stop every request and close every device first.
    with lock:
        states = list(open_devices.values())
    if not states or _library._library is None:
        return
    library = _library._library
    for state in states:
        if state.request is not None:
            library.Mv_Stop_Buffer_Data_Request(state.handle)
        library.Mv_Close_Driver(state.handle)
        forget(state)
