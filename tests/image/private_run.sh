#!/bin/sh
# Runs a command in a mount namespace of its own over an empty /run: buildah,
# podman, runc and netavark keep state there (/run/containers/networks,
# /run/runc, /run/netns) that no flag moves, and the tests leave nothing on
# the machine. The namespace, its /run and every mount made in it go with
# its last process. Usage: private_run.sh COMMAND [ARGUMENT]...
exec unshare --mount --propagation private sh -c 'mount -t tmpfs -o mode=0755 vx_private_run /run && exec "$@"' sh "$@"
