#!/bin/sh
# Stands in for brellion-listen beside the sighting source's test: tells the lines the test left in
# the working folder, then waits, as the listener does, for its input to end.
cat listener-lines
exec cat >/dev/null
