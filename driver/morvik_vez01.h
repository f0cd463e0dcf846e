/*
 * morvik_vez01.h - the interface of the morvik_vez01 driver library for the
 * multi-function data-acquisition card.
 *
 * Every operation returns a signed 32-bit error code: 0 means success, any
 * other value is a code that Mv_Get_ErrorMessage explains. Handles, counts and
 * codes are 32-bit integers; addresses are ordinary pointers. An argument
 * named "out..." is the address of a variable the library fills.
 *
 * For programs that load the library at run time, every operation also has a
 * function-pointer type named after it with the suffix _fn.
 */
#ifndef MORVIK_VEZ01_H
#define MORVIK_VEZ01_H

#include <stdint.h>

#if defined(MORVIK_VEZ01_BUILDING)
#define MV_API __attribute__((visibility("default")))
#else
#define MV_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Data callback of the continuous acquisition: the first two values are
   reserved, then the address of a block of samples and their number. A
   request that the card ends by itself (the device was unplugged) gets one
   last call with a null address, count 0 and the code as its second
   value. */
typedef void (*MvDataCallback)(uint32_t reserved1, uint32_t reserved2,
                               const uint32_t *samples, uint32_t count);

/* Counter parameters for Mv_Set_Counter_Parameters. */
enum {
  CNT_PAR_CMP0 = 1,     /* value of comparator 0 */
  CNT_PAR_CMP1 = 2,     /* value of comparator 1 */
  CNT_PAR_CMP0_IRQ = 3, /* 1: comparator 0 may raise an interrupt */
  CNT_PAR_CMP1_IRQ = 4, /* 1: comparator 1 may raise an interrupt */
  CNT_PAR_P5 = 5,       /* option word 5, kept by the card */
  CNT_PAR_P6 = 6,       /* option word 6, kept by the card */
  CNT_PAR_P9 = 9,       /* option word 9, kept by the card */
  CNT_PAR_RANGE = 10,   /* range of the counter: its maximum value */
  CNT_PAR_MODE = 11,    /* counting-mode word: mode code * 16 + 1 */
  CNT_PAR_P12 = 12      /* option word 12, kept by the card */
};

/* Bits of the interrupt mask (Mv_Config_Ability_Generate_IRQ) and of the
   status word that Mv_Wait_For_IRQ returns. Comparator k (0 or 1) of
   counter c (0 to MV_IRQ_CMP_COUNTERS - 1) has the bit
   MV_IRQ_CMP_FIRST << (c + MV_IRQ_CMP_STRIDE * k), that is bit number
   MV_IRQ_CMP_SHIFT + c + MV_IRQ_CMP_STRIDE * k; MV_IRQ_CMP_ALL covers them
   all. */
enum {
  MV_IRQ_TIMER = 0x10,
  MV_IRQ_COMPARATORS = 0x20,
  MV_IRQ_RESERVED6 = 0x40,
  MV_IRQ_CMP_SHIFT = 8,
  MV_IRQ_CMP_FIRST = 1 << MV_IRQ_CMP_SHIFT,
  MV_IRQ_CMP_STRIDE = 4,
  MV_IRQ_CMP_COUNTERS = 4,
  MV_IRQ_CMP_ALL = 0xFF << MV_IRQ_CMP_SHIFT
};

/* Selectors of Mv_Get_Generating_Status. */
enum {
  MV_GEN_STATUS_BUFFER_LEVEL = 0, /* samples queued and not yet played */
  MV_GEN_STATUS_PLAYED = 1, /* samples played since the last configuration */
  MV_GEN_STATUS_TAKEN = 2   /* samples the card has taken into its memory */
};

/* Bits of the word that Mv_Get_State_Buffer_Data_Input writes. */
enum {
  MV_INPUT_STATE_RUNNING = 0x1,  /* the acquisition (or counter scan) runs */
  MV_INPUT_STATE_DATA = 0x2,     /* samples wait for Mv_Get_Buffer_Data */
  MV_INPUT_STATE_OVERFLOW = 0x4, /* samples were lost to a full buffer since
                                    the last Mv_Get_State_Buffer_Data_Input */
  MV_INPUT_STATE_REQUEST = 0x8   /* a data callback is registered */
};

/* Directions of a digital port (Mv_Config_DIO). */
enum { MV_DIO_INPUT = 0, MV_DIO_OUTPUT = 1 };

/* Bits of a counter's status word (Mv_Get_Counter_Status), as latched by
   Mv_Load_Counter_Status; "since" means since the latch before it. The
   comparator bits need no interrupt: counting that brings the counter to a
   comparator's value sets its bit whatever CNT_PAR_CMP0_IRQ, _CMP1_IRQ and
   the interrupt mask say. Both comparators are 0 after open, so a wrap
   onto 0 reaches both (status 15 for a running counter). */
enum {
  MV_CNT_STATUS_RUNNING = 0x1, /* the counter counts */
  MV_CNT_STATUS_WRAPPED = 0x2, /* since: it passed its range, began again */
  MV_CNT_STATUS_CMP0 = 0x4,    /* since: it reached comparator 0 */
  MV_CNT_STATUS_CMP1 = 0x8     /* since: it reached comparator 1 */
};

/* Modes of Mv_Config_ScanCounter. */
enum { MV_SCAN_OFF = 0, MV_SCAN_ON = 1 };

/* Error codes: what every operation returns. Mv_Get_ErrorMessage gives the
   caption and text of each. */
