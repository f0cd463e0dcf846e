"""The scripting interface: configuration, clock, journal, faults and
overrides, the library's lookup."""

from __future__ import annotations

import ctypes
import os
import re
import subprocess
import sys
from pathlib import Path

import pytest

import morvik_vez01 as mv
from morvik_vez01 import _library, sim


def test_reset_with_toml_and_refused_configuration(simcard):
    simcard.reset('[[device]]\nname = "LAB_ONE"\ntype = "MV-MF01"\n')
    assert "LAB_ONE" in mv.device_names()
    with pytest.raises(sim.ConfigError, match=r"x\.toml:2: (card\.)?clock"):
        sim.reset_as_file("[card]\nclock = 5\n", "x.toml")
    with pytest.raises(mv.MvError) as raised:  # until an accepted reset
        mv.device_names()
    assert raised.value.code == mv.ErrorCode.CONFIG
    sim.reset()
    assert sim.is_valid_device_name("LAB_2")
    assert not sim.is_valid_device_name("")
    assert sim.device_settings_error("EXAM_GENERATE") == ""
    assert sim.user_config_file_path().endswith(".toml")
    assert isinstance(sim.config_file_path(), str)


def test_reset_from_environment(simcard, tmp_path, monkeypatch):
    config = tmp_path / "card.toml"
    config.write_text('[[device]]\nname = "ENV_DEV"\ntype = "MV-CT24"\n')
    monkeypatch.setenv("MORVIK_VEZ01_CONFIG", str(config))
    sim.reset_from_environment()
    assert sim.config_file_path() == str(config)
    assert "ENV_DEV" in mv.device_names()


def test_clock(simcard):
    assert sim.now_ns() == 0
    sim.advance_ns(1500)
    sim.advance_ms(2)
    assert sim.now_ns() == 2_001_500
    with pytest.raises(mv.MvError) as raised:
        sim.advance_ms(-1)
    assert raised.value.code == mv.ErrorCode.INVALID_ARGUMENT
    sim.use_real_clock(1000.0)
    with pytest.raises(mv.MvError) as raised:
        sim.advance_ms(1)
    assert raised.value.code == mv.ErrorCode.INVALID_MODE
    with pytest.raises(mv.MvError):
        sim.use_real_clock(0)


def test_faults_overrides_and_journal(simcard):
    device = simcard.open("EXAM_GENERATE")
    simcard.add_fault("Mv_Get_SingleAcquisition", 2, mv.ErrorCode.OVERRUN)
    device.get_single_acquisition(2)
    with pytest.raises(mv.MvError) as raised:
        device.get_single_acquisition(2)
    assert raised.value.code == mv.ErrorCode.OVERRUN
    journal = simcard.journal("Mv_Get_SingleAcquisition")
    assert len(journal) == simcard.journal_count(
        "Mv_Get_SingleAcquisition") == 2
    assert journal[-1].endswith("= 14 (overrun) [fault]")
    simcard.add_override("Mv_Get_SingleAcquisition", 1, "outValue", 4000)
    assert device.get_single_acquisition(2) == 4000
    simcard.add_override("Mv_Get_Parameters", 1, "outValue", 333.5)
    assert device.get_parameters(
        mv.DeviceParameter.SIGNAL_OFFSET).value == 333.5
    sim.add_fault("*", 0)
    with pytest.raises(mv.MvError) as raised:
        device.set_ao(0, 1)
    assert raised.value.code == mv.ErrorCode.SIMULATED_FAULT
    sim.clear_script()
    device.set_ao(0, 1)
    sim.clear_journal()
    assert sim.journal() == [] and sim.journal_count() == 0


def test_a_skipped_call_answers_0_and_changes_nothing(simcard):
    if sim.version() < 5:
        pytest.skip("the library has no mvSimAddSkip")
    with simcard.open("EXAM_GENERATE") as device:
        device.set_ao(0, 100)
        sim.add_skip("Mv_Set_AO", 1)
        device.set_ao(0, 4000)
        assert sim.output_code(device, 0) == 100
        sim.add_skip("Mv_Get_SingleAcquisition", 1)
        sim.add_override("Mv_Get_SingleAcquisition", 1, "outValue", 7)
        assert device.get_single_acquisition(0) == 7
    assert sim.journal("Mv_Set_AO")[-1].endswith("= 0 [fault]")
    with pytest.raises(mv.MvError):
        sim.add_skip("Mv_No_Such", 1)


