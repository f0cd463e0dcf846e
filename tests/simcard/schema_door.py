"""The cross-door table through the Python package: reads the cases (a JSON
list of objects with "row", "key", "value" (null: not written), "file"
(the configuration text that writes it) and "path" (the file it is read as
if from)) and writes, for each row, what the package answers: the key's
verdict and reason (sim.check_setting) and the whole text's (sim.check_config,
"" when sound), and, where the package has a function that takes the value
(the clock's speed, a rule's operation, code, out-value or value), whether
that function accepted it.

Usage: schema_door.py CASES.json ANSWERS.json
"""

from __future__ import annotations

import json
import sys
from typing import Any, Optional

from morvik_vez01 import MvError, sim


def number(value: str) -> Optional[float]:
    try:
        return float(value)
    except ValueError:
        return None


def accepted(call: Any, *arguments: Any) -> bool:
    try:
        call(*arguments)
    except (MvError, ValueError, TypeError):
        return False
    return True


def script_door(key: str, value: Optional[str]) -> Optional[bool]:
    """Whether the package's function that takes the key's value accepts
    it; None where no function takes it."""
    if value is None:
        return None
    real = number(value)
    text = value[1:-1] if value.startswith('"') else None
    if key == "card.speed" and real is not None:
        answer = accepted(sim.use_real_clock, real)
        sim.use_real_clock(1.0)
        return answer
    if key == "override.value" and real is not None:
        return accepted(sim.add_override, "Mv_Get_DI", 0, "outValue", real)
    if key == "override.out" and text is not None:
        return accepted(sim.add_override, "Mv_Get_DI", 0, text, 1)
    if (key == "fault.code" and real is not None and real.is_integer()
            and real != 0 and abs(real) < 2**31):
        return accepted(sim.add_fault, "Mv_Get_DI", 0, int(real))
    if key in ("fault.operation", "override.operation") and text is not None:
        return accepted(sim.add_fault, text, 0)
    return None


def answer(case: dict[str, Any]) -> dict[str, Any]:
    verdict, reason = sim.check_setting(case["key"], case["value"])
    script = script_door(case["key"], case["value"])
    sim.clear_script()
    return {"verdict": int(verdict), "reason": reason,
            "config": sim.check_config(case["file"], case["path"]),
            "script": script}


def main() -> int:
    with open(sys.argv[1], encoding="utf-8") as source:
        cases = json.load(source)
    sim.reset()
    answers = {case["row"]: answer(case) for case in cases}
    with open(sys.argv[2], "w", encoding="utf-8") as target:
        json.dump(answers, target, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
