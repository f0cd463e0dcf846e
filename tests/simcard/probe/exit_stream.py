"""Ends the interpreter while the card's thread is inside a Python data
callback: python3 exit_stream.py LIBRARY. The callback sleeps in Python
when the main thread exits, so that the interpreter ends that thread when
it wakes. Prints "inside the callback" first; the process must then end."""
import ctypes
import sys
import threading
import time

library = ctypes.CDLL(sys.argv[1])
Callback = ctypes.CFUNCTYPE(None, ctypes.c_uint32, ctypes.c_uint32,
                            ctypes.POINTER(ctypes.c_uint32), ctypes.c_uint32)
inside = threading.Event()


def on_block(number, lost, samples, count):
    if number == 1:
        inside.set()
        time.sleep(0.3)


callback = Callback(on_block)
handle = ctypes.c_int32()
rate = ctypes.c_double(100000)
steps = [
    library.Mv_Init_Driver(ctypes.byref(handle), b"EXAM_GENERATE"),
    library.Mv_Config_Acquisition(handle, 0, 0, 0, 1),
    library.Mv_Config_Timing_Acquisition(handle, ctypes.byref(rate), None),
    library.Mv_Start_Buffer_Data_Request(handle, callback, 1, 100, None),
    library.Mv_Start_Acquisition(handle, 2),
]
if any(steps):
    sys.exit("steps answered %s" % steps)
if not inside.wait(10):
    sys.exit("no block came")
print("inside the callback", flush=True)