def test_fault_call_number_is_checked(simcard):
    with pytest.raises(ValueError, match="call"):
        sim.add_fault("Mv_Set_AO", -1)
    with pytest.raises(mv.MvError):
        sim.add_fault("Mv_No_Such", 1)


def test_counter_levers(simcard):
    with simcard.open("EXAM_COUNTER") as device:
        sim.set_counter_value(device, 5, 42)
        sim.set_counter_rate(device, 5, 10)
        device.start_counter(5)
        device.save_start_stop_counter()
        simcard.advance_s(1)
        assert sim.counter_value(device, 5) == 52
        with pytest.raises(mv.MvError) as raised:
            sim.set_counter_rate(device, 5, -1)
        assert raised.value.code == mv.ErrorCode.INVALID_VALUE
        with pytest.raises(mv.MvError) as raised:
            sim.output_state(device)
        assert raised.value.code == mv.ErrorCode.NOT_SUPPORTED


def test_input_signal_and_state(simcard):
    with simcard.open("EXAM_GENERATE") as device:
        sim.set_input_signal(device, "noise", amplitude=100, offset=2000,
                             seed=7)
        first = [device.get_single_acquisition(3) for _ in range(3)]
        assert all(1900 <= value <= 2100 for value in first)
        with pytest.raises(mv.MvError):
            sim.set_input_signal(device, "ramp")
        assert not sim.input_state(device).running
    sim.publish_now()
    assert isinstance(sim.monitor_segment_path(), str)


def header_file() -> Path:
    named = os.environ.get("MORVIK_VEZ01_HEADER")
    here = Path(__file__).resolve().parents[2] / "driver" / "morvik_vez01.h"
    for path in ([Path(named)] if named else []) + [
            here, Path("/usr/include/morvik_vez01.h")]:
        if path.is_file():
            return path
    pytest.fail("morvik_vez01.h not found: set MORVIK_VEZ01_HEADER")


def test_enumerations_match_the_header():
    source = header_file().read_text(encoding="utf-8")
    constants = dict(re.findall(r"\b((?:MV|CNT)_[A-Z0-9_]+) = (0x[0-9A-Fa-f]+"
                                r"|\d+)\s*(?:,|}|/\*|\n)", source))
    # The two shifted ones, as the header writes them.
    assert "MV_IRQ_CMP_FIRST = 1 << MV_IRQ_CMP_SHIFT" in source
    assert "MV_IRQ_CMP_ALL = 0xFF << MV_IRQ_CMP_SHIFT" in source
    constants["MV_IRQ_CMP_FIRST"] = str(1 << int(constants["MV_IRQ_CMP_SHIFT"]))
    constants["MV_IRQ_CMP_ALL"] = str(0xFF << int(constants["MV_IRQ_CMP_SHIFT"]))
    assert mv.constants.IRQ_CMP_FIRST == int(constants["MV_IRQ_CMP_FIRST"])
    for enumeration, prefix in [
            (mv.ErrorCode, "MV_ERR_"), (mv.CounterParameter, "CNT_PAR_"),
            (mv.GeneratingStatus, "MV_GEN_STATUS_"),
            (mv.InputState, "MV_INPUT_STATE_"), (mv.Direction, "MV_DIO_"),
            (mv.CounterStatus, "MV_CNT_STATUS_"), (mv.Scan, "MV_SCAN_"),
            (mv.InfoFlag, "MV_INFO_FLAG_"), (mv.DeviceParameter, "MV_DEV_"),
            (mv.Irq, "MV_IRQ_"), (mv.Catalogue, "MV_CAT_")]:
        for member in enumeration.__members__.values():
            name = "MV_OK" if member.name == "OK" else prefix + member.name
            if name in constants:
                assert int(constants[name], 0) == member.value, name
            else:
                pytest.fail(f"{name} is not in the header")
        header = {n for n in constants if n.startswith(prefix)} - {
            "MV_ERR_LAST", "MV_IRQ_CMP_SHIFT", "MV_IRQ_CMP_STRIDE",
            "MV_IRQ_CMP_COUNTERS", "MV_IRQ_CMP_FIRST"}
        assert header <= {prefix + m for m in enumeration.__members__} | {"MV_OK"}
    assert int(constants["MV_DRIVER_VERSION"], 0) == mv.DRIVER_VERSION


