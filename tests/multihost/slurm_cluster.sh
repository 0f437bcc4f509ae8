#!/usr/bin/env bash
# A Slurm cluster on this machine for the tests across machines (sourced
# after hosts.sh): munge with a key made for the run, slurmctld in the
# switch's namespace, one slurmd on each host added with mh_slurm_node; its
# configuration, state and logs in the run's temporary directory. Slurm's
# commands find it through SLURM_CONF.

mh_slurm=$mh_tmp/slurm
export SLURM_CONF=$mh_slurm/slurm.conf

for program in munged slurmctld slurmd sbatch scontrol; do
  command -v "$program" >/dev/null || [ -x "/usr/sbin/$program" ] ||
    mh_fail "no $program: bash tests/ci/setup.sh installs munge and slurm-wlm"
done

# mh_munge: munged in the switch's namespace, its socket in the temporary
# directory, which every host sees.
mh_munge() {
  mkdir -p -m 700 "$mh_slurm/munge"
  dd if=/dev/urandom of="$mh_slurm/munge/munge.key" bs=1024 count=1 status=none
  chmod 600 "$mh_slurm/munge/munge.key"
  mh_in switch /usr/sbin/munged --foreground --force --socket="$mh_slurm/munge/socket" \
    --key-file="$mh_slurm/munge/munge.key" --pid-file="$mh_slurm/munge/munged.pid" \
    --log-file="$mh_slurm/munge/munged.log" --seed-file="$mh_slurm/munge/seed" \
    </dev/null >"$mh_slurm/munge/daemon.log" 2>&1 &
  local i
  for i in $(seq 200); do
    [ -S "$mh_slurm/munge/socket" ] && return 0
    sleep 0.1
  done
  mh_fail "munged did not start:"$'\n'"$(cat "$mh_slurm/munge/daemon.log" "$mh_slurm/munge/munged.log" 2>/dev/null)"
}

# mh_slurm_conf NODE...: the configuration; every node on its host's address.
mh_slurm_conf() {
  local node
  mkdir -p "$mh_slurm/state" "$mh_slurm/spool"
  cat >"$SLURM_CONF" <<EOC
ClusterName=vx$mh_tag
SlurmctldHost=switch(${mh_address[switch]})
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$mh_slurm/munge/socket
StateSaveLocation=$mh_slurm/state
SlurmdSpoolDir=$mh_slurm/spool/%n
SlurmctldPidFile=$mh_slurm/slurmctld.pid
SlurmdPidFile=$mh_slurm/slurmd.%n.pid
SlurmctldLogFile=$mh_slurm/slurmctld.log
SlurmdLogFile=$mh_slurm/slurmd.%n.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SwitchType=switch/none
MpiDefault=none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
SlurmdTimeout=10
MinJobAge=600
MailProg=/bin/true
EOC
  for node in "$@"; do
    echo "NodeName=$node NodeAddr=${mh_address[$node]} CPUs=2 State=UNKNOWN" >>"$SLURM_CONF"
  done
  echo "PartitionName=batch Nodes=ALL Default=YES MaxTime=INFINITE State=UP" >>"$SLURM_CONF"
}

# mh_slurm_start NODE...: the controller and a slurmd on each node's host;
# waits until every node is idle, and fails with the logs as soon as a daemon
# has ended.
mh_slurm_start() {
  local node i pid pids=()
  mh_slurm_conf "$@"
  mh_in switch unshare --uts sh -c 'hostname switch && exec /usr/sbin/slurmctld -D -f "$1"' sh "$SLURM_CONF" \
    </dev/null >"$mh_slurm/slurmctld.out" 2>&1 &
  pids+=($!)
  for node in "$@"; do
    mkdir -p "$mh_slurm/spool/$node"
    # shellcheck disable=SC2086
    mh_start "$node" /usr/sbin/slurmd -D -f "$SLURM_CONF" ${mh_slurmd_options:-}
    pids+=($!)
  done
  for i in $(seq 300); do
    [ "$(mh_in switch sinfo -h -N -o '%t' 2>/dev/null | grep -c -x idle)" -eq $# ] && return 0
    # One by one: kill succeeds when any of its processes is there.
    for pid in "${pids[@]}"; do
      kill -0 "$pid" 2>/dev/null || break 2
    done
    sleep 0.1
  done
  mh_fail "the Slurm cluster did not start:"$'\n'"$(mh_in switch sinfo -N 2>&1 || true)"$'\n'"$(tail -n 20 \
    "$mh_slurm/slurmctld.out" "$mh_slurm"/*.log "$mh_tmp"/*/daemon.log 2>/dev/null)"
}