enum MvErrorCode {
  MV_OK = 0,
  MV_ERR_UNKNOWN_DEVICE = 1,   /* no device of that name is registered */
  MV_ERR_INVALID_HANDLE = 2,   /* no open device has that handle */
  MV_ERR_NULL_POINTER = 3,     /* a needed address is null */
  MV_ERR_DEVICE_BUSY = 4,      /* the device is open under another handle */
  MV_ERR_NOT_SUPPORTED = 5,    /* the device's type lacks the function */
  MV_ERR_INVALID_ARGUMENT = 6, /* a value outside its range */
  MV_ERR_INVALID_CHANNEL = 7,
  MV_ERR_INVALID_RATE = 8,
  MV_ERR_INVALID_MODE = 9,
  MV_ERR_NOT_CONFIGURED = 10, /* channels or timing not set up */
  MV_ERR_NO_DATA = 11,        /* nothing to generate */
  MV_ERR_SAMPLE_RANGE = 12,   /* a sample above MV_SAMPLE_CODE_MAX */
  MV_ERR_UNDERRUN = 13,       /* the output ran dry and stopped */
  MV_ERR_OVERRUN = 14,        /* the input buffer overflowed */
  MV_ERR_ALREADY_RUNNING = 15,
  MV_ERR_NOT_RUNNING = 16,
  MV_ERR_INVALID_COUNTER = 17,
  MV_ERR_INVALID_PARAMETER = 18, /* a counter parameter number */
  MV_ERR_INVALID_VALUE = 19,     /* a counter parameter or timer value */
  MV_ERR_DEVICE_CLOSED = 20,     /* closed while the call waited */
  MV_ERR_UNKNOWN_TYPE = 21,
  MV_ERR_INFO_NUMBER = 22, /* outside 1..20000 */
  MV_ERR_TYPE_INDEX = 23,
  MV_ERR_CONFIG = 24,       /* the configuration file is wrong */
  MV_ERR_UNKNOWN_CODE = 25, /* Mv_Get_ErrorMessage: no such code */
  MV_ERR_SIMULATED_FAULT = 26,
  MV_ERR_INTERNAL = 27,
  MV_ERR_BUSY = 28,
  MV_ERR_INVALID_PORT = 29,     /* no digital port of that number */
  MV_ERR_PORT_DIRECTION = 30,   /* writing to a port set as input */
  MV_ERR_PORT_VALUE = 31,       /* a value wider than the port */
  MV_ERR_IN_USE = 32,           /* a running acquisition, generation or data
                                   request owns the channel or buffer */
  MV_ERR_DEVICE_PARAMETER = 33, /* no device parameter of that number */
  MV_ERR_READ_ONLY = 34,        /* the parameter cannot be set */
  MV_ERR_NO_DISPLAY = 35,       /* no graphical session for a window */
  MV_ERR_NO_MANAGER = 36,       /* the administration program is missing */
  MV_ERR_MANAGER_FAILED = 37,   /* it could not start or ended in failure */
  MV_ERR_DEVICE_REMOVED = 38,   /* the device was unplugged */
  MV_ERR_LAST = MV_ERR_DEVICE_REMOVED
};

/* Numbering of Mv_Get_Info_DeviceType: 1..10000 ask for a parameter's value,
   the same number + MV_INFO_NAME_OFFSET asks for its name. */
