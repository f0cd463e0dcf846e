"""Ends the interpreter while the card hands blocks to a Python callback in
real time: python3 exit_stream.py LIBRARY. Prints "blocks N" before it
ends; the process must then end."""
import ctypes
import sys
import time

library = ctypes.CDLL(sys.argv[1])
Callback = ctypes.CFUNCTYPE(None, ctypes.c_uint32, ctypes.c_uint32,
                            ctypes.POINTER(ctypes.c_uint32), ctypes.c_uint32)
blocks = [0]


def on_block(number, lost, samples, count):
    blocks[0] += 1


callback = Callback(on_block)
handle = ctypes.c_int32()
rate = ctypes.c_double(500000)
steps = [
    library.Mv_Init_Driver(ctypes.byref(handle), b"EXAM_GENERATE"),
    library.Mv_Config_Acquisition(handle, 0, 0, 0, 1),
    library.Mv_Config_Timing_Acquisition(handle, ctypes.byref(rate), None),
    library.Mv_Start_Buffer_Data_Request(handle, callback, 1, 10, None),
    library.Mv_Start_Acquisition(handle, 2),
]
if any(steps):
    sys.exit("steps answered %s" % steps)
time.sleep(0.2)
print("blocks", blocks[0], flush=True)
