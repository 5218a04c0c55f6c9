#!/bin/sh
# Stands in for brellion-listen beside the watch's tests: tells the lines the test left in the
# working folder, those a script the test left prints, and those left for later once the test says so, then waits, as the listener does,
# for its input to end.
cat listener-lines
# A stream of lines comes from a script the test left, paced as the listener's would be.
if [ -f listener-stream ]; then
    sh listener-stream
fi
# Lines for later wait for the test's word.
if [ -f listener-later ]; then
    while [ ! -f listener-go ]; do sleep 0.05; done
    cat listener-later
fi
exec cat >/dev/null