def header_structures(header: Path) -> dict[str, list[tuple[str, str]]]:
    """Each "typedef struct NAME { ... } NAME;" of a header: its fields as
    (C type, name), in order."""
    source = re.sub(r"/\*.*?\*/", "", header.read_text(encoding="utf-8"),
                    flags=re.S)
    structures = {}
    for name, body in re.findall(
            r"typedef struct (\w+) \{(.*?)\} \1;", source, flags=re.S):
        fields = []
        for declaration in filter(None, (d.strip() for d in body.split(";"))):
            kind, names = re.match(r"((?:const )?\w+(?: \*)?)\s*(.*)",
                                   declaration).groups()
            fields += [(kind.strip(), n.strip().lstrip("*"))
                       for n in names.split(",")]
        structures[name] = fields
    return structures


def test_structures_match_the_header():
    """The package's ctypes structures are the scripting header's, field by
    field: the same names in the same order, each of its C type."""
    c_types = {"int32_t": ctypes.c_int32, "uint32_t": ctypes.c_uint32,
               "uint64_t": ctypes.c_uint64, "int64_t": ctypes.c_int64,
               "double": ctypes.c_double, "const char *": ctypes.c_char_p}
    structures = header_structures(header_file().parent / "morvik_vez01_sim.h")
    bound = {name: value for name, value in vars(_library).items()
             if isinstance(value, type) and issubclass(value, ctypes.Structure)}
    assert {"MvSimOutputState", "MvSimInputState", "MvSimInterruptCounts",
            "MvSimKey"} <= bound.keys()
    for name, structure in bound.items():
        assert name in structures, f"{name} is not in the header"
        assert [(field, kind) for field, kind in structure._fields_] == [
            (field, c_types[kind]) for kind, field in structures[name]], name


def test_missing_library_says_what_it_tried(tmp_path):
    script = "import morvik_vez01 as mv\nmv.driver_version()\n"
    environment = {**os.environ, "PATH": str(tmp_path),
                   "MORVIK_VEZ01_LIBRARY": ""}
    answer = subprocess.run([sys.executable, "-c", script],
                            env=environment, capture_output=True, text=True,
                            cwd=tmp_path)
    if "LibraryNotFoundError" not in answer.stderr:
        # The package's private folder exists on this machine.
        assert answer.returncode == 0
    else:
        assert "pkg-config is not installed" in answer.stderr
        assert "morvik-vez01-examples/libmorvik_vez01.so" in answer.stderr
        assert "MORVIK_VEZ01_LIBRARY" in answer.stderr
    environment["MORVIK_VEZ01_LIBRARY"] = str(tmp_path / "none.so")
    answer = subprocess.run([sys.executable, "-c", script],
                            env=environment, capture_output=True, text=True)
    assert answer.returncode == 1
    assert f"{tmp_path / 'none.so'} (MORVIK_VEZ01_LIBRARY): no such file" \
        in answer.stderr
    assert "CalledProcessError" not in answer.stderr


def test_settings_from_the_cards_schema(simcard):
    if sim.version() < 2:
        pytest.skip("the library has no schema")
    keys = {setting.name: setting for setting in sim.settings()}
    speed = sim.find_setting("card.speed")
    assert keys["card.speed"] == speed
    assert speed.form == sim.SettingForm.NUMBER and speed.min > 0
    assert speed.help and speed.rule and speed.rule_czech
    clock = sim.find_setting("card.clock")
    assert set(clock.choices) == {"real", "virtual"}
    assert sim.check_setting("card.speed", "0.5") == (
        sim.SettingVerdict.ACCEPTED, "")
    verdict, reason = sim.check_setting("card.speed", "0")
    assert verdict == sim.SettingVerdict.OUT_OF_RANGE and reason == speed.rule
    assert sim.check_setting("card.nothing", "1")[0] == \
        sim.SettingVerdict.UNKNOWN_KEY
    with pytest.raises(mv.MvError):
        sim.find_setting("card.nothing")
    assert "outValue" in sim.out_values("Mv_Get_SingleAcquisition")
    assert sim.out_values("Mv_No_Such") == []


def test_checking_a_configuration_without_resetting(simcard):
    if sim.version() < 2:
        pytest.skip("the library cannot check without resetting")
    device = simcard.open("EXAM_GENERATE")
    assert sim.open_devices() == 1
    text = '[[device]]\nname = "LAB_X"\ntype = "MV-CT24"\n'
    assert sim.check_config(text) == ""
    assert sim.check_config("[card]\nspeed = 0\n", "lab.toml").startswith(
        "lab.toml:2: ")
    with sim.CheckedConfig(text) as config:
        assert sim.ConfigDevice("LAB_X", "MV-CT24", "counter") in \
            config.devices()
        assert config.types()["MV-MF01"] == "multifunction"
        assert config.type_info("MV-MF01", mv.Catalogue.TYPE_NAME).text == \
            "MV-MF01"
        assert config.device_error("LAB_X") == ""
    with pytest.raises(ValueError, match="closed"):
        config.devices()
    with pytest.raises(sim.ConfigError, match="speed"):
        sim.CheckedConfig("[card]\nspeed = 0\n")
    # The card went on with its own configuration and the open device.
    assert not device.closed and "LAB_X" not in mv.device_names()
    device.set_ao(0, 1)


