"""cmake --install puts the package where Debian's python3 finds it, for the
system's prefix /usr and the local /usr/local, and the installed package runs
the programs installed beside it."""

import os
import subprocess
import sys

import pytest

BUILD = os.environ.get("GPR_BUILD_DIR")


@pytest.mark.skipif(not BUILD, reason="GPR_BUILD_DIR names no build folder")
@pytest.mark.parametrize("prefix", ["/usr", "/usr/local"])
def test_installed_where_python_finds_it(tmp_path, prefix):
    stage = str(tmp_path / "stage")
    done = subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], capture_output=True,
                          env=dict(os.environ, DESTDIR=stage))
    assert done.returncode == 0, done.stderr.decode()
    found = [root for root, dirs, files in os.walk(stage) if "__init__.py" in files and root.endswith("/gprnpv")]
    assert len(found) == 1, found
    package = found[0]
    site = os.path.dirname(package)[len(stage):]
    assert site.startswith(prefix + "/")
    # The folder is on the path of the interpreter the module is built for,
    # which runs without the test's PYTHONPATH.
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    path = subprocess.run([sys.executable, "-c", "import sys; print('\\n'.join(sys.path))"], capture_output=True,
                          env=env, text=True).stdout.split("\n")
    assert site in path
    # Run from the staged copy: it solves, and names the programs of the prefix.
    script = ("import gprnpv, gprnpv._programs as p\n"
              "r = gprnpv.solve(gprnpv.Instance([0, 2, 0], [(0, 1, 1, 3, 0), (1, 2, 1, 3, 0)]), negative=0, offset=0,"
              " rate=0.01)\n"
              "print(gprnpv.__file__, r.status, p.program, p.check)\n")
    out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                         env=dict(env, PYTHONPATH=os.path.dirname(package)), cwd=str(tmp_path))
    assert out.returncode == 0, out.stderr
    where, status, program, check = out.stdout.split()
    assert where == os.path.join(package, "__init__.py")
    assert (status, program, check) == ("optimal", prefix + "/bin/gprnpv", prefix + "/bin/gprcheck")
    assert os.access(stage + program, os.X_OK) and os.access(stage + check, os.X_OK)