enum {
  MV_INFO_FIRST = 1,
  MV_INFO_LAST = 10000,
  MV_INFO_NAME_OFFSET = 10000,
  MV_INFO_FLAG_NUMBER = 1, /* the numeric value is valid */
  MV_INFO_FLAG_TEXT = 2,   /* the text value is valid */
  /* Numbers of a device's own information (Mv_Get_Info_DeviceName) and
     run-time parameters (Mv_Get_Parameters, Mv_Set_Parameters), beside the
     numbers of its type, which never use 5001-5999; + MV_INFO_NAME_OFFSET
     asks for the name (flags MV_INFO_FLAG_NUMBER, as the catalogue's names).
     While the input plays a file, amplitude, offset and frequency answer
     flags 0 and cannot be set (34). */
  MV_DEV_NAME = 5001,             /* text: the device's registered name */
  MV_DEV_TYPE = 5002,             /* text: its type's name */
  MV_DEV_KIND = 5003,             /* text: "multifunction" or "counter" */
  MV_DEV_SIGNAL_KIND = 5010,      /* text: sine, square, triangle, sawtooth,
                                     constant, noise or file; settable to any
                                     but file. The signal of every input
                                     channel without one of its own */
  MV_DEV_SIGNAL_AMPLITUDE = 5011, /* codes; settable */
  MV_DEV_SIGNAL_OFFSET = 5012,    /* codes; settable */
  MV_DEV_SIGNAL_FREQUENCY = 5013, /* hertz; settable */
  /* The input's impairments (each 0, off, unless the configuration's
     impair table or a setting turns it on; 6 out of range): Gaussian noise
     of an RMS in codes, offset drift in codes per second since the open,
     gain error as a fraction, the loopback's delay in input samples and
     attenuation in decibels, the input's sample clock off from the
     output's in ppm. */
  MV_DEV_NOISE_RMS = 5020,        /* codes; settable */
  MV_DEV_OFFSET_DRIFT = 5021,     /* codes per second; settable */
  MV_DEV_GAIN_ERROR = 5022,       /* fraction (0.01: 1 % more); settable */
  MV_DEV_LOOP_DELAY = 5023,       /* whole samples; settable */
  MV_DEV_LOOP_ATTENUATION = 5024, /* decibels; settable */
  MV_DEV_CLOCK_PPM = 5025,        /* ppm (negative: slower); settable */
  MV_DEV_LOOPBACK = 5030,         /* + input channel (0-7): the output channel
                                     it reads back while that plays or holds
                                     a level, -1 for none; settable */
  MV_DEV_CHANNEL_SOURCE = 5040,   /* + input channel: text, what it reads
                                     ("output 0, else sine 1000 around
                                     2048, 50 Hz") */
  MV_DEV_OVER_RANGE = 5050,       /* + input channel: samples that read 0 or
                                     MV_SAMPLE_CODE_MAX since the open (the
                                     converter at the end of its scale) */
  MV_DEV_COUNTER_RATE = 5100,     /* + counter (0-23): pulses per second of its
                                     input; settable */
  MV_DEV_DIO_WIRING = 5200,       /* + port: what an input port reads, as text
                                     ("port N", "constant V", "count R", which
                                     counts from card time 0); settable */
  /* Numbers of the device types' catalogue (Mv_Get_Info_DeviceType; for a
     device's type also Mv_Get_Info_DeviceName and Mv_Get_Parameters), in
     groups: general 1-100, analog output 101-200, analog input 201-300,
     counters 301-400, interrupts 401-500, digital ports 1001-1100,
     calibration 9901-10000. A type defines the numbers of what it has; the
     others answer flags 0. Where a type's catalogue states a limit, its
     devices keep it: the analog output's rates (MV_CAT_AO_RATE_MIN, _MAX; 8
     outside), the analog input's highest rate (MV_CAT_AI_RATE_MAX; 8
     above), the interrupt timer's frequencies (MV_CAT_IRQ_TIMER_MIN, _MAX;
     19 outside) and the digital ports (MV_CAT_DIO_PORTS, MV_CAT_DIO_WIDTH).
     Left out, a rate or frequency limit is the card's own (1 to 500000
     samples per second, 3 to 1000 Hz), and a type without MV_CAT_DIO_PORTS
     has no ports; a limit the card cannot keep (rates outside 1..500000,
     a timer outside 0.001..1000000 Hz, the lowest above the highest, more
     than 16 ports or ports wider than 32 bits) makes Mv_Init_Driver answer
     24. The other numbers describe the type: a device has the parts of its
     kind whatever they say (a multifunction device 2 output and 8 input
     channels of 12 bits and memories of 1,048,576 samples, a counter device
     24 counters of 32 bits, two comparators each, and the interrupt queue
     its configuration gives). The converters' ranges are facts the card
     uses: code 0 is MV_CAT_AO_VOLTS_MIN (the input's MV_CAT_AI_VOLTS_MIN),
     code MV_SAMPLE_CODE_MAX is MV_CAT_AO_VOLTS_MAX (MV_CAT_AI_VOLTS_MAX),
     evenly between; the card's recordings and capture files, its monitor
     and the administration window show codes as these volts, and a capture
     file's volts play as the nearest code. A type that leaves a pair out
     has -10 V to +10 V. */
  MV_CAT_MAKER = 1,                /* text: the maker */
  MV_CAT_TYPE_NAME = 2,            /* text: the type's name */
  MV_CAT_DESCRIPTION = 3,          /* text: what the type is */
  MV_CAT_DRIVER_VERSION = 4,       /* value 1.07 and text "1.07" */
  MV_CAT_BUS = 5,                  /* text: the bus, "PCI" */
  MV_CAT_ANALOG_OUTPUTS = 6,       /* the number of analog outputs */
  MV_CAT_ANALOG_INPUTS = 7,        /* the number of analog inputs */
  MV_CAT_SERIAL_NUMBER = 8,        /* named only by the built-in types */
  MV_CAT_MANUFACTURED = 9,         /* date of manufacture; named only */
  MV_CAT_AO_CHANNELS = 101,        /* analog output channels */
  MV_CAT_AO_RESOLUTION = 102,      /* bits of the output converter */
  MV_CAT_AO_CODE_MIN = 103,        /* lowest output code */
  MV_CAT_AO_CODE_MAX = 104,        /* highest output code */
  MV_CAT_AO_RANGE = 105,           /* text: the output's voltage range */
  MV_CAT_AO_VOLTS_MIN = 106,       /* volts at the lowest code */
  MV_CAT_AO_VOLTS_MAX = 107,       /* volts at the highest code */
  MV_CAT_AO_VOLTS_STEP = 108,      /* volts of one code step */
  MV_CAT_AO_RATE_MAX = 109,        /* highest output rate, samples per second */
  MV_CAT_AO_RATE_MIN = 110,        /* lowest output rate, samples per second */
  MV_CAT_AO_BUFFER = 111,          /* samples of the output's memory */
  MV_CAT_AO_MODES = 112,           /* text: the generating modes */
  MV_CAT_AO_SETTLING = 113,        /* settling time, seconds */
  MV_CAT_AO_EXT_TRIGGER = 114,     /* start by an outside signal; named only */
  MV_CAT_AI_CHANNELS = 201,        /* analog input channels */
  MV_CAT_AI_RESOLUTION = 202,      /* bits of the input converter */
  MV_CAT_AI_RANGE = 203,           /* text: the input's voltage range */
  MV_CAT_AI_RATE_MAX = 204,        /* highest input rate, samples per second */
  MV_CAT_AI_BUFFER = 205,          /* samples of the input buffer */
  MV_CAT_AI_IMPEDANCE = 206,       /* input impedance, ohms */
  MV_CAT_AI_GAIN = 207,            /* value and text: the input's gain */
  MV_CAT_AI_NOISE = 208,           /* noise, codes (LSB) */
  MV_CAT_AI_DIFFERENTIAL = 209,    /* differential inputs; named only */
  MV_CAT_AI_SAMPLE_HOLD = 210,     /* sample and hold; named only */
  MV_CAT_AI_VOLTS_MIN = 211,       /* volts at the lowest input code */
  MV_CAT_AI_VOLTS_MAX = 212,       /* volts at the highest input code */
  MV_CAT_CNT_COUNTERS = 301,       /* the number of counters */
  MV_CAT_CNT_WIDTH = 302,          /* bits of a counter */
  MV_CAT_CNT_MAX = 303,            /* a counter's highest value */
  MV_CAT_CNT_INPUT_RATE_MAX = 304, /* highest input frequency, hertz */
  MV_CAT_CNT_COMPARATORS = 305,    /* comparators per counter */
  MV_CAT_CNT_MODES = 306,          /* text: the counting modes */
  MV_CAT_CNT_CLOCK = 307,          /* internal clock, hertz */
  MV_CAT_CNT_PERIOD_RESOLUTION = 308, /* of a period measurement, seconds */
  MV_CAT_CNT_EXT_GATE = 309,          /* outside gating; named only */
  MV_CAT_IRQ_SOURCES = 401,           /* text: what raises interrupts */
  MV_CAT_IRQ_TIMER_MIN = 402,         /* the interrupt timer's lowest hertz */
  MV_CAT_IRQ_TIMER_MAX = 403,         /* the interrupt timer's highest hertz */
  MV_CAT_IRQ_QUEUE = 404,             /* pending interrupts kept by default */
  MV_CAT_IRQ_PRIORITY = 405,          /* named only */
  MV_CAT_DIO_PORTS = 1001,            /* digital ports (none when left out) */
  MV_CAT_DIO_WIDTH = 1002,            /* bits of a port (8 when left out) */
  MV_CAT_CAL_DATE = 9901,             /* text: date of the last calibration */
  MV_CAT_CAL_VALUES = 9902,           /* 9902-9999: the type's own calibration
                                         values, as their names say */
  MV_CAT_CHECKSUM = 10000             /* checksum of the type's table */
};

