#!/usr/bin/env bash
# Hosts on this machine for the tests across machines (sourced): network
# namespaces joined by a bridge, each with its own address, its own data and
# its own prefix unpacked from the project's .tar.gz; everything made here is
# ended and removed on exit, whatever way the test ends.
set -euo pipefail

mh_fail() {
  echo "FAIL: $*" >&2
  exit 1
}

[ "$(id -u)" -eq 0 ] || mh_fail "needs root (network namespaces, mounts and daemons of its own)"
command -v ip >/dev/null || mh_fail "no ip command: bash tests/ci/setup.sh installs iproute2"

# Unique per run: several people run these tests on one machine at once.
mh_tag=$(printf '%x%04x' $$ $((RANDOM)))
mh_tmp=$(mktemp -d "${TMPDIR:-/tmp}/vx_multihost_XXXXXX")
chmod 755 "$mh_tmp"
mh_net=10.231.$((RANDOM % 250 + 3))
mh_switch=vxmh$mh_tag-sw      # the bridge's namespace, where the clients run too
mh_work=$mh_tmp/work          # where the recipes run
mh_data=$mh_work/data         # the data's path, the same on every host
mh_prefix=$mh_tmp/opt/vx      # the install's path, the same on every host
mh_namespaces=()
mh_hosts=()
declare -A mh_address mh_ns

# Every process of the run: those in its namespaces, and any other that
# names its temporary directory.
mh_processes() {
  local ns
  for ns in "${mh_namespaces[@]}"; do
    ip netns pids "$ns" 2>/dev/null || true
  done
  pgrep -f "$mh_tmp/" || true
}

mh_cleanup() {
  local status=$? ns left="" i
  trap - EXIT
  {
    # Killed until none is left, a daemon may fork while it is being killed;
    # then the ones left, if any, are a failure of the test.
    for i in $(seq 50); do
      [ -n "$(mh_processes)" ] || break
      # shellcheck disable=SC2046
      kill -KILL $(mh_processes) || true
      sleep 0.1
    done
    # shellcheck disable=SC2046
    kill -KILL $(jobs -p) || true
    wait || true
  } 2>/dev/null
  [ -z "$(mh_processes)" ] || left+=" processes: $(mh_processes | tr '\n' ' ')"
  for ns in "${mh_namespaces[@]}"; do
    ip netns del "$ns" 2>/dev/null || true
    [ ! -e "/run/netns/$ns" ] || left+=" namespace $ns"
  done
  rm -rf "$mh_tmp"
  [ ! -e "$mh_tmp" ] || left+=" $mh_tmp"
  if [ -n "$left" ]; then
    echo "FAIL: left behind:$left" >&2
    exit 1
  fi
  exit "$status"
}
trap mh_cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# mh_in HOST COMMAND...: runs a command in a host's network namespace; the
# switch's namespace is the host "switch".
mh_in() {
  local host=$1
  shift
  ip netns exec "${mh_ns[$host]}" "$@"
}

mh_make_switch() {
  mkdir -p "$mh_work" "$(dirname "$mh_prefix")"
  ip netns add "$mh_switch"
  mh_namespaces+=("$mh_switch")
  mh_ns[switch]=$mh_switch
  mh_address[switch]=$mh_net.1
  ip -n "$mh_switch" link set lo up
  ip -n "$mh_switch" link add br0 type bridge
  ip -n "$mh_switch" addr add "$mh_net.1/24" dev br0
  ip -n "$mh_switch" link set br0 up
}

