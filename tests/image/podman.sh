# Sourced by the image tests: podman with every piece of its state (storage,
# run state, temporary files, networks, volumes) under one directory of the
# test's own, so that nothing touches the machine's default storage; the
# runtime and limits this machine needs; and the check, at the end, that
# no container, image or mount is left, before the directory is removed.
# Defines pm (podman so set up; pm_command the same as a command line), pm_run_flags (the flags of a run as users
# are told to run the image) and pm_finish.
pm_fail() { echo "${0##*/}: $*" >&2; exit 1; }
command -v podman >/dev/null || pm_fail "podman is missing (bash tests/ci/setup.sh installs it)"
command -v runc >/dev/null || pm_fail "runc is missing (bash tests/ci/setup.sh installs it)"
command -v unshare >/dev/null || pm_fail "unshare is missing (bash tests/ci/setup.sh installs it)"
pm_dir=$(mktemp -d "${TMPDIR:-/tmp}/vx_podman.XXXXXX")
pm_global=(--root "$pm_dir/storage" --runroot "$pm_dir/run" --tmpdir "$pm_dir/tmp" --storage-driver vfs
  --events-backend none --cgroup-manager cgroupfs --network-config-dir "$pm_dir/networks"
  --volumepath "$pm_dir/volumes" --runtime runc)
# podman, runc and netavark keep state of their own under /run as well,
# which no flag moves: each call runs over an empty /run of its own
# (private_run.sh), gone with its last process (conmon and the clean-up it
# starts included).
pm_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
pm_command=(sh "$pm_here/private_run.sh" podman "${pm_global[@]}")
pm() { "${pm_command[@]}" "$@"; }

# crun refuses this machine's hybrid cgroups (hence runc), and podman's
# default limits exceed its hard ones: each limit at most the hard one.
pm_limit() {
  local hard=$1
  [ "$hard" = unlimited ] || [ "$hard" -gt 4096 ] && hard=4096
  echo "$hard"
}
pm_nproc=$(pm_limit "$(ulimit -Hu)")
pm_nofile=$(pm_limit "$(ulimit -Hn)")
# What users are told: no network, no capability, a read-only root, any uid
# (as OpenShift gives one, group 0), the data read-only.
pm_run_flags=(--rm --read-only --network none --cap-drop ALL --user 1000770000:0
  --ulimit "nproc=$pm_nproc:$pm_nproc" --ulimit "nofile=$pm_nofile:$pm_nofile")

# Removes by name what the test made, then fails if anything is left.
pm_images=()
pm_finish() {
  local status=$? left
  for image in "${pm_images[@]}"; do pm rmi --force "$image" >/dev/null 2>&1 || true; done
  left=$(pm ps --all --quiet 2>&1; pm images --all --quiet 2>&1; grep -F "$pm_dir" /proc/self/mountinfo || true
    pgrep -a -f -- "$pm_dir" || true)
  rm -rf "$pm_dir"
  if [ -n "$left" ]; then
    echo "${0##*/}: left behind: $left" >&2
    exit 1
  fi
  [ ! -e "$pm_dir" ] || { echo "${0##*/}: $pm_dir not removed" >&2; exit 1; }
  exit $status
}
trap pm_finish EXIT