def test_unplug_and_replug(simcard):
    device = simcard.open("EXAM_COUNTER")
    sim.unplug("EXAM_COUNTER")
    assert sim.is_unplugged("EXAM_COUNTER")
    with pytest.raises(mv.MvError) as raised:
        device.save_counter()
    assert raised.value.code == mv.ErrorCode.DEVICE_REMOVED
    with pytest.raises(mv.MvError) as raised:
        simcard.open("EXAM_COUNTER")
    assert raised.value.code == mv.ErrorCode.DEVICE_REMOVED
    sim.replug("EXAM_COUNTER")
    fresh = simcard.open("EXAM_COUNTER")
    fresh.save_counter()
    with pytest.raises(mv.MvError) as raised:
        device.close()  # released, and it says the device had gone
    assert raised.value.code == mv.ErrorCode.DEVICE_REMOVED
    with pytest.raises(mv.MvError) as raised:
        sim.unplug("NO_SUCH_DEVICE")
    assert raised.value.code == mv.ErrorCode.UNKNOWN_DEVICE


def test_channel_sources_loopback_and_over_range(simcard):
    with simcard.open("EXAM_GENERATE") as device:
        sim.set_channel_signal(device, 2, "constant", offset=4095)
        sim.set_channel_signal(device, 3, "square", amplitude=500,
                               offset=2048, frequency=1, phase=270)
        assert device.get_single_acquisition(2) == 4095
        # Three quarters of a turn at card time 0: the low half.
        assert device.get_single_acquisition(3) == 2048 - 500
        assert sim.over_range(device, 2) == 1
        assert sim.over_range(device, 3) == 0
        source = sim.channel_source(device, 2)
        assert "constant" in source
        assert source == device.get_parameters(
            mv.DeviceParameter.CHANNEL_SOURCE + 2).text
        sim.set_loopback(device, 4, 1)
        device.set_ao(1, 1234)
        assert device.get_single_acquisition(4) == 1234
        assert sim.channel_source(device, 4).startswith("output 1")
        assert device.get_parameters(mv.DeviceParameter.LOOPBACK + 4).value == 1
        for call, code in [
                (lambda: sim.set_channel_signal(device, 8, "sine"),
                 mv.ErrorCode.INVALID_CHANNEL),
                (lambda: sim.set_channel_signal(device, 0, "file"),
                 mv.ErrorCode.INVALID_ARGUMENT),
                (lambda: sim.set_loopback(device, 8, 0),
                 mv.ErrorCode.INVALID_CHANNEL),
                (lambda: sim.set_loopback(device, 0, 2),
                 mv.ErrorCode.INVALID_ARGUMENT),
                (lambda: sim.over_range(device, 8),
                 mv.ErrorCode.INVALID_CHANNEL)]:
            with pytest.raises(mv.MvError) as raised:
                call()
            assert raised.value.code == code
        assert sim.channel_source(device, 8) == ""


def test_impairments_set_read_and_acquired(simcard):
    with simcard.open("EXAM_GENERATE") as device:
        assert sim.impairments(device) == sim.Impairments()
        sim.set_channel_signal(device, 0, "constant", offset=1047.5)
        wanted = sim.Impairments(noise_rms=0, drift=0, gain_error=0.5,
                                 loop_delay=3, loop_attenuation=6,
                                 clock_ppm=-20)
        sim.set_impairments(device, wanted)
        assert sim.impairments(device) == wanted
        assert device.get_parameters(
            mv.DeviceParameter.GAIN_ERROR).value == 0.5
        # 2047.5 + (1047.5 - 2047.5) * 1.5: half again as far from 0 V.
        assert device.get_single_acquisition(0) == 548
        with pytest.raises(mv.MvError) as raised:
            sim.set_impairments(device, sim.Impairments(gain_error=2))
        assert raised.value.code == mv.ErrorCode.INVALID_ARGUMENT
        assert sim.impairments(device) == wanted
