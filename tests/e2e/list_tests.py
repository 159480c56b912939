"""Prints the tests of an end-to-end test file, one "Class.method" a line, as unittest
finds them: e2e.cmake registers each as a ctest test of its own, so that ctest runs them
side by side. The file is imported, not run."""

import importlib.util
import sys
import unittest
from pathlib import Path


def ids(suite):
    for test in suite:
        if isinstance(test, unittest.TestSuite):
            yield from ids(test)
        else:
            yield test.id().split(".", 1)[1]


path = Path(sys.argv[1]).resolve()
sys.path.insert(0, str(path.parent))
spec = importlib.util.spec_from_file_location(path.stem, path)
module = importlib.util.module_from_spec(spec)
sys.modules[path.stem] = module
spec.loader.exec_module(module)
for test_id in ids(unittest.defaultTestLoader.loadTestsFromModule(module)):
    print(test_id)
