"""Solves from several threads at once: each waits for the tables, and every
result is the one a solve on its own gives."""

import random
import struct
import threading

import gprnpv
from conftest import SAMPLES, SCH_SAMPLES, layered_network


def fingerprint(result):
    return (result.status, struct.pack("<d", result.npv) if result.npv is not None else None, result.passes,
            result.starts.tobytes(), result.tree_other.tobytes(), tuple(result.tree_direction),
            result.cashflows.tobytes())


def test_concurrent_solves_do_not_mix():
    instances = [gprnpv.read(p) for p in SAMPLES[:8] + SCH_SAMPLES[:3]]
    instances += [layered_network(400, 1), layered_network(250, 2)]
    settings = [dict(negative=30, offset=0, rate=0.05), dict(negative=80, offset=20, rate=0.002)]
    jobs = [(k, s) for k in range(len(instances)) for s in range(len(settings))]
    expected = {job: fingerprint(gprnpv.solve(instances[job[0]], **settings[job[1]])) for job in jobs}
    assert sum(e[0] == "optimal" for e in expected.values()) >= len(jobs) // 2

    mixed = []
    def worker(seed):
        order = jobs * 3
        random.Random(seed).shuffle(order)
        for job in order:
            got = fingerprint(gprnpv.solve(instances[job[0]], **settings[job[1]]))
            if got != expected[job]:
                mixed.append(job)

    threads = [threading.Thread(target=worker, args=(seed,)) for seed in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert mixed == []


def test_any_number_of_closure_threads_gives_the_same_result():
    inst = layered_network(400, 3)
    one = fingerprint(gprnpv.solve(inst, negative=40, offset=5, rate=0.01, threads=1))
    assert one[0] == "optimal"
    for threads in (0, 2, 7):
        assert fingerprint(gprnpv.solve(inst, negative=40, offset=5, rate=0.01, threads=threads)) == one
