"""The sources of a unity build's compile command: the build lists one entry per unity file, which includes
the target's sources, so a check that reads the entries alone never sees those sources."""
import os
import re
import shlex

UNITY_INCLUDE = re.compile(r'^#include "([^"]+)"$', re.MULTILINE)


def unity_members(entry):
    """One entry per source of a unity file's entry, compiled as the unity file is; empty for any other."""
    unity = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if "/Unity/unity_" not in unity or not os.path.isfile(unity):
        return {}
    with open(unity) as f:
        members = UNITY_INCLUDE.findall(f.read())
    args = entry.get("arguments") or shlex.split(entry["command"])
    return {os.path.normpath(member): {"directory": entry["directory"], "file": member,
                                       "arguments": [member if arg in (entry["file"], unity) else arg for arg in args]}
            for member in members}
