#!/bin/sh
# Every path the web handler serves under /api/v1/ and /metrics, with each method it takes, is
# described in doc/openapi.json, an OpenAPI 3 file; and nothing is described that it does not serve.
# Usage: openapi_test.sh SOURCE_DIR
set -eu
exec python3 - "$1" <<'PYTHON'
import json, re, sys
root = sys.argv[1]
api = json.load(open(root + "/doc/openapi.json"))
assert api["openapi"].startswith("3."), "not OpenAPI 3: " + api["openapi"]
source = open(root + "/watch/web/webhandler.cpp").read()
served = set()
for path, method in re.findall(r'path == "(/[^"]*)" && request\.Method == "([A-Z]+)"', source):
    served.add((path, method.lower()))
for path, method in re.findall(r'if \(path == "(/api/v1/login)"\) \{\s*if \(request\.Method != "([A-Z]+)"', source):
    served.add((path, method.lower()))
if 'path == "/metrics" && request.Method == "GET"' in source:
    served.add(("/metrics", "get"))
for method in re.findall(r'request\.Method == "([A-Z]+)"\)\s*return (?:Device|Patch)\(', source):
    served.add(("/api/v1/devices/{mac}", method.lower()))
described = {(path, method) for path, item in api["paths"].items() for method in item
             if method in ("get", "post", "patch", "put", "delete")}
missing = served - described
extra = described - served
assert len(served) >= 9, "the handler's routes were not found: %s" % sorted(served)
assert not missing, "served but not described: %s" % sorted(missing)
assert not extra, "described but not served: %s" % sorted(extra)
for path, item in api["paths"].items():
    for method, operation in item.items():
        assert operation.get("responses"), "%s %s has no responses" % (method, path)
print("ok: %d operations served and described" % len(served))
PYTHON