/* Analog samples are 12-bit codes: 0 to MV_SAMPLE_CODE_MAX, mid-scale 2048. */
enum { MV_SAMPLE_CODE_MAX = 4095 };

/* The library's version as Mv_Driver_Version writes it (1.07), the same as
   the catalogue's parameter 4. */
enum { MV_DRIVER_VERSION = 0x0107 };

/* Sizes of the character buffers the library fills. */
enum { MV_ERROR_TEXT_SIZE = 1000, MV_NAME_SIZE = 256 };

/* ---- Device ----------------------------------------------------------
   Every operation that takes a handle answers 2 for a handle that is not
   open, 3 for a null address it needs, and 5 when the device's type lacks
   the function. Operations may be called from several threads at once.
   A child process made by fork() may exit at any time; if it calls the
   library, it gets a card of its own: no device open (the parent's handles
   answer 2) and the configuration read again.
   When the program ends (exit() or a return from main()) the library ends
   too: it closes every device, which ends the waits of other threads with
   20, and stops its own threads, waiting at most 2 seconds for a data
   callback that is still running (one that never returns, or whose thread
   was ended inside it, as an interpreter ends foreign threads when it
   exits). Threads of the program may go on calling while the process ends:
   from then on every operation answers 20 (MV_ERR_DEVICE_CLOSED) and
   writes nothing.
   A device can be unplugged while it is open, as a card on a cable is
   pulled out (mvSimUnplug, `simcardadmin unplug NAME`, the monitor's
   button), and plugged in again later. At the unplug the device stops at
   once: its generation, acquisition, counters and interrupt timer end, a
   call waiting in Mv_Wait_For_IRQ returns 38 (MV_ERR_DEVICE_REMOVED) at
   once, and a running data request ends with one last call of its
   callback that has no samples (null address, count 0) and 38 as its
   second value. From then on every operation on the device's handle
   answers 38 and writes nothing; a Mv_Wait_For_IRQ that begins on it
   waits out its limit first (as a wait in which no interrupt comes), so
   that a loop of waits does not spin, and ends at once when the handle is
   closed. Mv_Close_Driver still releases the handle and answers 38, which
   tells that the device had gone; a second close answers 2. While the
   name is unplugged, Mv_Init_Driver of it answers 38 too. Once it is
   plugged in again, Mv_Init_Driver opens it afresh (also while an old
   handle of it is not closed yet), and the old handles keep answering 38
   until they are closed: they belonged to the device that went away. */

/* Opens a registered device by name and writes its handle. The name is a
   NUL-terminated text of at most MV_NAME_SIZE - 1 bytes: the library reads
   no more than MV_NAME_SIZE bytes of it. 1: no device of that name (also
   for a text not terminated within MV_NAME_SIZE bytes); 4: it is open
   under another handle; 24: configuration error; 38: the device is
   unplugged. */
MV_API int32_t Mv_Init_Driver(int32_t *outHandle, const char *deviceName);
/* Ends every activity of the device and closes the handle. 38: the device
   had been unplugged (the handle is released all the same). */
MV_API int32_t Mv_Close_Driver(int32_t h);
/* Writes the Czech caption and text of a code into two buffers of
   MV_ERROR_TEXT_SIZE bytes, always terminated. 25 for an unknown code
   (whose texts are still written). */
MV_API int32_t Mv_Get_ErrorMessage(int32_t code, char *caption, char *text);
/* Writes the library's version, major * 256 + minor: MV_DRIVER_VERSION. */
MV_API int32_t Mv_Driver_Version(uint32_t *outVersion);
/* An open device's information and run-time settings by number, numbered
   as Mv_Get_Info_DeviceName: value, MV_NAME_SIZE-byte text and
   MV_INFO_FLAG_* flags. 22: number outside 1..20000. */
