"""Fails when a test of the build has no time limit of its own.

Usage: every_test_has_a_timeout.py <ctest> <build folder>
"""
import json
import subprocess
import sys

ctest, build = sys.argv[1], sys.argv[2]
listing = subprocess.run([ctest, '--test-dir', build, '--show-only=json-v1'],
                         check=True, capture_output=True, text=True).stdout
tests = json.loads(listing)['tests']
missing = [t['name'] for t in tests
           if not any(p['name'] == 'TIMEOUT' and float(p['value']) > 0 for p in t.get('properties', []))]
if missing:
    print('Pruebas sin TIMEOUT (regístrelas con vak_add_test o vak_discover_tests):')
    for name in missing:
        print('  ' + name)
    sys.exit(1)
print(f'{len(tests)} pruebas, todas con TIMEOUT')
