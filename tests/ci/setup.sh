#!/usr/bin/env bash
# Installs what the test suite needs when this machine lacks it (as root;
# any other user gets the list of packages to install, and status 1).
set -euo pipefail

missing=()
command -v cmake >/dev/null || missing+=(cmake)
command -v g++ >/dev/null || missing+=(g++)
[ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
command -v clang++-14 >/dev/null || missing+=(clang-14)
compgen -G "/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null || missing+=(libclang-rt-14-dev)
command -v valgrind >/dev/null || missing+=(valgrind)
# --- Windows build (workflow ci-windows): MinGW-w64 and Wine ----------------
command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing+=(g++-mingw-w64-x86-64-posix)
[ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
command -v unzip >/dev/null || missing+=(unzip)  # the .zip package's test
if [ ! -x /usr/lib/wine/wine64 ]; then
  missing+=(wine)
  # The 64-bit loader is a package of its own where the distribution splits it.
  if apt-cache show wine64 >/dev/null 2>&1; then missing+=(wine64); fi
fi
# --- end of the Windows build's block -----------------------------------------

# --- ARM64 build (workflow ci-arm64): the cross compiler and qemu-user -------
command -v aarch64-linux-gnu-g++ >/dev/null || missing+=(g++-aarch64-linux-gnu)
command -v qemu-aarch64 >/dev/null || missing+=(qemu-user)
# --- end of the ARM64 build's block --------------------------------------------

# --- musl build (workflow ci-musl): musl's headers, start files and libc.a
[ -f /usr/lib/x86_64-linux-musl/rcrt1.o ] || missing+=(musl-dev)
command -v musl-gcc >/dev/null || missing+=(musl-tools)             # the benchmark's C floor on musl
command -v unshare >/dev/null || missing+=(util-linux)              # the empty-root test without root
# --- end of the musl build's block

# --- coverage stage (tests/ci/coverage.sh): gcovr; gcov and gcov-tool come with g++
command -v gcovr >/dev/null || missing+=(gcovr)
command -v gcov-tool >/dev/null || missing+=(g++)
# --- end of the coverage stage's block

# --- install and packaging tests (tests/install): formatters for the manual
# page, the Debian package tools that cpack and the tests call, and lintian.
command -v mandoc >/dev/null || missing+=(mandoc)
command -v groff >/dev/null || missing+=(groff-base)
command -v dpkg-shlibdeps >/dev/null || missing+=(dpkg-dev)
command -v file >/dev/null || missing+=(file)
command -v lintian >/dev/null || missing+=(lintian)
command -v zip >/dev/null || missing+=(zip)                         # packages made again, sorted
command -v hardening-check >/dev/null || missing+=(devscripts)     # the hardening test
command -v git >/dev/null || missing+=(git)                         # the reproducibility test's clones
[ -f /usr/share/zoneinfo/America/New_York ] || missing+=(tzdata)    # its second build's time zone
# --- end of the install and packaging tests' block

# --- the batch companion's recipes (tests/lot) and bench rows (bench/batch.sh)
command -v parallel >/dev/null || missing+=(parallel)
command -v xargs >/dev/null || missing+=(findutils)
# --- end of the batch companion's block

# --- the batches across machines (tests/multihost): hosts in network
# namespaces, each with its own OpenSSH server, and a Slurm cluster with munge.
# The packages' services are not started: the tests start their own daemons.
command -v ip >/dev/null || missing+=(iproute2)
command -v pgrep >/dev/null || missing+=(procps)
command -v ssh >/dev/null || missing+=(openssh-client)
[ -x /usr/sbin/sshd ] || missing+=(openssh-server)
[ -x /usr/sbin/munged ] || missing+=(munge)
[ -x /usr/sbin/slurmctld ] && [ -x /usr/sbin/slurmd ] || missing+=(slurm-wlm)
# --- end of the batches across machines' block

# --- the container image (tests/ci/image.sh): buildah builds it, podman with
# runc runs it (crun refuses this machine's hybrid cgroups), Debian's PyYAML
# for /usr/bin/python3 reads the Kubernetes manifests.
command -v buildah >/dev/null || missing+=(buildah)
command -v podman >/dev/null || missing+=(podman)
command -v runc >/dev/null || missing+=(runc)
/usr/bin/python3 -c 'import yaml' 2>/dev/null || missing+=(python3-yaml)
# --- end of the container image's block

# --- the side channel's test: the system calls of a run with it off (tests/e2e)
command -v strace >/dev/null || missing+=(strace)
# --- end of the side channel's block

# --- the systemd units' tests (tests/systemd): systemd-analyze, systemd-escape,
# systemd-sysusers and systemd-tmpfiles (systemd need not be PID 1), setpriv,
# unshare and findmnt for the unit's user and read-only view, strace for its calls.
command -v systemd-analyze >/dev/null || missing+=(systemd)
command -v setpriv >/dev/null || missing+=(util-linux)
command -v findmnt >/dev/null || missing+=(util-linux)
command -v strace >/dev/null || missing+=(strace)
# --- end of the systemd units' block

# --- the Ninja build (the workflow preset "ninja", on demand)
command -v ninja >/dev/null || missing+=(ninja-build)
# --- end of the Ninja build's block

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
# Installing needs root; anyone else is told what to install, and apt is
# left alone.
if [ "$(id -u)" -ne 0 ]; then
  echo "setup.sh: missing Debian packages: ${missing[*]}" >&2
  echo "setup.sh: install them as root (sudo apt-get install ${missing[*]}), or run this script as root" >&2
  exit 1
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# No service of a package installed here starts (sshd, munged, slurmd): a
# policy that refuses every start while apt runs, unless the machine has one.
# It goes on every way out, an interruption or a failure included.
policy=/usr/sbin/policy-rc.d
made_policy=
trap '[ -z "$made_policy" ] || rm -f "$policy"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
if (set -C && printf '#!/bin/sh\nexit 101\n' >"$policy") 2>/dev/null; then
  made_policy=1
  chmod 755 "$policy"
fi
apt-get install -y -qq "${missing[@]}" </dev/null
# The services of the packages installed here stay disabled as well as
# stopped: the tests start their own daemons, and the next boot must not
# start these. A service the machine had before is left as it was.
services=()
for package in "${missing[@]}"; do
  case $package in
    openssh-server) services+=(ssh.service ssh.socket) ;;
    munge) services+=(munge.service) ;;
    slurm-wlm) services+=(slurmctld.service slurmd.service) ;;
  esac
done
if command -v systemctl >/dev/null; then
  for service in "${services[@]}"; do
    if systemctl is-enabled --quiet "$service" 2>/dev/null; then systemctl disable --quiet "$service"; fi
  done
fi