MV_API int32_t Mv_Get_Parameters(int32_t h, int32_t number, double *outValue,
                                 char *text, int32_t *outFlags);
/* Changes a settable MV_DEV_* number (value or text, as the number says)
   until the device is closed; the configuration file is not touched.
   34: the number can only be read; 33: the device has no such number;
   6 (or 19 for a counter rate): the value is out of range. */
MV_API int32_t Mv_Set_Parameters(int32_t h, int32_t number, const double *value,
                                 const char *text);
/* Open the card's administration window (the program simcardmanager), at
   the device of h for Mv_Visual_Parameters, and return when the user has
   closed it. The program is the one in the package's own layout beside the
   library (PREFIX/lib/<arch>/morvik-vez01-examples/ and PREFIX/bin/), taken
   only when it and every folder above it are owned by root or the user and
   writable by no one else (others only with the sticky bit), else the
   first along PATH. 35: no graphical session (neither DISPLAY nor WAYLAND_DISPLAY
   set); 36: the program is not installed; 37: it could not start or ended
   in failure. The wait also ends when another thread closes the device of
   h (Mv_Visual_Parameters) or resets the card (mvSimReset*, both calls):
   the window is asked to close (SIGTERM), ended (SIGKILL) when it is still
   there 2 seconds later, and the call answers 20 (MV_ERR_DEVICE_CLOSED).
   Never call them from a callback. */
MV_API int32_t Mv_Visual_Parameters(int32_t h);
MV_API int32_t Mv_Visual_Administrate(void);

/* ---- Information (no handle) ------------------------------------------ */
/* The number of device types, and the name of type `index` (from 0) into a
   MV_NAME_SIZE-byte buffer (23: index out of range). */
MV_API int32_t Mv_Get_Number_Of_Types(int32_t *outCount);
MV_API int32_t Mv_Get_DeviceType(char *typeName, int32_t index);
/* One numbered parameter of a type (see MV_INFO_*): its value, text and
   flags; flags 0 for a number the type does not define. 21: unknown type;
   22: number outside 1..20000. */
MV_API int32_t Mv_Get_Info_DeviceType(const char *typeName, int32_t number,
                                      double *outValue, char *text,
                                      int32_t *outFlags);
/* The number of registered devices, and the name of device `index` (from
   0; 6 when out of range). */
MV_API int32_t Mv_Get_Number_Of_Devices(int32_t *outCount);
MV_API int32_t Mv_Get_DeviceName(char *deviceName, int32_t index);
/* As Mv_Get_Info_DeviceType for a registered device's type, and the
   device's own MV_DEV_* numbers as its configuration gives them. 1: no
   device of that name; 22: number outside 1..20000. */
MV_API int32_t Mv_Get_Info_DeviceName(const char *deviceName, int32_t number,
                                      double *outValue, char *text,
                                      int32_t *outFlags);

/* ---- Analog output ------------------------------------------------------
   Two channels (0, 1) of 12-bit codes, 0..MV_SAMPLE_CODE_MAX. Configuration
   calls answer 15 while the output runs. */
/* Channel 0 or 1 fed from its own track (sourceChannel == channel, else 7),
   range 0, enable 0 or 1 (else 6). */
MV_API int32_t Mv_Config_Generating(int32_t h, int32_t channel, int32_t range,
                                    int32_t sourceChannel, int32_t enable);
/* The type's MV_CAT_AO_RATE_MIN to MV_CAT_AO_RATE_MAX samples per second
   (1 to 500000 for the built-in type; 8 otherwise); writes back the rate
   the card makes. `reserved` is neither read nor written. */
MV_API int32_t Mv_Config_Timing_Generating(int32_t h, double *rate,
                                           double *reserved);
/* Mode 2 (memory); repeat 1 loops the table, 0 plays a stream; trigger 1
   starts with Mv_Start_Acquisition. 9 otherwise. */
MV_API int32_t Mv_Config_Generating_Mode(int32_t h, int32_t mode,
                                         int32_t repeat, int32_t trigger);
/* Takes as many samples as there is room for and writes that number.
   12: a sample above MV_SAMPLE_CODE_MAX (none taken); 13: the stream ran
   dry since the last call (reported once); 10: no mode configured. */
MV_API int32_t Mv_Set_Buffer_Data(int32_t h, const uint32_t *samples,
                                  uint32_t count, uint32_t *outAccepted);
/* The MV_GEN_STATUS_* count of a selector (6 for others); 13 as above. */
MV_API int32_t Mv_Get_Generating_Status(int32_t h, int32_t selector,
                                        uint32_t *outValue);
/* 10: not configured; 11: no data; 15: already running. */
MV_API int32_t Mv_Start_Generating(int32_t h);
MV_API int32_t Mv_Stop_Generating(int32_t h);
/* Sets a channel to one code, which it holds until the next Mv_Set_AO or
   until generation starts; input channel 0 (1) reads output channel 0 (1)
   back. 7: channel; 12: code above MV_SAMPLE_CODE_MAX; 32: generation runs. */
MV_API int32_t Mv_Set_AO(int32_t h, int32_t channel, uint32_t code);

/* ---- Analog input -------------------------------------------------------
   Eight channels (0..7). Channel 0 (1) reads output channel 0 (1) while it
   plays or holds a level, the test signal otherwise. */