# mh_add_host NAME: a namespace on the bridge with the next address.
mh_add_host() {
  local name=$1 ns=vxmh$mh_tag-${#mh_hosts[@]}
  ip netns add "$ns"
  mh_namespaces+=("$ns")
  mh_ns[$name]=$ns
  mh_address[$name]=$mh_net.$((11 + ${#mh_hosts[@]}))
  mh_hosts+=("$name")
  ip -n "$ns" link set lo up
  ip -n "$mh_switch" link add "v${#mh_hosts[@]}" type veth peer name eth0 netns "$ns"
  ip -n "$mh_switch" link set "v${#mh_hosts[@]}" master br0 up
  ip -n "$ns" addr add "${mh_address[$name]}/24" dev eth0
  ip -n "$ns" link set eth0 up
  mkdir -p "$mh_tmp/$name"
}

# mh_unpack TGZ DIR: the package unpacked as a user would, its top directory
# renamed DIR.
mh_unpack() {
  local tgz=$1 dir=$2 top
  mkdir -p "$dir.unpack"
  tar -xzf "$tgz" -C "$dir.unpack"
  top=$(ls "$dir.unpack")
  mv "$dir.unpack/$top" "$dir"
  rmdir "$dir.unpack"
  [ -x "$dir/bin/vx_h308d2e5-lot" ] || mh_fail "no bin/vx_h308d2e5-lot in $tgz"
}

# mh_start HOST COMMAND...: starts a daemon in the host's namespaces, in the
# background: a mount namespace of its own in which the host's own data
# ($mh_tmp/HOST/data) and install ($mh_tmp/HOST/prefix) are at the paths that
# every host shares ($mh_data, $mh_prefix), as on machines that mount the same
# tree, and /run and root's home are its own (so no login script of this
# machine's runs in the host's sessions).
mh_start() {
  local host=$1 dir=$mh_tmp/$1
  shift
  mkdir -p -m 700 "$dir/home"
  mkdir -p "$dir/data" "$dir/prefix" "$mh_data" "$mh_prefix"
  # nsenter, not ip netns exec, which mounts a sysfs of its own and hides the
  # machine's cgroup tree, which slurmd reads at start.
  nsenter --net="/run/netns/${mh_ns[$host]}" unshare --mount --uts sh -c 'hostname "$4" && mount -t tmpfs -o mode=755 vx_run /run &&
      mkdir -m 755 /run/sshd && mount --bind "$1/data" "$2" && mount --bind "$1/prefix" "$3" &&
      mount --bind "$1/home" /root && shift 4 && exec "$@"' \
    sh "$dir" "$mh_data" "$mh_prefix" "$host" "$@" </dev/null >>"$dir/daemon.log" 2>&1 &
}

# mh_host_copy HOST TGZ: the host's own copy of the data and its own install;
# without TGZ, no install.
mh_host_copy() {
  local host=$1 tgz=${2:-}
  cp -a "$mh_data" "$mh_tmp/$host/data"
  [ -z "$tgz" ] || mh_unpack "$tgz" "$mh_tmp/$host/prefix"
}

# mh_wait_for FILE PATTERN WHAT PID: waits up to 20 s for a line in a
# daemon's log; fails loudly with the log when it does not come, or as soon
# as the daemon has ended.
mh_wait_for() {
  local file=$1 pattern=$2 what=$3 pid=$4 i
  for i in $(seq 200); do
    grep -q -e "$pattern" "$file" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  mh_fail "$what did not start:"$'\n'"$(cat "$file" 2>/dev/null)"
}

# --- ssh ----------------------------------------------------------------------
# A key for the client, authorised on every host; a host key for each host,
# known to the client. The client's settings are in $mh_tmp/ssh_config, which
# PARALLEL_SSH hands to every ssh that parallel starts.
mh_ssh_keys() {
  ssh-keygen -q -t ed25519 -N '' -C vx-client -f "$mh_tmp/client_key"
  cp "$mh_tmp/client_key.pub" "$mh_tmp/authorized_keys"
  : >"$mh_tmp/known_hosts"
  {
    echo "Host *"
    echo "  User root"
    echo "  IdentityFile $mh_tmp/client_key"
    echo "  IdentitiesOnly yes"
    echo "  UserKnownHostsFile $mh_tmp/known_hosts"
    echo "  GlobalKnownHostsFile /dev/null"
    echo "  StrictHostKeyChecking yes"
    echo "  BatchMode yes"
    echo "  ConnectTimeout 5"
    echo "  ServerAliveInterval 1"
    echo "  ServerAliveCountMax 3"
    echo "  LogLevel ERROR"
  } >"$mh_tmp/ssh_config"
}

# mh_sshd HOST: the host's OpenSSH server on its address; its sessions' PATH
# holds the install's bin/.
mh_sshd() {
  local host=$1 dir=$mh_tmp/$1
  ssh-keygen -q -t ed25519 -N '' -C "$host" -f "$dir/host_key"
  echo "$host,${mh_address[$host]} $(cut -d' ' -f1,2 "$dir/host_key.pub")" >>"$mh_tmp/known_hosts"
  printf 'Host %s\n  HostName %s\n' "$host" "${mh_address[$host]}" >>"$mh_tmp/ssh_config.hosts"
  # StrictModes would refuse the authorised key under the world-writable
  # temporary directory; the key is the test's own.
  cat >"$dir/sshd_config" <<EOF
ListenAddress ${mh_address[$host]}:22
HostKey $dir/host_key
PidFile $dir/sshd.pid
AuthorizedKeysFile $mh_tmp/authorized_keys
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
MaxStartups 64
MaxSessions 64
SetEnv PATH=$mh_prefix/bin:/usr/bin:/bin
EOF
  mh_start "$host" /usr/sbin/sshd -D -e -f "$dir/sshd_config" ${mh_sshd_options:-}
  mh_wait_for "$dir/daemon.log" "Server listening on ${mh_address[$host]}" "sshd of $host" $!
}

# The client's configuration: host names first, then the common part.
mh_ssh_config() {
  cat "$mh_tmp/ssh_config.hosts" "$mh_tmp/ssh_config" >"$mh_tmp/ssh_config.all"
  echo "$mh_tmp/ssh_config.all"
}

# mh_recipe SOURCE_DIR NAME: the documents' recipe of that name, as the user
# copies it, read by the one reader of recipes.
mh_recipe() {
  sh "$1/tests/support/recipe.sh" "$1" "$2"
}

# mh_expect WHAT EXPECTED ACTUAL
mh_expect() {
  [ "$2" == "$3" ] && return 0
  mh_fail "$1 differs"$'\n'"--- expected"$'\n'"$2"$'\n'"--- actual"$'\n'"$3"
}
