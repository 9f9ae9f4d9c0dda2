"""The worked session of docs/python.md, run as it stands from a folder that
has the repository's examples: each Python block prints what the text block
after it shows."""

import contextlib
import io
import os
import re

import matplotlib

matplotlib.use("Agg")

from conftest import SOURCE


def blocks(path):
    """(code, shown output or None) of every Python block of the page."""
    text = open(path).read()
    found = re.findall(r"```(python|text)\n(.*?)```", text, re.S)
    pairs = []
    for k, (kind, body) in enumerate(found):
        if kind == "python":
            after = found[k + 1] if k + 1 < len(found) else None
            pairs.append((body, after[1] if after and after[0] == "text" else None))
    return pairs


def test_the_worked_session_runs_as_documented(tmp_path, monkeypatch):
    os.symlink(os.path.join(SOURCE, "examples"), tmp_path / "examples")
    monkeypatch.chdir(tmp_path)
    pairs = blocks(os.path.join(SOURCE, "docs", "python.md"))
    assert len(pairs) >= 3
    namespace = {}
    for code, shown in pairs:
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            exec(compile(code, "docs/python.md", "exec"), namespace)
        if shown is not None:
            assert out.getvalue() == shown
    assert (tmp_path / "small.png").stat().st_size > 0