/* Mode 0 (else 9), range 0 (else 6), channel 0..7 (else 7), enable 0/1. */
MV_API int32_t Mv_Config_Acquisition(int32_t h, int32_t mode, int32_t range,
                                     int32_t channel, int32_t enable);
/* As Mv_Config_Timing_Generating, 1 to the type's MV_CAT_AI_RATE_MAX
   (500000 for the built-in type). */
MV_API int32_t Mv_Config_Timing_Acquisition(int32_t h, double *rate,
                                            double *reserved);
/* Mode 2: continuous acquisition into a buffer of 1,048,576 samples (a full
   buffer loses the oldest). The first sample of each channel is taken in
   this call, then one each period: T seconds at rate R give R * T + 1.
   10: not configured; 15: running. */
MV_API int32_t Mv_Start_Acquisition(int32_t h, int32_t mode);
MV_API int32_t Mv_Stop_Acquisition(int32_t h);
/* Both hand the samples to `callback` in blocks of blockLength (channels: a
   mask naming every enabled channel, -1 for all; 7 otherwise). The callback
   runs on the card's own thread (with a virtual clock: on the thread that
   advances it) and may call the library, but not stop or close from another
   thread while it waits for the callback's own thread. Once the stop or the
   close has returned, it is not called again. The block's samples are the
   card's and stay valid only until the callback returns (the card fills the
   same memory with the next block): copy what is kept. Samples waiting when
   the request begins go first, as many whole blocks as they fill, at once;
   the first block's second value counts every sample lost before it. The
   two variants deliver alike; `user` is not passed on. 15: a request is
   active. */
MV_API int32_t Mv_Start_Buffer_Data_Request(int32_t h, MvDataCallback callback,
                                            int32_t channels,
                                            uint32_t blockLength, void *user);
MV_API int32_t Mv_Start_Buffer_Data_Request_Sync(int32_t h,
                                                 MvDataCallback callback,
                                                 int32_t channels,
                                                 uint32_t blockLength,
                                                 void *user);
MV_API int32_t Mv_Stop_Buffer_Data_Request(int32_t h);
/* Samples waiting in the input buffer (on a counter device: values waiting
   in the scan buffer); 14 once after an overflow (the level is still
   written). */
MV_API int32_t Mv_Get_Buffer_Status(int32_t h, uint32_t *outValue);
/* Polling: hands over up to `count` waiting samples, oldest first, removes
   them and writes how many (0 when none wait). On a counter device: the
   values of the counter scan (Mv_Config_ScanCounter). 32: a data callback
   takes the samples. */
MV_API int32_t Mv_Get_Buffer_Data(int32_t h, uint32_t *samples, uint32_t count,
                                  uint32_t *outCount);
/* The MV_INPUT_STATE_* bits; the overflow bit is cleared by the query. */
MV_API int32_t Mv_Get_State_Buffer_Data_Input(int32_t h, uint32_t *outState);
/* One sample of a channel now (7: channel outside 0..7). 32: a continuous
   acquisition owns the converter. */
MV_API int32_t Mv_Get_SingleAcquisition(int32_t h, int32_t channel,
                                        uint32_t *outValue);

/* ---- Digital I/O --------------------------------------------------------
   The type's catalogue gives the ports (number 1001) and their width (1002);
   the multifunction type has four 8-bit ports, all inputs after opening.
   29: no such port. */
/* MV_DIO_INPUT or MV_DIO_OUTPUT (else 6); a new output drives 0. */
MV_API int32_t Mv_Config_DIO(int32_t h, int32_t port, int32_t direction);
/* An output port reads back what it drives; an input port reads its wiring:
   by default its partner port (0 and 1, 2 and 3), which reads 0 while it is
   not an output; see MV_DEV_DIO_WIRING. */
MV_API int32_t Mv_Get_DI(int32_t h, int32_t port, uint32_t *outValue);
/* Drives an output port. 30: the port is an input; 31: value wider than
   the port. */
MV_API int32_t Mv_Set_DO(int32_t h, int32_t port, uint32_t value);

/* ---- Counters -----------------------------------------------------------
   24 counters (0..23) on the counter device; 17: no such counter. */
/* Mark a counter to start or stop; Mv_Save_StartStop_Counter commits every
   mark at one instant. */
MV_API int32_t Mv_Start_Counter(int32_t h, int32_t counter);
MV_API int32_t Mv_Stop_Counter(int32_t h, int32_t counter);
MV_API int32_t Mv_Save_StartStop_Counter(int32_t h);
/* Mode 0 latches every counter's value at one instant (6 otherwise). */
MV_API int32_t Mv_Load_Counter(int32_t h, int32_t mode);
/* latched 1 reads the latched value, 0 the live one; reserved 0. */
MV_API int32_t Mv_Get_Counter(int32_t h, int32_t counter, uint32_t *outValue,
                              int32_t latched, int32_t reserved);
/* mode 1 loads the value now, mode 0 keeps it for Mv_Save_Counter. 19: value
   above the counter's range. */
MV_API int32_t Mv_Set_Counter(int32_t h, int32_t counter, const uint32_t *value,
                              int32_t mode);
MV_API int32_t Mv_Save_Counter(int32_t h);
/* A CNT_PAR_* parameter, kept until Mv_Save_Counter_Parameters commits all
   at one instant. 18: parameter number; 19: value. */
MV_API int32_t Mv_Set_Counter_Parameters(int32_t h, int32_t counter,
                                         int32_t parameter, int32_t value);
MV_API int32_t Mv_Save_Counter_Parameters(int32_t h);
/* Latches every counter's MV_CNT_STATUS_* word at one instant; the wrapped
   and comparator bits tell what happened since the latch before. */
