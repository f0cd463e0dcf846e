"""The one exception of the driver's operations, and the checks of
arguments made before a call."""

from __future__ import annotations

import ctypes
import operator
from typing import Optional, SupportsIndex

from . import _library
from .constants import ERROR_TEXT_SIZE, ErrorCode


def error_message(code: int) -> tuple[str, str]:
    """Mv_Get_ErrorMessage: the card's Czech caption and text of a code.
    An unknown code has texts too (the card's answer 25 is not raised)."""
    caption = ctypes.create_string_buffer(ERROR_TEXT_SIZE)
    text = ctypes.create_string_buffer(ERROR_TEXT_SIZE)
    _library.library().Mv_Get_ErrorMessage(int32(code, "code"), caption, text)
    return (caption.value.decode("utf-8", "replace"),
            text.value.decode("utf-8", "replace"))


class MvError(Exception):
    """A driver operation (or a scripting function) that answered a code
    other than 0.

    Attributes: ``operation`` (the C name, "Mv_Set_AO"), ``code`` (an
    ErrorCode when the header knows it, else the int), ``name``
    ("MV_ERR_INVALID_CHANNEL"), ``caption`` and ``text`` (the card's Czech
    texts, as Mv_Get_ErrorMessage gives them) and ``value``: the out-value
    the card still wrote with the code (the buffer level of an overflow
    answer of Mv_Get_Buffer_Status), else None.
    """

    def __init__(self, operation: str, code: int,
                 value: Optional[int] = None) -> None:
        self.operation = operation
        try:
            self.code: int = ErrorCode(code)
            self.name = ErrorCode(code).c_name
        except ValueError:
            self.code = code
            self.name = f"MV_ERR_{code}"
        self.caption, self.text = error_message(code)
        self.value = value
        super().__init__(f"{operation} failed with code {code}: "
                         f"{self.caption}: {self.text} ({self.name})")

    def __reduce__(self) -> tuple[type, tuple[str, int, Optional[int]]]:
        return (MvError, (self.operation, int(self.code), self.value))


def check(operation: str, code: int) -> None:
    """Raises MvError unless code is 0."""
    if code != 0:
        raise MvError(operation, code)


def _integer(value: SupportsIndex, what: str, low: int, high: int) -> int:
    if isinstance(value, bool):
        # True is an int to Python, never a number a caller meant.
        raise TypeError(f"{what} must be an integer, not bool")
    try:
        number = operator.index(value)
    except TypeError:
        raise TypeError(f"{what} must be an integer, not "
                        f"{type(value).__name__}") from None
    if not low <= number <= high:
        raise ValueError(f"{what} is {number}, outside {low} to {high}")
    return number


def int32(value: SupportsIndex, what: str) -> int:
    """value as a signed 32-bit argument; ValueError outside its range."""
    return _integer(value, what, -2**31, 2**31 - 1)


def uint32(value: SupportsIndex, what: str) -> int:
    """value as an unsigned 32-bit argument; ValueError outside it."""
    return _integer(value, what, 0, 2**32 - 1)


def in_range(value: SupportsIndex, what: str, low: int, high: int) -> int:
    """value checked against the range the header states."""
    return _integer(value, what, low, high)


def flag(value: bool | int, what: str) -> int:
    """A 0/1 switch: a bool, 0 or 1."""
    if isinstance(value, bool):
        return int(value)
    return _integer(value, what, 0, 1)


def text(value: str, what: str) -> bytes:
    """A text argument in UTF-8; ValueError for an embedded NUL, which the
    card would read as the text's end."""
    if not isinstance(value, str):
        raise TypeError(f"{what} must be a str, not {type(value).__name__}")
    if "\0" in value:
        raise ValueError(f"{what} holds a NUL character: {value!r}")
    return value.encode("utf-8")