MV_API int32_t Mv_Load_Counter_Status(int32_t h);
/* The latched status word (0 before the first latch). */
MV_API int32_t Mv_Get_Counter_Status(int32_t h, int32_t counter,
                                     uint32_t *outStatus);
/* MV_SCAN_ON puts a counter into the scan, MV_SCAN_OFF takes it out (9
   otherwise). At each tick of the interrupt timer the scanned counters'
   values join the scan buffer (65,536 values; a full buffer loses the
   oldest), in counter order, read with Mv_Get_Buffer_Data; Mv_Get_Buffer_Status
   tells how many wait. */
MV_API int32_t Mv_Config_ScanCounter(int32_t h, int32_t counter, int32_t mode);

/* ---- Interrupts --------------------------------------------------------- */
/* Enable 0 or 1 and a mask of MV_IRQ_* bits (6 for others). */
MV_API int32_t Mv_Config_Ability_Generate_IRQ(int32_t h, int32_t enable,
                                              uint32_t mask);
/* The interrupt timer's frequency, the type's MV_CAT_IRQ_TIMER_MIN to
   MV_CAT_IRQ_TIMER_MAX Hz (3 to 1000 for the built-in type; 19 otherwise);
   0 stops the timer. Its first tick comes one period after this call. The
   card writes the frequency its timer really runs at into *reserved when
   that address is not null. */
MV_API int32_t Mv_Config_IRQTimer(int32_t h, double *frequency,
                                  double *reserved);
/* Waits up to waitLimitMs for an interrupt: 0 with flag 0 and the status
   word when one came, flag 1 when the limit passed. 20: the device was
   closed while waiting; 38: it was unplugged (at once for a waiting call;
   a wait that begins on an unplugged device answers after its limit). */
MV_API int32_t Mv_Wait_For_IRQ(int32_t h, int32_t waitLimitMs,
                               uint32_t *outStatus, uint32_t *outFlag);

/* ---- Function-pointer types for binding at run time --------------------- */
typedef int32_t (*Mv_Init_Driver_fn)(int32_t *, const char *);
typedef int32_t (*Mv_Close_Driver_fn)(int32_t);
typedef int32_t (*Mv_Get_ErrorMessage_fn)(int32_t, char *, char *);
typedef int32_t (*Mv_Driver_Version_fn)(uint32_t *);
typedef int32_t (*Mv_Get_Parameters_fn)(int32_t, int32_t, double *, char *,
                                        int32_t *);
typedef int32_t (*Mv_Set_Parameters_fn)(int32_t, int32_t, const double *,
                                        const char *);
typedef int32_t (*Mv_Visual_Parameters_fn)(int32_t);
typedef int32_t (*Mv_Visual_Administrate_fn)(void);
typedef int32_t (*Mv_Get_Number_Of_Types_fn)(int32_t *);
typedef int32_t (*Mv_Get_DeviceType_fn)(char *, int32_t);
typedef int32_t (*Mv_Get_Info_DeviceType_fn)(const char *, int32_t, double *,
                                             char *, int32_t *);
typedef int32_t (*Mv_Get_Number_Of_Devices_fn)(int32_t *);
typedef int32_t (*Mv_Get_DeviceName_fn)(char *, int32_t);
typedef int32_t (*Mv_Get_Info_DeviceName_fn)(const char *, int32_t, double *,
                                             char *, int32_t *);
typedef int32_t (*Mv_Config_Generating_fn)(int32_t, int32_t, int32_t, int32_t,
                                           int32_t);
typedef int32_t (*Mv_Config_Timing_Generating_fn)(int32_t, double *, double *);
typedef int32_t (*Mv_Config_Generating_Mode_fn)(int32_t, int32_t, int32_t,
                                                int32_t);
typedef int32_t (*Mv_Set_Buffer_Data_fn)(int32_t, const uint32_t *, uint32_t,
                                         uint32_t *);
typedef int32_t (*Mv_Get_Generating_Status_fn)(int32_t, int32_t, uint32_t *);
typedef int32_t (*Mv_Start_Generating_fn)(int32_t);
typedef int32_t (*Mv_Stop_Generating_fn)(int32_t);
typedef int32_t (*Mv_Set_AO_fn)(int32_t, int32_t, uint32_t);
typedef int32_t (*Mv_Config_Acquisition_fn)(int32_t, int32_t, int32_t, int32_t,
                                            int32_t);
typedef int32_t (*Mv_Config_Timing_Acquisition_fn)(int32_t, double *, double *);
typedef int32_t (*Mv_Start_Acquisition_fn)(int32_t, int32_t);
typedef int32_t (*Mv_Stop_Acquisition_fn)(int32_t);
typedef int32_t (*Mv_Start_Buffer_Data_Request_fn)(int32_t, MvDataCallback,
                                                   int32_t, uint32_t, void *);
typedef int32_t (*Mv_Start_Buffer_Data_Request_Sync_fn)(int32_t, MvDataCallback,
                                                        int32_t, uint32_t,
                                                        void *);
typedef int32_t (*Mv_Stop_Buffer_Data_Request_fn)(int32_t);
typedef int32_t (*Mv_Get_Buffer_Status_fn)(int32_t, uint32_t *);
typedef int32_t (*Mv_Get_Buffer_Data_fn)(int32_t, uint32_t *, uint32_t,
                                         uint32_t *);
typedef int32_t (*Mv_Get_State_Buffer_Data_Input_fn)(int32_t, uint32_t *);
typedef int32_t (*Mv_Get_SingleAcquisition_fn)(int32_t, int32_t, uint32_t *);
typedef int32_t (*Mv_Config_DIO_fn)(int32_t, int32_t, int32_t);
typedef int32_t (*Mv_Get_DI_fn)(int32_t, int32_t, uint32_t *);
typedef int32_t (*Mv_Set_DO_fn)(int32_t, int32_t, uint32_t);
typedef int32_t (*Mv_Start_Counter_fn)(int32_t, int32_t);
typedef int32_t (*Mv_Stop_Counter_fn)(int32_t, int32_t);
typedef int32_t (*Mv_Save_StartStop_Counter_fn)(int32_t);
typedef int32_t (*Mv_Load_Counter_fn)(int32_t, int32_t);
typedef int32_t (*Mv_Get_Counter_fn)(int32_t, int32_t, uint32_t *, int32_t,
                                     int32_t);
typedef int32_t (*Mv_Set_Counter_fn)(int32_t, int32_t, const uint32_t *,
                                     int32_t);
typedef int32_t (*Mv_Save_Counter_fn)(int32_t);
typedef int32_t (*Mv_Set_Counter_Parameters_fn)(int32_t, int32_t, int32_t,
                                                int32_t);
typedef int32_t (*Mv_Save_Counter_Parameters_fn)(int32_t);
typedef int32_t (*Mv_Load_Counter_Status_fn)(int32_t);
typedef int32_t (*Mv_Get_Counter_Status_fn)(int32_t, int32_t, uint32_t *);
typedef int32_t (*Mv_Config_ScanCounter_fn)(int32_t, int32_t, int32_t);
typedef int32_t (*Mv_Config_Ability_Generate_IRQ_fn)(int32_t, int32_t,
                                                     uint32_t);
typedef int32_t (*Mv_Config_IRQTimer_fn)(int32_t, double *, double *);
typedef int32_t (*Mv_Wait_For_IRQ_fn)(int32_t, int32_t, uint32_t *, uint32_t *);

#ifdef __cplusplus
}
#endif

/*
 * The 51 exported names, in the order in which a program that binds at run
 * time resolves them. MV_FOR_EACH_OPERATION(X) expands X(name) once per name.
 */
#define MV_FOR_EACH_OPERATION(X)                                               \
  X(Mv_Close_Driver)                                                           \
  X(Mv_Config_DIO)                                                             \
  X(Mv_Config_Ability_Generate_IRQ)                                            \
  X(Mv_Config_Acquisition)                                                     \
  X(Mv_Config_Generating)                                                      \
  X(Mv_Config_IRQTimer)                                                        \
  X(Mv_Config_ScanCounter)                                                     \
  X(Mv_Driver_Version)                                                         \
  X(Mv_Get_Buffer_Status)                                                      \
  X(Mv_Get_Info_DeviceName)                                                    \
  X(Mv_Get_Info_DeviceType)                                                    \
  X(Mv_Get_DeviceName)                                                         \
  X(Mv_Get_DeviceType)                                                         \
  X(Mv_Get_Generating_Status)                                                  \
  X(Mv_Get_Number_Of_Devices)                                                  \
  X(Mv_Get_Number_Of_Types)                                                    \
  X(Mv_Get_Parameters)                                                         \
  X(Mv_Get_Buffer_Data)                                                        \
  X(Mv_Get_DI)                                                                 \
  X(Mv_Get_ErrorMessage)                                                       \
  X(Mv_Get_SingleAcquisition)                                                  \
  X(Mv_Init_Driver)                                                            \
  X(Mv_Get_State_Buffer_Data_Input)                                            \
  X(Mv_Set_AO)                                                                 \
  X(Mv_Set_DO)                                                                 \
  X(Mv_Start_Buffer_Data_Request)                                              \
  X(Mv_Start_Buffer_Data_Request_Sync)                                         \
  X(Mv_Start_Acquisition)                                                      \
  X(Mv_Stop_Acquisition)                                                       \
  X(Mv_Stop_Buffer_Data_Request)                                               \
  X(Mv_Visual_Parameters)                                                      \
  X(Mv_Visual_Administrate)                                                    \
  X(Mv_Wait_For_IRQ)                                                           \
  X(Mv_Get_Counter)                                                            \
  X(Mv_Get_Counter_Status)                                                     \
  X(Mv_Load_Counter)                                                           \
  X(Mv_Load_Counter_Status)                                                    \
  X(Mv_Save_Counter)                                                           \
  X(Mv_Save_Counter_Parameters)                                                \
  X(Mv_Save_StartStop_Counter)                                                 \
  X(Mv_Set_Counter)                                                            \
  X(Mv_Set_Counter_Parameters)                                                 \
  X(Mv_Set_Parameters)                                                         \
  X(Mv_Start_Counter)                                                          \
  X(Mv_Stop_Counter)                                                           \
  X(Mv_Config_Timing_Acquisition)                                              \
  X(Mv_Config_Timing_Generating)                                               \
  X(Mv_Config_Generating_Mode)                                                 \
  X(Mv_Start_Generating)                                                       \
  X(Mv_Stop_Generating)                                                        \
  X(Mv_Set_Buffer_Data)

#ifdef __cplusplus
#include <type_traits>
/* Each _fn type is the type of its operation's address, so the two cannot
   drift apart. */
#define MV_CHECK_FN_TYPE(op)                                                   \
  static_assert(std::is_same_v<op##_fn, decltype(&op)>, #op "_fn");
MV_FOR_EACH_OPERATION(MV_CHECK_FN_TYPE)
#undef MV_CHECK_FN_TYPE
#endif

#endif /* MORVIK_VEZ01_H */
